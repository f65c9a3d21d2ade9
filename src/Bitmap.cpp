#include "Bitmap.h"

#include <algorithm>
#include <cstdlib>
#include <cstdint>
#include <stdexcept>

#include "Format.h"

BitmapPtr createBitmap(int width, int height) {
  BITMAP* bitmap = create_bitmap(width, height);
  if (!bitmap) throw std::runtime_error(format("Cannot create a bitmap of %d x %d pixels", width, height));
  return BitmapPtr(bitmap);
}

namespace {

// A write-only Allegro packfile over a stdio file, so that stdio keeps
// count of every error; closing it leaves the stdio file open.
int keepOpen(void*) { return 0; }
int cannotRead(void*) { return EOF; }
int cannotUnread(int, void*) { return EOF; }
long readNothing(void*, long, void*) { return 0; }
int putByte(int c, void* file) { return std::fputc(c, static_cast<std::FILE*>(file)); }
long putBytes(const void* bytes, long n, void* file) {
  return static_cast<long>(std::fwrite(bytes, 1, static_cast<std::size_t>(n), static_cast<std::FILE*>(file)));
}
int cannotSeek(void*, int) { return -1; }
int atEnd(void*) { return 1; }
int failed(void* file) { return std::ferror(static_cast<std::FILE*>(file)); }

const PACKFILE_VTABLE kStdioWriter = {keepOpen,  cannotRead, cannotUnread, readNothing, putByte,
                                      putBytes, cannotSeek, atEnd,        failed};

}  // namespace

bool saveBmp(std::FILE* file, BITMAP* image, RGB* palette) {
  PACKFILE* packfile = pack_fopen_vtable(&kStdioWriter, file);
  if (!packfile) return false;
  bool saved = save_bmp_pf(packfile, image, palette) == 0;
  pack_fclose(packfile);
  return saved && std::ferror(file) == 0;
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
