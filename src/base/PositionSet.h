// A set of task positions as one bit each, with the first and last member
// found a word at a time: the tick loop asks for the highest-priority
// periodic task with work left, and the lowest, in every tick.
#pragma once

#include <cstdint>
#include <vector>

class PositionSet {
 public:
  void resize(int positions) { words.assign((positions + 63) / 64, 0); }

  void set(int position, bool member) {
    std::uint64_t bit = std::uint64_t{1} << (position % 64);
    if (member) {
      words[position / 64] |= bit;
    } else {
      words[position / 64] &= ~bit;
    }
  }

  // The smallest member, or -1 when the set is empty.
  int first() const {
    for (std::size_t i = 0; i < words.size(); ++i) {
      if (words[i]) return static_cast<int>(i * 64) + __builtin_ctzll(words[i]);
    }
    return -1;
  }

  // The largest member, or -1 when the set is empty.
  int last() const {
    for (std::size_t i = words.size(); i-- > 0;) {
      if (words[i]) return static_cast<int>(i * 64) + 63 - __builtin_clzll(words[i]);
    }
    return -1;
  }

 private:
  std::vector<std::uint64_t> words;  // bit p % 64 of word p / 64 for position p
};
