#include "chart/PngWriter.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iterator>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "base/OutputFile.h"
#include "chart/ChartRows.h"

namespace {

// Measured on the 100,000 x 1,030 chart of bench/h10000_20.in, 739 of whose
// rows repeat the row above, in processor time. Through libpng, every row
// filtered Up and compressed at level 6 gave 473 KB in 1.5 s; Z_RLE or
// level 1 halved the time for a file four times as large; libpng's choice
// of filter per row doubled it. libpng compresses every row, repeated or
// not, on one processor, so the compressed stream is made here: a row that
// repeats the row above is the same compressed bytes every time, made once
// (a third of the time that libpng took); every other row gets the filter
// that libpng's heuristic would choose, estimated on samples (a quarter
// less), and run-length coding when it is sparse (a third less again,
// 438 KB); bands of rows are compressed at once on all processors, which
// divides the time of a machine's idle processors among them. Level 5 for
// the other rows would save a tenth more for a file 12% larger. libpng
// still writes the signature, the header and the chunks.
const int kCompressionLevel = 6;
const unsigned char kZlibHeader[] = {0x78, 0x9c};  // deflate, 32 KB window, default level
// The last block of the stream: empty, final, fixed codes.
const unsigned char kFinalBlock[] = {0x03, 0x00};

// Rows shorter than this (those of a chart of a horizon below 547) are
// compressed as one stream a band at level 6, where a row can refer to the
// row above: the demo's chart takes 10 KB so and 22 KB row by row.
const std::size_t kLongRow = 16 << 10;
// The row buffers of all workers together, for the widest charts; one
// worker is always allowed.
const std::size_t kWorkerBufferBytes = 256 << 20;

enum Filter : unsigned char { kNone = 0, kSub = 1, kUp = 2 };

// Compressed rows: raw deflate blocks that end on a byte boundary and use no
// bytes before them, so that pieces can be put one after another in any
// stream. adler and length are those of the filtered bytes they hold.
struct Piece {
  std::vector<unsigned char> bytes;
  uLong adler = adler32(0, nullptr, 0);
  z_off_t length = 0;

  void append(const Piece& other) {
    bytes.insert(bytes.end(), other.bytes.begin(), other.bytes.end());
    adler = adler32_combine(adler, other.adler, other.length);
    length += other.length;
  }
};

// The magnitude of a filtered byte read as signed, as libpng's heuristic sums it.
inline unsigned magnitude(unsigned char byte) { return byte < 128 ? byte : 256u - byte; }

// libpng's heuristic among None, Sub and Up: the filter whose bytes have the
// least sum of magnitudes, here summed over one stretch of 96 bytes in
// every kSampleEvery: an eighth of the work, and the same filters for every
// row of bench/h10000_20.in's chart as summing every byte. Average and
// Paeth, slower to compute, are not tried.
const std::size_t kSampleBytes = 96;
const std::size_t kSampleEvery = 8;

Filter chooseFilter(const unsigned char* row, const unsigned char* above, std::size_t size) {
  unsigned long long none = 0, sub = 0, up = 0;
  for (std::size_t start = 0; start < size; start += kSampleBytes * kSampleEvery) {
    std::size_t end = std::min(size, start + kSampleBytes);
    for (std::size_t i = start; i < end; ++i) {
      unsigned char left = i >= 3 ? row[i - 3] : 0;
      none += magnitude(row[i]);
      sub += magnitude(static_cast<unsigned char>(row[i] - left));
      up += magnitude(static_cast<unsigned char>(row[i] - above[i]));
    }
  }
  if (up <= sub && up <= none) return kUp;
  return sub <= none ? kSub : kNone;
}

// out[i] = a[i] - b[i] modulo 256, eight bytes at a time: with the top bit of
// every byte of a set and of b cleared, no byte borrows from the next, and
// the top bits are then put right.
void subtractBytes(const unsigned char* a, const unsigned char* b, std::size_t size, unsigned char* out) {
  const std::uint64_t high = 0x8080808080808080ULL;
  std::size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    std::uint64_t x, y;
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, b + i, 8);
    std::uint64_t difference = ((x | high) - (y & ~high)) ^ ((x ^ ~y) & high);
    std::memcpy(out + i, &difference, 8);
  }
  for (; i < size; ++i) out[i] = static_cast<unsigned char>(a[i] - b[i]);
}

