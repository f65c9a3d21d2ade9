// Ownership of Allegro bitmaps: a BitmapPtr destroys its bitmap when it goes,
// and createBitmap never hands out a null one. saveBmp writes a bitmap into
// an open file and tells whether every byte got there.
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
