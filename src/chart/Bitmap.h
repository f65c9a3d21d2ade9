// Ownership of Allegro bitmaps: a BitmapPtr destroys its bitmap when it goes,
// and createBitmap and createBand never hand out a null one. saveBmp writes
// the chart into an open file and tells whether every byte got there;
// drawColumn, drawSpan and drawStep are fast forms of the lines and boxes
// that the chart draws once for every tick.
#pragma once

#include <allegro.h>

#include <cstdio>
#include <memory>

struct BitmapDeleter {
  void operator()(BITMAP* bitmap) const { destroy_bitmap(bitmap); }
};

using BitmapPtr = std::unique_ptr<BITMAP, BitmapDeleter>;

// Creates a memory bitmap at the colour depth in force; throws
// std::runtime_error when Allegro cannot create it.
BitmapPtr createBitmap(int width, int height);

// A band of the chart: the full-width rows top to top + height - 1, as an
// Allegro sub-bitmap that shares the chart's pixels and clips whatever is
// drawn on it to the band. Destroy it before the chart.
BitmapPtr createBand(BITMAP* chart, int top, int height);

// Writes the 16-bit chart into the open file, which stays open, as the 24-bit
// BMP that Allegro's save_bmp writes of the chart drawn on white: the
// transparent colour (magenta) is white. False when any write failed, when
// a stop signal came before the last block was written, or for a chart of
// another colour depth.
bool saveBmp(std::FILE* file, BITMAP* chart);

// Allegro's vline, clipped the same way: on a 16-bit memory bitmap it writes
// the pixels straight into their lines instead of making a call per pixel.
void drawColumn(BITMAP* bitmap, int x, int top, int bottom, int color);

// Allegro's rectfill from (left, top) to (right, bottom), inclusive and
// clipped the same way, for the execution marks of a run of ticks: on a
// 16-bit memory bitmap each line of it is one fill.
void drawSpan(BITMAP* bitmap, int left, int right, int top, int bottom, int color);

// Allegro's line from (x, yFrom) to (x + 1, yTo), the step that a budget plot
// draws in every tick. Allegro visits every point of a line that ends far
// outside the bitmap; a steep step is two column pieces, and those are drawn
// clipped, at no cost for the part outside.
void drawStep(BITMAP* bitmap, int x, int yFrom, int yTo, int color);
