// What the window draws over the scaled chart so that the view keeps its
// bearings once it is zoomed or panned: each visible row's title at the left
// edge of the window, the time along the bottom of the visible part, and the
// deadline misses, which the chart itself does not mark, and in a set with
// sections the waits, which the chart draws a pixel high; beside each budget
// row's title, the title of the server it belongs to; and, until the user
// first acts, a hint for the mouse. It draws into the window's frame only:
// the chart and NAME.bmp stay as they are.
#pragma once

#include <string>
#include <vector>

#include "chart/Bitmap.h"

class ViewOverlay {
 public:
  // One row of the chart, in chart pixels.
  struct Row {
    int top;            // first pixel row
    int height;         // pixels
    std::string title;  // as the chart writes it at the row's top left
    std::string server;  // a budget row's server, by its row's title; "" for a task row
  };
  // A missed deadline: the row of its task and the chart column of the tick
  // whose release found the job unfinished.
  struct Miss {
    int row;
    long long column;
  };
  // A job's wait for a resource: the row of its task and the chart columns
  // of its first and last tick.
  struct Wait {
    int row;
    long long firstColumn;
    long long lastColumn;
  };

  // rows from top to bottom; the chart is width x height pixels, its last 30
  // rows the time axis; unitPixels chart pixels make one time unit.
  ViewOverlay(std::vector<Row> rows, std::vector<Miss> misses, std::vector<Wait> waits, int width, int height,
              int unitPixels);

  // Draws over frame, where the chart's corner is at (x, y) and it is scaled
  // by timeScale along the time axis and by rowScale down the rows.
  void draw(BITMAP* frame, int x, int y, double timeScale, double rowScale) const;

  // The mouse's actions, in a box at the top right under the help bar.
  static void drawMouseHint(BITMAP* frame);
  static const char* const kMouseHint[2];

  // The distance in time units between two numbers of the overlay's axis:
  // the smallest of 1, 2, 5, 10, 20, 50, ... that keeps them minSpacing
  // window pixels apart.
  static long long axisStep(double pixelsPerUnit, int minSpacing);

  static constexpr int kTop = 40;  // the help bar covers the window above this

 private:
  void drawTitles(BITMAP* frame, int x, int y, double timeScale, double rowScale) const;
  void drawServer(BITMAP* frame, const Row& row, int x, int y, double timeScale, double rowScale) const;
  void drawAxis(BITMAP* frame, int x, int y, double timeScale, double rowScale) const;
  void drawMisses(BITMAP* frame, int x, int y, double timeScale, double rowScale) const;
  void drawWaits(BITMAP* frame, int x, int y, double timeScale, double rowScale) const;

  std::vector<Row> rows;      // top to bottom
  std::vector<Miss> misses;   // by column
  std::vector<Wait> waits;
  int width;                  // chart pixels
  int height;                 // chart pixels
  int unitPixels;             // chart pixels per time unit
};
