#include "base/Format.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

std::string format(const char* pattern, ...) {
  va_list arguments;
  va_start(arguments, pattern);
  va_list measuring;
  va_copy(measuring, arguments);
  int length = std::vsnprintf(nullptr, 0, pattern, measuring);
  va_end(measuring);
  std::string text(length > 0 ? length : 0, '\0');
  if (length > 0) std::vsnprintf(&text[0], text.size() + 1, pattern, arguments);
  va_end(arguments);
  return text;
}

namespace {

bool isContinuation(unsigned char c) { return (c & 0xc0) == 0x80; }

// The length of the UTF-8 character that starts at text[at], or 0 when the
// bytes there are not one (a stray continuation byte, a cut or overlong
// sequence, a surrogate, a code point above U+10FFFF) or are a C1 control.
std::size_t utf8Length(const std::string& text, std::size_t at) {
  unsigned char lead = static_cast<unsigned char>(text[at]);
  std::size_t length = lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : 2;
  if (lead < 0xc2 || lead > 0xf4 || at + length > text.size()) return 0;
  unsigned char second = static_cast<unsigned char>(text[at + 1]);
  // The lowest and highest second byte each lead allows.
  unsigned char low = lead == 0xe0 ? 0xa0 : lead == 0xf0 ? 0x90 : lead == 0xc2 ? 0xa0 : 0x80;
  unsigned char high = lead == 0xed ? 0x9f : lead == 0xf4 ? 0x8f : 0xbf;
  if (second < low || second > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (!isContinuation(static_cast<unsigned char>(text[at + i]))) return 0;
  }
  return length;
}

}  // namespace

std::string printable(const std::string& text, bool asciiOnly) {
  std::string shown;
  for (std::size_t at = 0; at < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[at]);
    std::size_t length = c >= 0x20 && c < 0x7f ? 1 : asciiOnly || c < 0x80 ? 0 : utf8Length(text, at);
    if (length == 0) {
      shown += format("\\x%02x", c);
      ++at;
    } else {
      shown.append(text, at, length);
      at += length;
    }
  }
  return shown;
}

namespace {

// "d.ddde+XX" (the first digit alone when there is one) without its
// exponent: the digits moved by it, padded with zeros.
std::string withoutExponent(const std::string& scientific) {
  std::size_t mark = scientific.find('e');
  bool negative = scientific[0] == '-';
  std::string digits;
  for (std::size_t i = negative ? 1 : 0; i < mark; ++i) {
    if (scientific[i] != '.') digits += scientific[i];
  }
  int exponent = std::atoi(scientific.c_str() + mark + 1);
  int count = static_cast<int>(digits.size());
  std::string fixed;
  if (exponent >= count - 1) {
    fixed = digits + std::string(static_cast<std::size_t>(exponent - count + 1), '0');
  } else if (exponent >= 0) {
    fixed = digits.substr(0, static_cast<std::size_t>(exponent) + 1) + "." +
            digits.substr(static_cast<std::size_t>(exponent) + 1);
  } else {
    fixed = "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
  }
  return negative ? "-" + fixed : fixed;
}

}  // namespace

std::string shortestFixed(float value) {
  if (!std::isfinite(value)) return format("%f", static_cast<double>(value));
  // The closest decimal of p digits is the one to read back as value, if
  // any of p digits does; nine always do.
  std::string scientific;
  for (int digits = 1; digits <= 9; ++digits) {
    scientific = format("%.*e", digits - 1, static_cast<double>(value));
    if (std::strtof(scientific.c_str(), nullptr) == value) break;
  }
  std::string fixed = withoutExponent(scientific);
  // Without a fraction every text of that length is as short, and the
  // closest is the value's own digits: 1e20f is 100000002004087734272.
  return fixed.find('.') == std::string::npos ? format("%.0f", static_cast<double>(value)) : fixed;
}
