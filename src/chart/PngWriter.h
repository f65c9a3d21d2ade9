// The chart as a PNG image: the same pixels as NAME.bmp (the transparent
// colour white), 8-bit RGB, compressed with zlib on all processors and
// written with libpng. Smaller than the BMP by orders of magnitude, since
// the chart is mostly flat colour and most rows repeat the row above.
#pragma once

#include <allegro.h>

#include <cstddef>
#include <cstdio>

// Writes the 16-bit chart into the open file, which stays open. False when
// a write failed (errno says why) or for a chart of another colour depth;
// throws OutputFile::WriteError with libpng's text when libpng refused it.
bool savePng(std::FILE* file, BITMAP* chart);

// How savePng splits the rows to compress them on all processors: bands of
// whole rows of about bandBytes (at least one row) each, compressed
// roundBands at a time before their bytes are written, which bounds the
// memory they hold. The defaults suit any chart; small ones make many bands
// and rounds of a small chart.
struct PngBands {
  std::size_t bandBytes = 4 << 20;
  std::size_t roundBands = 32;
};

bool savePng(std::FILE* file, BITMAP* chart, const PngBands& layout);
