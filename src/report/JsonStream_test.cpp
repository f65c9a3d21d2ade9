// The JSON stream writes what nlohmann::json's dump() writes for the same
// value, byte for byte, and inside a script element nothing that could end it.
#include "report/JsonStream.h"

#include <cmath>
#include <functional>

#include "testing/TestSupport.h"

namespace {

using nlohmann::json;

// What the stream writes into a file, read back.
std::string streamed(const std::function<void(JsonStream&)>& write,
                     JsonStream::Target target = JsonStream::Target::kFile) {
  std::FILE* file = std::tmpfile();
  JsonStream out(file, target);
  write(out);
  // good() is checked while the file is still open, before it is read back.
  EXPECT_TRUE(out.good());
  return readAndCloseTemporary(file);
}

// These are the same dump() arguments escaped() uses: compact output, raw UTF-8, and bad bytes
// replaced.
std::string dumped(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

TEST(JsonStream, WritesWhatDumpWrites) {
  // The doubles widened from float carry long digit strings, which checks that both sides print
  // the same shortest form. NaN and infinity must come out as null on both sides.
  const struct {
    const char* what;
    json value;
  } cases[] = {
      {"whole double", 100.0},
      {"negative zero", -0.0},
      {"tenth in single precision", static_cast<double>(0.1f)},
      {"drifting clock", static_cast<double>(2.9999993f)},
      {"large", 1e20},
      {"small", 1.5e-7},
      {"largest double", 1.7976931348623157e308},
      {"not a number", NAN},
      {"infinite", INFINITY},
      {"negative integer", -42},
      {"large tick", 21474836470LL},
      {"unsigned count", std::size_t(18446744073709551615ULL)},
      {"booleans and null", json::array({true, false, nullptr})},
      {"escapes", "quote \" backslash \\ tab \t newline \n bell \x07 delete \x7f"},
      {"UTF-8", "caf\xC3\xA9 \xE2\x80\xA8"},
      {"invalid UTF-8", "ab\xFF" "c\xC3"},
      {"empty containers", json::object({{"a", json::array()}, {"b", json::object()}})},
      {"nested, keys in order", json::parse(R"({"z": [1, {"y": 2.5, "x": null}], "a": "t", "m": [[], [0.1]]})")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The nested case holds only because a parsed json keeps its members in key order, and value()
    // walks them in that order.
    EXPECT_EQ(streamed([&](JsonStream& out) { out.value(c.value); }), dumped(c.value));
  }
}

// Members are written in the order given; the caller gives them in key order.
TEST(JsonStream, MembersAndElementsAreSeparatedByCommas) {
  std::string text = streamed([](JsonStream& out) {
    out.beginObject();
    out.key("a");
    out.beginArray();
    out.integer(1);
    out.number(0.5);
    out.beginObject();
    out.endObject();
    out.null();
    out.endArray();
    out.key("b");
    out.count(7);
    out.key("c");
    out.text("x");
    out.endObject();
  });
  // No comma follows an opening bracket or a key. The empty object still counts as an array
  // element, so null gets a comma after it.
  EXPECT_EQ(text, R"({"a":[1,0.5,{},null],"b":7,"c":"x"})");
}

TEST(JsonStream, InAScriptNothingCanEndOrBendTheElement) {
  // Both '<' get escaped, so neither </script> nor <!-- appears in the text; '>' and '/' stay as
  // they are.
  json value = {{"name", "a</script><!--\xE2\x80\xA8\xE2\x80\xA9"}};
  std::string text = streamed([&](JsonStream& out) { out.value(value); }, JsonStream::Target::kScript);
  EXPECT_EQ(text, R"({"name":"a\u003c/script>\u003c!--\u2028\u2029"})");
  // The escapes change only the bytes, not the value: parsing gives back the original.
  EXPECT_EQ(json::parse(text), value);
}

TEST(JsonStream, ReportsAFailedWrite) {
  // Every write to /dev/full fails for lack of space. The fflush forces out whatever is still
  // buffered, so the error flag is set before good() is asked.
  std::FILE* full = std::fopen("/dev/full", "w");
  ASSERT_NE(full, nullptr);
  JsonStream out(full);
  out.text(std::string(1 << 16, 'x'));
  std::fflush(full);
  EXPECT_FALSE(out.good());
  std::fclose(full);
}

}  // namespace
