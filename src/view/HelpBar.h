// The help bar: two lines of key help on a pale blue strip across the top of
// the window, drawn over the chart in every frame.
#pragma once

#include "chart/Bitmap.h"

class HelpBar {
 public:
  static constexpr int kWidth = 800;
  static constexpr int kHeight = 40;

  HelpBar();
  virtual ~HelpBar();

  void draw();  // renders both lines into bitmap

  BitmapPtr bitmap;        // the rendered help bar, 800 x 40
  const char* firstLine;   // the zoom, jump and exit keys
  const char* secondLine;  // the move keys
};
