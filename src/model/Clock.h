// How the simulation counts time. The drifting clock, the default, is the
// model's own: every time is a single-precision number and the clock advances
// by adding 0.1 in double precision and rounding to single precision, so it
// drifts from exact tenths (3.0 becomes 2.9999993). The exact clock
// (--exact-clock) keeps every time as a whole number of millionths of a time
// unit, so the clock after n ticks is exactly n/10.
//
// A Time holds either kind in a double: a single-precision value widened, or
// a whole count of millionths, which a double holds exactly far beyond the
// longest horizon (2^53 millionths is over 9,000 million time units). Every
// step that the two clocks take differently goes through Clock, so the rest
// of the simulation is written once for both.
#pragma once

#include <string>
#include <vector>

using Time = double;

class Clock {
 public:
  static constexpr double kMillionths = 1e6;  // exact clock: counts per time unit
  static constexpr long long kExactTick = 100000;  // exact clock: counts per tick
  // The last time the drifting clock reaches, 2^21: there adding 0.1 rounds
  // back to the same single-precision number, so the clock stops. A longer
  // horizon would never end; the exact clock goes on.
  static constexpr long long kDriftingReach = 2097152;

  // Chooses the clock for every simulation that follows in this process.
  static void useExact(bool exact);
  static bool isExact() { return exact; }

  // One tick: 0.1 time unit.
  static Time tick() { return exact ? kExactTick : 0.1; }

  // The clock after one more tick.
  static Time afterTick(Time time) {
    return exact ? time + kExactTick : static_cast<float>(time + 0.1);
  }

  // The tick index (and pixel column) of a time: time x 10, truncated toward
  // zero; the drifting product is formed exactly in double precision.
  static long long tickIndex(Time time) {
    return exact ? static_cast<long long>(time) / kExactTick : static_cast<long long>(time * 10.0);
  }

  // A whole number of time units as the clock holds it.
  static Time fromUnits(long long units) {
    return exact ? static_cast<double>(units) * kMillionths : static_cast<float>(units);
  }

  // A number of the task set: the single-precision value read, or, on the
  // exact clock, its decimal text rounded to the nearest millionth.
  static Time fromNumber(float value, const std::string& written);

  // A single-precision number as the shortest decimal that reads back as it,
  // the decimal it was most likely written as, in whole millionths (rounded),
  // whichever clock is in use.
  static double decimalMillionths(float value);

  // The sum of two times as the clock forms it: in single precision on the
  // drifting clock.
  static Time sum(Time a, Time b) {
    return exact ? a + b : static_cast<float>(a) + static_cast<float>(b);
  }

  // A time one tick later, formed in double precision and not rounded to
  // single precision: how a request's finish is recorded.
  static Time endOfTick(Time time) { return exact ? time + kExactTick : time + 0.1; }

  // A time in time units, for reports and pictures.
  static double toUnits(Time time) { return exact ? time / kMillionths : time; }

  // The clock during tick n of a simulation, which starts at 0 and takes
  // afterTick once a tick: what a record that keeps only ticks gives back.
  static Time atTick(long long tick) { return exact ? static_cast<double>(tick * kExactTick) : driftingAtTick(tick); }

  // Ticks through which the drifting clock adds the same step: from
  // firstTick, whose clock is first, tick n runs at first + (n - firstTick) x
  // step, a sum that double precision forms exactly. The last stretch, of
  // step 0, is where the clock stops.
  struct Stretch {
    long long firstTick;
    double first;
    double step;
  };
  // The drifting clock as its stretches, in order of ticks: how the HTML
  // page finds the clock of a tick.
  static const std::vector<Stretch>& driftingStretches();

 private:
  static Time driftingAtTick(long long tick);

  static bool exact;  // false: the drifting single-precision clock
};
