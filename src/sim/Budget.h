// The capacity account of one server task, kept as the Clock counts time and
// moved in steps of one tick (0.1), in double precision. The tick loop
// records its level after every tick's step in the schedule record, from
// which the chart plots it.
#pragma once

#include <string>

#include "model/Clock.h"

class Budget {
 public:
  // capacity is the server's computation time; on the drifting clock the
  // account keeps one step less, on the exact clock all of it.
  Budget(const std::string& name, Time capacity);
  virtual ~Budget();

  std::string title() const;  // the label of its chart row: "Budget(1.9)"
  void consume();          // one step off the level, if any is left
  void consumeAll();       // discards the whole level
  void replenish();        // one step back, if below the capacity
  void replenishAll();     // restores the full level
  bool exhausted() const;  // nothing left
  // Whether the level jumped in this tick (a full replenishment or a
  // discard) rather than moved by single steps: the plot draws a jump as a
  // vertical line.
  bool jumped() const { return replenishedAll || consumedAll; }
  void endTick();          // the tick is over: the jump flags start clear for the next

  Time capacity;             // the full level: the constructor's capacity (drifting clock: minus one tick)
  Time level;                // what is left now
  bool replenishedAll = false;  // a full replenishment since the last tick's end
  bool consumedAll = false;     // a discard since the last tick's end
  std::string name;          // the label's text; every budget is called "Budget"
};