// The filter byte, then the row's bytes filtered.
void applyFilter(Filter filter, const unsigned char* row, const unsigned char* above, std::size_t size,
                 unsigned char* out) {
  *out++ = filter;
  if (filter == kNone) {
    std::memcpy(out, row, size);
  } else if (filter == kUp) {
    subtractBytes(row, above, size, out);
  } else {
    std::size_t first = std::min<std::size_t>(3, size);
    std::memcpy(out, row, first);
    subtractBytes(row + first, row, size - first, out + first);
  }
}

// Filtered rows that are zeros but for a few bytes (a change in a few
// columns, a few letters) take as little room as a run-length coding gives
// them, at a fraction of the time that searching for repeats takes on their
// long runs of zeros; the others have repeats, the grid's among them, that
// only the search finds. At most one 8-byte word in kSparseWords holding a
// byte other than zero makes a row sparse.
const std::size_t kSparseWords = 256;

int strategyFor(const unsigned char* filtered, std::size_t size) {
  std::size_t busyWords = 0;
  for (std::size_t i = 0; i + 8 <= size; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, filtered + i, 8);
    busyWords += word != 0;
  }
  return busyWords <= size / 8 / kSparseWords ? Z_RLE : Z_DEFAULT_STRATEGY;
}

// One worker's compressor, its zlib stream and its row buffers.
class BandCompressor {
 public:
  BandCompressor(const ChartRows& rows, const Piece* repeatedRow);
  ~BandCompressor() { deflateEnd(&stream); }
  BandCompressor(const BandCompressor&) = delete;
  BandCompressor& operator=(const BandCompressor&) = delete;

  // Compresses rows first to end - 1 into piece.
  void compress(int first, int end, Piece& piece);
  // The bytes in one block of their own.
  Piece compressAlone(const std::vector<unsigned char>& filtered);

 private:
  void compressRow(int y, Piece& piece);
  void feed(const unsigned char* data, std::size_t size, Piece& piece);
  void flush(Piece& piece);
  void deflateInto(int flush, Piece& piece);

  const ChartRows& rows;
  const Piece* repeatedRow;  // the block of a row that repeats the row above; null for short rows
  std::size_t rowBytes;
  z_stream stream{};
  bool streamEmpty = true;  // nothing fed since the last flush
  std::vector<unsigned char> above, row, filtered, out;
};

