// The chart as a PNG image: the same pixels as NAME.bmp (the transparent
// colour white), 8-bit RGB, compressed with zlib through libpng. Smaller than
// the BMP by orders of magnitude, since the chart is mostly flat colour.
#pragma once

#include <allegro.h>

#include <cstdio>

// Writes the 16-bit chart into the open file, which stays open. False when
// libpng or any write failed, or for a chart of another colour depth.
bool savePng(std::FILE* file, BITMAP* chart);
