/*
 * Writes one JSON text straight into a FILE, value by value. Each value call first goes through
 * separate(), which adds the comma a previous sibling makes due, and open() and close() save and
 * restore that state for each nesting level. Every begin call must therefore be matched by its end
 * call, and inside an object every value must follow a key().
 */
#include "report/JsonStream.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace {

// Replaces every occurrence of from in text with to.
void replaceAll(std::string& text, const std::string& from, const std::string& to) {
  // Searching again from at + to.size() skips the text just inserted, so a replacement is never
  // scanned again for from.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

// Printable ASCII that dump() writes as it is, between quotes.
bool needsNoEscape(std::string_view value, bool forScript) {
  for (char c : value) {
    // With a signed char every byte from 0x80 up is negative and fails the first test, and with an
    // unsigned char it fails the second, so any non-ASCII byte takes the dump() path.
    if (c < 0x20 || c > 0x7e || c == '"' || c == '\\' || (forScript && c == '<')) return false;
  }
  return true;
}

}  // namespace

JsonStream::JsonStream(std::FILE* file, Target target) : file(file), target(target) {}

void JsonStream::put(const char* bytes, std::size_t size) { std::fwrite(bytes, 1, size, file); }

void JsonStream::put(char byte) { std::fputc(byte, file); }

void JsonStream::separate() {
  // key() already wrote this value's separator before its name, so the value gets none.
  if (afterKey) {
    afterKey = false;
    return;
  }
  if (!first) put(',');
  first = false;
}

void JsonStream::open(char bracket) {
  separate();
  put(bracket);
  // The saved flag comes back in close(); separate() has just cleared it, so the container's next
  // sibling gets its comma.
  outer.push_back(first);
  first = true;
}

void JsonStream::close(char bracket) {
  put(bracket);
  first = outer.back();
  outer.pop_back();
}

void JsonStream::beginObject() { open('{'); }
void JsonStream::endObject() { close('}'); }
void JsonStream::beginArray() { open('['); }
void JsonStream::endArray() { close(']'); }

void JsonStream::key(std::string_view name) {
  separate();
  escaped(name);
  put(':');
  afterKey = true;
}

// The routine that dump() itself formats a double with.
void JsonStream::number(double value) {
  separate();
  if (!std::isfinite(value)) {
    put("null", 4);
    return;
  }
  char digits[64];
  char* end = nlohmann::detail::to_chars(digits, digits + sizeof digits, value);
  put(digits, static_cast<std::size_t>(end - digits));
}

template <typename Whole>
void JsonStream::whole(Whole value) {
  separate();
  // The longest result is 20 characters, as in -9223372036854775808 or 18446744073709551615, so 24
  // bytes always suffice.
  char digits[24];
  std::to_chars_result result = std::to_chars(digits, digits + sizeof digits, value);
  put(digits, static_cast<std::size_t>(result.ptr - digits));
}

void JsonStream::integer(long long value) { whole(value); }

void JsonStream::count(std::size_t value) { whole(value); }

void JsonStream::boolean(bool value) {
  separate();
  if (value) {
    put("true", 4);
  } else {
    put("false", 5);
  }
}

void JsonStream::null() {
  separate();
  put("null", 4);
}

void JsonStream::text(const std::string& value) {
  separate();
  escaped(value);
}

void JsonStream::escaped(std::string_view value) {
  bool forScript = target == Target::kScript;
  if (needsNoEscape(value, forScript)) {
    put('"');
    put(value.data(), value.size());
    put('"');
    return;
  }
  // Indent -1 gives the compact form, and ensure_ascii false keeps valid UTF-8 as raw bytes. The
  // replace handler turns each invalid byte into U+FFFD instead of throwing. The result includes
  // its quotes.
  std::string quoted = nlohmann::json(std::string(value)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  // dump() leaves '<', U+2028 and U+2029 unescaped, so they are rewritten here; no replacement
  // text contains '<'.
  if (forScript) {
    replaceAll(quoted, "<", "\\u003c");
    replaceAll(quoted, "\xE2\x80\xA8", "\\u2028");
    replaceAll(quoted, "\xE2\x80\xA9", "\\u2029");
  }
  put(quoted.data(), quoted.size());
}

void JsonStream::value(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::object:
      beginObject();
      for (const auto& [name, member] : value.items()) {
        key(name);
        // this->value is needed because the parameter hides the method's name.
        this->value(member);
      }
      endObject();
      return;
    case nlohmann::json::value_t::array:
      beginArray();
      for (const nlohmann::json& element : value) this->value(element);
      endArray();
      return;
    case nlohmann::json::value_t::string: text(value.get_ref<const std::string&>()); return;
    case nlohmann::json::value_t::boolean: boolean(value.get<bool>()); return;
    case nlohmann::json::value_t::number_integer: integer(value.get<long long>()); return;
    case nlohmann::json::value_t::number_unsigned: count(value.get<std::size_t>()); return;
    case nlohmann::json::value_t::number_float: number(value.get<double>()); return;
    // Null and every other type are written as null.
    default: null(); return;
  }
}
