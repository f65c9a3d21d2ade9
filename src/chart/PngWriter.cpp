#include "chart/PngWriter.h"

#include <png.h>

#include <vector>

#include "chart/ChartRows.h"

namespace {

// Measured on the 100,000 x 1,030 chart of bench/h10000_20.in: level 6 with
// the Up filter gave 473 KB in about 4 s; level 1 was only a quarter faster
// but 1.7 MB; libpng's default of trying every filter on every row gave 426 KB
// in twice the time. A chart's rows mostly repeat the row above, which the Up
// filter turns into zeros.
const int kCompressionLevel = 6;

// libpng's errors end in a long jump back to writeRows, without a word on
// standard error: the caller says what could not be written.
void jumpBack(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void ignoreWarning(png_structp, png_const_charp) {}

// libpng reports an error by a long jump; these keep the stages that can
// jump free of objects with destructors.
bool writeRows(png_structp png, png_infop info, const ChartRows& rows, unsigned char* row) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_IHDR(png, info, static_cast<png_uint_32>(rows.width()), static_cast<png_uint_32>(rows.height()), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, kCompressionLevel);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
  png_write_info(png, info);
  png_set_bgr(png);  // the rows come blue first, as for the BMP
  for (int y = 0; y < rows.height(); ++y) {
    rows.convert(y, row);
    png_write_row(png, row);
  }
  png_write_end(png, info);
  return true;
}

}  // namespace

bool savePng(std::FILE* file, BITMAP* chart) {
  if (bitmap_color_depth(chart) != 16) return false;
  ChartRows rows(chart);
  std::vector<unsigned char> row(3 * static_cast<std::size_t>(chart->w) + 1);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, jumpBack, ignoreWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  bool written = false;
  if (info) {
    png_init_io(png, file);
    written = writeRows(png, info, rows, row.data());
  }
  png_destroy_write_struct(&png, &info);
  return written && std::fflush(file) == 0 && std::ferror(file) == 0;
}