BandCompressor::BandCompressor(const ChartRows& rows, const Piece* repeatedRow)
    : rows(rows), repeatedRow(repeatedRow), rowBytes(3 * static_cast<std::size_t>(rows.width())) {
  // Raw deflate: the zlib header and check are written around all bands.
  if (deflateInit2(&stream, kCompressionLevel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::bad_alloc();
  above.resize(rowBytes + 1);
  row.resize(rowBytes + 1);
  filtered.resize(rowBytes + 1);
  out.resize(64 << 10);
}

// Long rows are compressed one by one, each ending on a byte boundary and
// referring to nothing before it: a row that repeats the row above, as most
// of a chart's rows do, is then the one block made for all of them, and
// every other row gets the strategy that suits it. A repeated row equals
// the row above it, so that the last row converted is always the row above
// the next one converted.
void BandCompressor::compress(int first, int end, Piece& piece) {
  bool haveAbove = false;
  for (int y = first; y < end; ++y) {
    if (repeatedRow && y > 0 && rows.repeatsAbove(y)) {
      piece.append(*repeatedRow);
      continue;
    }
    if (!haveAbove) {
      if (y > 0) rows.convert(y - 1, above.data());
      else std::fill(above.begin(), above.end(), 0);
      haveAbove = true;
    }
    compressRow(y, piece);
  }
  flush(piece);
}

Piece BandCompressor::compressAlone(const std::vector<unsigned char>& bytes) {
  Piece piece;
  feed(bytes.data(), bytes.size(), piece);
  flush(piece);
  return piece;
}

// A long row starts with a fresh stream, whose strategy zlib changes at no cost.
void BandCompressor::compressRow(int y, Piece& piece) {
  rows.convert(y, row.data());
  Filter filter = chooseFilter(row.data(), above.data(), rowBytes);
  applyFilter(filter, row.data(), above.data(), rowBytes, filtered.data());
  bool longRow = repeatedRow != nullptr;
  if (longRow) deflateParams(&stream, kCompressionLevel, strategyFor(filtered.data(), rowBytes + 1));
  feed(filtered.data(), rowBytes + 1, piece);
  if (longRow) flush(piece);
  std::swap(above, row);
}

void BandCompressor::feed(const unsigned char* data, std::size_t size, Piece& piece) {
  piece.adler = adler32_z(piece.adler, data, size);
  piece.length += static_cast<z_off_t>(size);
  stream.next_in = const_cast<unsigned char*>(data);
  stream.avail_in = static_cast<uInt>(size);  // a row is below 4 GB: the chart is below 2 GB
  deflateInto(Z_NO_FLUSH, piece);
  streamEmpty = false;
}

// Ends the bytes fed so far on a byte boundary and forgets them, so that
// what comes next refers to nothing before it.
void BandCompressor::flush(Piece& piece) {
  if (streamEmpty) return;
  deflateInto(Z_SYNC_FLUSH, piece);
  deflateReset(&stream);
  streamEmpty = true;
}

void BandCompressor::deflateInto(int flush, Piece& piece) {
  do {
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    int status = deflate(&stream, flush);
    if (status != Z_OK && status != Z_BUF_ERROR) {
      throw OutputFile::WriteError(std::string("zlib: ") + (stream.msg ? stream.msg : "cannot compress"));
    }
    piece.bytes.insert(piece.bytes.end(), out.data(), stream.next_out);
  } while (stream.avail_out == 0);
}

// Rows first to end - 1 of the chart.
struct Band {
  int first;
  int end;
};

std::vector<Band> bandsOf(const ChartRows& rows, std::size_t bandBytes) {
  std::size_t rowBytes = 3 * static_cast<std::size_t>(rows.width()) + 1;
  int rowsPerBand = static_cast<int>(std::clamp<std::size_t>(bandBytes / rowBytes, 1, rows.height()));
  std::vector<Band> bands;
  for (int first = 0; first < rows.height(); first += rowsPerBand) {
    bands.push_back({first, first + std::min(rowsPerBand, rows.height() - first)});
  }
  return bands;
}

// The workers' compressors: as many as processors, bands and the memory for
// their row buffers allow, at least one.
std::vector<std::unique_ptr<BandCompressor>> makeCompressors(const ChartRows& rows, std::size_t bands,
                                                             const Piece* repeatedRow) {
  std::size_t buffers = 3 * (3 * static_cast<std::size_t>(rows.width()) + 1);
  std::size_t count = std::min<std::size_t>({std::max(1u, std::thread::hardware_concurrency()), bands,
                                             std::max<std::size_t>(1, kWorkerBufferBytes / buffers)});
  std::vector<std::unique_ptr<BandCompressor>> compressors;
  for (std::size_t i = 0; i < count; ++i) compressors.push_back(std::make_unique<BandCompressor>(rows, repeatedRow));
  return compressors;
}

// Compresses the bands into pieces, one piece per band, on this thread and
// one more thread per further compressor. A thread that cannot be started
// leaves its share to the others; a failure in any is thrown here once all
// have stopped.
void compressBands(const std::vector<std::unique_ptr<BandCompressor>>& compressors, const Band* bands,
                   std::size_t count, std::vector<Piece>& pieces) {
  pieces.assign(count, Piece{});
  std::atomic<std::size_t> next{0};
  std::mutex failureLock;
  std::exception_ptr failure;
  auto work = [&](BandCompressor& compressor) {
    try {
      for (std::size_t i; (i = next++) < count;) compressor.compress(bands[i].first, bands[i].end, pieces[i]);
    } catch (...) {
      std::lock_guard<std::mutex> hold(failureLock);
      if (!failure) failure = std::current_exception();
      next = count;
    }
  };
  std::vector<std::thread> helpers;
  helpers.reserve(compressors.size());
  for (std::size_t w = 1; w < compressors.size(); ++w) {
    try {
      helpers.emplace_back(work, std::ref(*compressors[w]));
    } catch (const std::system_error&) {
      break;
    }
  }
  work(*compressors[0]);
  for (std::thread& helper : helpers) helper.join();
  if (failure) std::rethrow_exception(failure);
}

// libpng's own text of its error, and of the warnings before it, which
// name the cause of an error as general as "Invalid IHDR data".
struct PngError {
  char text[200] = "";
  char warnings[400] = "";
};

// libpng's errors end in a long jump back to the stage that called it,
// without a word on standard error: the caller says what could not be
// written, and why.
void keepErrorAndJumpBack(png_structp png, png_const_charp message) {
  std::snprintf(static_cast<PngError*>(png_get_error_ptr(png))->text, sizeof(PngError::text), "%s", message);
  png_longjmp(png, 1);
}

void keepWarning(png_structp png, png_const_charp message) {
  char* warnings = static_cast<PngError*>(png_get_error_ptr(png))->warnings;
  std::size_t used = std::strlen(warnings);
  std::snprintf(warnings + used, sizeof(PngError::warnings) - used, "%s%s", used ? "; " : "", message);
}

// The stages that call libpng, which reports an error by a long jump: no
// object with a destructor lives in them.

bool writeHeader(png_structp png, png_infop info, const ChartRows& rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  // libpng's default limits stop at a million pixels a side; a chart may be
  // as large as PNG allows.
  png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
  png_set_IHDR(png, info, static_cast<png_uint_32>(rows.width()), static_cast<png_uint_32>(rows.height()), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  return true;
}

// The bytes as IDAT chunks, none longer than PNG allows.
bool writeIdat(png_structp png, const unsigned char* bytes, std::size_t size) {
  if (setjmp(png_jmpbuf(png))) return false;
  static const png_byte idat[5] = "IDAT";
  const std::size_t largest = PNG_UINT_31_MAX;
  for (std::size_t done = 0; done < size; done += largest) {
    png_write_chunk(png, idat, bytes + done, std::min(largest, size - done));
  }
  return true;
}

bool writeEnd(png_structp png) {
  if (setjmp(png_jmpbuf(png))) return false;
  static const png_byte iend[5] = "IEND";
  png_write_chunk(png, iend, nullptr, 0);
  return true;
}

// The block of a row that repeats the row above: filtered Up, it is zeros.
std::unique_ptr<Piece> repeatedRowOf(const ChartRows& rows) {
  std::vector<unsigned char> upZeros(3 * static_cast<std::size_t>(rows.width()) + 1, 0);
  upZeros[0] = kUp;
  return std::make_unique<Piece>(BandCompressor(rows, nullptr).compressAlone(upZeros));
}

// The end of the zlib stream: the last block and the check of all the
// filtered bytes, most significant byte first.
std::vector<unsigned char> zlibTrailer(uLong adler) {
  std::vector<unsigned char> trailer(std::begin(kFinalBlock), std::end(kFinalBlock));
  for (int shift = 24; shift >= 0; shift -= 8) trailer.push_back(static_cast<unsigned char>(adler >> shift));
  return trailer;
}

// The zlib stream in IDAT chunks, one for each band, made a round of bands
// at a time.
bool writeImageData(png_structp png, const ChartRows& rows, const PngBands& layout) {
  std::vector<Band> bands = bandsOf(rows, layout.bandBytes);
  std::unique_ptr<Piece> repeatedRow;
  if (3 * static_cast<std::size_t>(rows.width()) >= kLongRow) repeatedRow = repeatedRowOf(rows);
  std::vector<std::unique_ptr<BandCompressor>> compressors = makeCompressors(rows, bands.size(), repeatedRow.get());
  if (!writeIdat(png, kZlibHeader, sizeof kZlibHeader)) return false;
  uLong adler = adler32(0, nullptr, 0);
  std::vector<Piece> pieces;
  std::size_t roundBands = std::max<std::size_t>(1, layout.roundBands);
  for (std::size_t done = 0; done < bands.size(); done += roundBands) {
    std::size_t count = std::min(roundBands, bands.size() - done);
    compressBands(compressors, bands.data() + done, count, pieces);
    for (Piece& piece : pieces) {
      adler = adler32_combine(adler, piece.adler, piece.length);
      if (!writeIdat(png, piece.bytes.data(), piece.bytes.size())) return false;
      piece = Piece{};
    }
  }
  std::vector<unsigned char> trailer = zlibTrailer(adler);
  return writeIdat(png, trailer.data(), trailer.size());
}

}  // namespace

bool savePng(std::FILE* file, BITMAP* chart) { return savePng(file, chart, PngBands{}); }

bool savePng(std::FILE* file, BITMAP* chart, const PngBands& layout) {
  if (bitmap_color_depth(chart) != 16) return false;
  ChartRows rows(chart, ChartRows::Order::kRedFirst);
  PngError error;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, keepErrorAndJumpBack, keepWarning);
  if (!png) throw std::bad_alloc();
  png_infop info = png_create_info_struct(png);
  bool written = false;
  try {
    if (!info) throw std::bad_alloc();
    png_init_io(png, file);
    written = writeHeader(png, info, rows) && writeImageData(png, rows, layout) && writeEnd(png);
  } catch (...) {
    png_destroy_write_struct(&png, &info);
    throw;
  }
  int writeError = errno;
  png_destroy_write_struct(&png, &info);
  errno = writeError;
  // A write that failed has its reason in errno; libpng's own checks only in its text.
  if (!written && !std::ferror(file) && error.text[0]) {
    throw OutputFile::WriteError(std::string("libpng: ") + error.text + (error.warnings[0] ? ": " : "") +
                                 error.warnings);
  }
  return written && std::fflush(file) == 0 && std::ferror(file) == 0;
}
