#include "Bitmap.h"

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
