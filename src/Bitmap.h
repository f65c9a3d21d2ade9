// Ownership of Allegro bitmaps: a BitmapPtr destroys its bitmap when it goes,
// and createBitmap never hands out a null one. saveBmp writes a bitmap into
// an open file and tells whether every byte got there; drawColumn and
// drawStep are the fast forms of the two lines the tick loop draws.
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

// Writes the image as a BMP file (24 bits a pixel for a true-colour image)
// into the open file, which stays open. False when any write failed: unlike
// Allegro's save_bmp, which misses a write that fails on closing the file.
bool saveBmp(std::FILE* file, BITMAP* image, RGB* palette);

// Allegro's vline, clipped the same way, for the execution marks that the
// tick loop draws in every tick: on a 16-bit memory bitmap it writes the
// pixels straight into their lines instead of making a call per pixel.
void drawColumn(BITMAP* bitmap, int x, int top, int bottom, int color);

// Allegro's line from (x, yFrom) to (x + 1, yTo), the step that a budget plot
// draws in every tick. Allegro visits every point of a line that ends far
// outside the bitmap; a steep step is two column pieces, and those are drawn
// clipped, at no cost for the part outside.
void drawStep(BITMAP* bitmap, int x, int yFrom, int yTo, int color);
