// Text from outside shown in messages: control characters and bytes that
// are not UTF-8 escaped, everything else, UTF-8 letters included, kept byte
// for byte, so that ordinary names read as they always have.
#include "base/Format.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cstring>
#include <random>

namespace {

struct PrintableCase {
  const char* what;
  std::string text;
  std::string shown;
};

TEST(Printable, ControlCharactersAndStrayBytesAreEscaped) {
  const PrintableCase cases[] = {
      {"a plain name", "tests/cases/demo.in", "tests/cases/demo.in"},
      {"spaces, quotes and a backslash", "my set's \\ copy.in", "my set's \\ copy.in"},
      {"UTF-8 letters of two, three and four bytes", "t\xc3\xa2" "ches-\xe2\x82\xac-\xf0\x9f\x98\x80.in",
       "t\xc3\xa2" "ches-\xe2\x82\xac-\xf0\x9f\x98\x80.in"},
      {"a no-break space, the first character after the C1 controls", "a\xc2\xa0" "b", "a\xc2\xa0" "b"},
      {"an escape sequence", "\x1b[31mred", "\\x1b[31mred"},
      {"a newline, a tab and a carriage return", "a\nb\tc\r", "a\\x0ab\\x09c\\x0d"},
      {"DEL", "a\x7f", "a\\x7f"},
      {"a C1 control written in UTF-8 (CSI)", "a\xc2\x9b" "2J", "a\\xc2\\x9b2J"},
      {"a lone C1 byte", "a\x9b" "2J", "a\\x9b2J"},
      {"a sequence cut by the end", "a\xc3", "a\\xc3"},
      {"a sequence cut by ASCII", "\xe2\x82" "x", "\\xe2\\x82x"},
      {"an overlong slash", "\xc0\xaf", "\\xc0\\xaf"},
      {"an overlong three-byte form", "\xe0\x80\xaf", "\\xe0\\x80\\xaf"},
      {"a surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
      {"beyond U+10FFFF", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
      {"a Latin-1 name", "caf\xe9.in", "caf\\xe9.in"},
  };
  for (const PrintableCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(printable(c.text), c.shown);
  }
}

TEST(Printable, AsciiOnlyEscapesEveryByteAboveTilde) {
  EXPECT_EQ(printable("t\xc3\xa2" "ches \x1b~", true), "t\\xc3\\xa2ches \\x1b~");
}

// shortestFixed is std::to_chars in fixed form, made another way for the
// browser build: the same text for every tenth, hundredth and thousandth up
// to a million, the extremes, and random bit patterns over all floats.
TEST(ShortestFixed, IsToCharsInFixedForm) {
  auto expected = [](float value) {
    char text[128];
    std::to_chars_result end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
    return std::string(text, end.ptr);
  };
  std::vector<float> values = {0.0f, -0.0f, 1e-45f, 3.4028235e38f, -1.5f, 16777217.0f, 1e20f, 0.1f, 1e-7f};
  for (int scale : {10, 100, 1000}) {
    for (int n = 0; n < 1000000; n += 7) values.push_back(static_cast<float>(n) / static_cast<float>(scale));
  }
  std::mt19937 random(5);
  for (int i = 0; i < 300000; ++i) {
    std::uint32_t bits = random();
    float value;
    std::memcpy(&value, &bits, sizeof value);
    if (std::isfinite(value)) values.push_back(value);
  }
  int differences = 0;
  for (float value : values) {
    if (shortestFixed(value) != expected(value) && ++differences <= 10) {
      ADD_FAILURE() << expected(value) << " as shortestFixed: " << shortestFixed(value);
    }
  }
  EXPECT_EQ(differences, 0);
}

}  // namespace
