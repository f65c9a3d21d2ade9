// The capacity account of one server task, kept as the Clock counts time and
// moved in steps of one tick (0.1), in double precision, together with the
// server's chart row: a plot of the account over the horizon in a 70-pixel
// band of the chart, drawn one step per tick.
#pragma once

#include <string>

#include "chart/Bitmap.h"
#include "model/Clock.h"

class TimeLine;

class Budget {
 public:
  static constexpr int kRowHeight = 70;

  // capacity is the server's computation time; the account keeps one step less.
  Budget(TimeLine* timeLine, const std::string& name, Time capacity);
  virtual ~Budget();

  void make(BITMAP* chart, int top);  // takes its band of the chart, from row top: grey level lines and the label
  std::string title() const;          // the label: "Budget(1.9)"
  void consume();          // one step off the level, if any is left
  void consumeAll();       // discards the whole level
  void replenish();        // one step back, if below the capacity
  void replenishAll();     // restores the full level
  bool exhausted() const;  // nothing left
  void run();              // ends the tick: its step of the plot, drawn when there is a chart
  void plot();             // draws this tick's step into the row; run calls it when there is a chart

  BitmapPtr bitmap;          // the row: its band of the chart, sharing its pixels; null until make
  TimeLine* timeLine;        // not owned; source of the clock and the horizon
  Time capacity;             // the full level: the constructor's capacity minus one tick
  Time level;                // what is left now
  Time previousLevel;        // the level at the previous plot step
  bool replenishedAll = false;  // a full replenishment since the last plot step
  bool consumedAll = false;     // a discard since the last plot step
  int color = 0;             // Allegro colour of the plot, the server task's
  std::string name;          // the label's text; every budget is called "Budget"
};
