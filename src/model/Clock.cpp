#include "model/Clock.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "base/Format.h"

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
  double millionths = 0.0;
  if (plainDecimalMillionths(shortestFixed(value), millionths)) return millionths;
  return std::round(static_cast<double>(value) * kMillionths);
}

namespace {

// Between two powers of two, adding 0.1 and rounding to single precision
// adds 0.1 rounded to the spacing of the numbers there, the same step every
// tick, so that the clock of 2^21 units of ticks is some fifty stretches,
// each ending before the clock reaches the next power of two. The tick that
// crosses it starts the next stretch, its clock found by adding 0.1 itself.
std::vector<Clock::Stretch> makeDriftingStretches() {
  std::vector<Clock::Stretch> stretches;
  long long tick = 0;
  double clock = 0.0;
  while (clock < Clock::kDriftingReach) {
    double step = static_cast<float>(clock + 0.1) - clock;
    double bound = clock > 0.0 ? std::exp2(std::floor(std::log2(clock)) + 1.0) : step;
    long long ticks = static_cast<long long>(std::ceil((bound - clock) / step));
    stretches.push_back({tick, clock, step});
    tick += ticks;
    clock = static_cast<float>(clock + static_cast<double>(ticks - 1) * step + 0.1);
  }
  stretches.push_back({tick, clock, 0.0});  // there the clock stops
  return stretches;
}

}  // namespace

const std::vector<Clock::Stretch>& Clock::driftingStretches() {
  static const std::vector<Stretch> stretches = makeDriftingStretches();
  return stretches;
}

Time Clock::driftingAtTick(long long tick) {
  const std::vector<Stretch>& stretches = driftingStretches();
  auto after = std::upper_bound(stretches.begin(), stretches.end(), tick,
                                [](long long t, const Stretch& stretch) { return t < stretch.firstTick; });
  const Stretch& stretch = *(after - 1);
  return stretch.first + static_cast<double>(tick - stretch.firstTick) * stretch.step;
}
