#include "chart/Bitmap.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "base/BlockPipe.h"
#include "base/Diagnostics.h"
#include "base/Format.h"
#include "base/Signals.h"
#include "chart/ChartRows.h"

namespace {

// A chart can be a single allocation of up to 2 GB, filled at once: in pages
// of 2 MB that is a few hundred page faults instead of half a million, which
// took most of the time of a run with a wide chart. Only advice: where the
// kernel keeps small pages, nothing changes.
void preferHugePages(BITMAP* bitmap) {
  const std::uintptr_t kHugePage = 2u << 20;
  std::uintptr_t start = reinterpret_cast<std::uintptr_t>(bitmap->line[0]);
  std::uintptr_t bytesPerPixel = (bitmap_color_depth(bitmap) + 7) / 8;
  std::uintptr_t end = start + static_cast<std::uintptr_t>(bitmap->w) * bitmap->h * bytesPerPixel;
  std::uintptr_t first = (start + kHugePage - 1) / kHugePage * kHugePage;
  std::uintptr_t last = end / kHugePage * kHugePage;
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

}  // namespace

BitmapPtr createBitmap(int width, int height) {
  BITMAP* bitmap = create_bitmap(width, height);
  if (!bitmap) throw std::runtime_error(namingSet(format("Cannot create a bitmap of %d x %d pixels", width, height)));
  preferHugePages(bitmap);
  return BitmapPtr(bitmap);
}

BitmapPtr createBand(BITMAP* chart, int top, int height) {
  BITMAP* band = create_sub_bitmap(chart, 0, top, chart->w, height);
  if (!band) throw std::runtime_error(namingSet(format("Cannot create a band of %d x %d pixels", chart->w, height)));
  return BitmapPtr(band);
}

namespace {

// How many bytes the BMP writer gathers before each write: few calls, and a
// block that stays in the processor's cache for the write that copies it.
const std::size_t kBlockBytes = 2 << 20;

void putLittleEndian(std::vector<unsigned char>& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

// The 54 bytes that Allegro's save_bmp writes before the pixels of a 24-bit
// image: file header, then information header with 0xB12 pixels per metre.
// Sizes are kept to 32 bits, as Allegro writes them.
std::vector<unsigned char> bmpHeader(int width, int height, std::uint32_t imageBytes) {
  std::vector<unsigned char> header;
  putLittleEndian(header, 0x4D42, 2);            // "BM"
  putLittleEndian(header, 54 + imageBytes, 4);   // file size
  putLittleEndian(header, 0, 4);                 // two reserved words
  putLittleEndian(header, 54, 4);                // offset of the pixels
  putLittleEndian(header, 40, 4);                // information header size
  putLittleEndian(header, static_cast<std::uint32_t>(width), 4);
  putLittleEndian(header, static_cast<std::uint32_t>(height), 4);
  putLittleEndian(header, 1, 2);                 // planes
  putLittleEndian(header, 24, 2);                // bits a pixel
  putLittleEndian(header, 0, 4);                 // no compression
  putLittleEndian(header, imageBytes, 4);
  putLittleEndian(header, 0xB12, 4);             // horizontal pixels per metre
  putLittleEndian(header, 0xB12, 4);             // vertical pixels per metre
  putLittleEndian(header, 0, 4);                 // colours used
  putLittleEndian(header, 0, 4);                 // important colours
  return header;
}

// Converts rows from y upwards into the block, each padded with zeros to
// rowBytes, until blockRows are done or the top row is; returns the bytes
// filled and leaves y at the next row to convert.
std::size_t fillBlock(const ChartRows& rows, int& y, unsigned char* block, std::size_t blockRows,
                      std::size_t rowBytes) {
  std::size_t pixelBytes = 3 * static_cast<std::size_t>(rows.width());
  std::size_t filled = 0;
  for (std::size_t done = 0; y >= 0 && done < blockRows; --y, ++done, filled += rowBytes) {
    rows.convert(y, block + filled);
    std::fill(block + filled + pixelBytes, block + filled + rowBytes, 0);
  }
  return filled;
}

}  // namespace

// Written by hand: Allegro's save_bmp makes a call per byte through its
// packfile and needs a white copy of the chart, and for a wide chart that
// was most of the run. Here whole rows are converted through one table into
// blocks of a few megabytes, each converted while the one before it is
// written. A stop signal ends the writing at the next block: a chart of
// gigabytes would otherwise keep a stopped run going for seconds.
bool saveBmp(std::FILE* file, BITMAP* chart) {
  if (bitmap_color_depth(chart) != 16) return false;
  ChartRows rows(chart);
  std::size_t rowBytes = (3 * static_cast<std::size_t>(chart->w) + 3) / 4 * 4;  // padded to 4 bytes
  std::uint32_t imageBytes = static_cast<std::uint32_t>(rowBytes * static_cast<std::size_t>(chart->h));
  std::vector<unsigned char> header = bmpHeader(chart->w, chart->h, imageBytes);
  if (std::fwrite(header.data(), 1, header.size(), file) != header.size()) return false;
  // Whole rows, no more than the chart has, and room for the byte that
  // convert writes past the last one.
  std::size_t blockRows = std::clamp<std::size_t>(kBlockBytes / rowBytes, 1, static_cast<std::size_t>(chart->h));
  int y = chart->h - 1;  // bottom row first
  bool written = pipeBlocks(
      blockRows * rowBytes + 1, [&](unsigned char* block) { return fillBlock(rows, y, block, blockRows, rowBytes); },
      [&](const unsigned char* block, std::size_t bytes) {
        return !stopSignal() && std::fwrite(block, 1, bytes, file) == bytes;
      });
  return written && std::ferror(file) == 0;
}

void drawColumn(BITMAP* bitmap, int x, int top, int bottom, int color) {
  if (!is_memory_bitmap(bitmap) || bitmap_color_depth(bitmap) != 16 || !bitmap->clip) {
    vline(bitmap, x, top, bottom, color);
    return;
  }
  if (x < bitmap->cl || x >= bitmap->cr) return;
  int first = std::max(std::min(top, bottom), bitmap->ct);
  int last = std::min(std::max(top, bottom), bitmap->cb - 1);
  for (int y = first; y <= last; ++y) reinterpret_cast<std::uint16_t*>(bitmap->line[y])[x] = static_cast<std::uint16_t>(color);
}

void drawSpan(BITMAP* bitmap, int left, int right, int top, int bottom, int color) {
  if (!is_memory_bitmap(bitmap) || bitmap_color_depth(bitmap) != 16 || !bitmap->clip) {
    rectfill(bitmap, left, top, right, bottom, color);
    return;
  }
  int first = std::max(std::min(top, bottom), bitmap->ct);
  int last = std::min(std::max(top, bottom), bitmap->cb - 1);
  int from = std::max(std::min(left, right), bitmap->cl);
  int to = std::min(std::max(left, right), bitmap->cr - 1);
  if (from > to) return;
  for (int y = first; y <= last; ++y) {
    std::uint16_t* line = reinterpret_cast<std::uint16_t*>(bitmap->line[y]);
    std::fill(line + from, line + to + 1, static_cast<std::uint16_t>(color));
  }
}

void drawStep(BITMAP* bitmap, int x, int yFrom, int yTo, int color) {
  long long rise = static_cast<long long>(yTo) - yFrom;
  if (rise >= -1 && rise <= 1) {
    // Flat or one row: a pixel in each column.
    drawColumn(bitmap, x, yFrom, yFrom, color);
    drawColumn(bitmap, x + 1, yTo, yTo, color);
    return;
  }
  // Allegro's line steps along y and moves to the next column once it has
  // passed the middle: the first (|rise| - 1) / 2 rows after yFrom stay in x.
  int direction = rise > 0 ? 1 : -1;
  long long lastInFirstColumn = yFrom + direction * ((std::llabs(rise) - 1) / 2);
  drawColumn(bitmap, x, yFrom, static_cast<int>(lastInFirstColumn), color);
  drawColumn(bitmap, x + 1, static_cast<int>(lastInFirstColumn + direction), yTo, color);
}
