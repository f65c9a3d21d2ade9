#include "model/Clock.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>

bool Clock::exact = false;

void Clock::useExact(bool useExactClock) { exact = useExactClock; }

namespace {

// A plain decimal ([sign] digits [. digits]) in millionths, rounded half away
// from zero; false for any other form.
bool plainDecimalMillionths(const std::string& text, double& millionths) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long whole = 0;
  long long fraction = 0;
  int fractionDigits = 0;
  bool roundUp = false;
  bool anyDigit = false;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    if (whole > 1000000000000LL) return false;  // beyond any time the simulation can hold
    whole = whole * 10 + (text[i] - '0');
    anyDigit = true;
  }
  if (i < text.size() && text[i] == '.') {
    for (++i; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
      anyDigit = true;
      if (fractionDigits < 6) {
        fraction = fraction * 10 + (text[i] - '0');
        ++fractionDigits;
      } else if (fractionDigits++ == 6) {
        roundUp = text[i] >= '5';
      }
    }
  }
  if (!anyDigit || i != text.size()) return false;
  for (int d = std::min(fractionDigits, 6); d < 6; ++d) fraction *= 10;
  long long value = whole * 1000000 + fraction + (roundUp ? 1 : 0);
  millionths = static_cast<double>(negative ? -value : value);
  return true;
}

}  // namespace

Time Clock::fromNumber(float value, const std::string& written) {
  if (!exact) return value;
  if (written.empty()) return std::round(static_cast<double>(value) * kMillionths);
  double millionths = 0.0;
  if (plainDecimalMillionths(written, millionths)) return millionths;
  // Exponent and other forms: the nearest millionth of the value in double.
  return std::round(std::strtod(written.c_str(), nullptr) * kMillionths);
}

double Clock::decimalMillionths(float value) {
  char text[64];
  std::to_chars_result end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
  double millionths = 0.0;
  if (end.ec == std::errc() && plainDecimalMillionths(std::string(text, end.ptr), millionths)) return millionths;
  return std::round(static_cast<double>(value) * kMillionths);
}
