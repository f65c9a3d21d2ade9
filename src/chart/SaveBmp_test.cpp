// saveBmp against Allegro's own save_bmp of the chart drawn on white, byte for
// byte: odd widths for the row padding, every 16-bit pixel value for the
// colour conversion, the transparent colour turned white, and a chart large
// enough to take several blocks. A stop signal ends the saving at the next
// block.
#include <csignal>
#include <random>

#include "testing/ImageSupport.h"
#include "chart/PngWriter.h"
#include "base/Signals.h"

namespace {

// What Allegro's save_bmp writes of the chart drawn over white.
std::string allegroBmpOnWhite(BITMAP* chart) {
  BitmapPtr white = createBitmap(chart->w, chart->h);
  clear_to_color(white.get(), makecol(255, 255, 255));
  draw_sprite(white.get(), chart, 0, 0);
  PALETTE palette;
  get_palette(palette);
  if (save_bmp("allegro.bmp", white.get(), palette) != 0) ADD_FAILURE() << "Allegro cannot save allegro.bmp";
  return readFile("allegro.bmp");
}

std::string savedBmp(BITMAP* chart) {
  std::FILE* file = std::fopen("ours.bmp", "wb");
  if (!file) return "";
  bool saved = saveBmp(file, chart);
  std::fclose(file);
  EXPECT_TRUE(saved);
  return readFile("ours.bmp");
}

// Random pixel values, a fifth of them the transparent colour.
void fillRandomly(BITMAP* chart, unsigned seed) {
  std::mt19937 random(seed);
  int magenta = makecol(255, 0, 255);
  for (int y = 0; y < chart->h; ++y) {
    for (int x = 0; x < chart->w; ++x) {
      putpixel(chart, x, y, random() % 5 == 0 ? magenta : static_cast<int>(random() & 0xFFFF));
    }
  }
}

struct SizeCase {
  int width;
  int height;
};

TEST(SaveBmp, SameBytesAsAllegroOnWhiteForEveryRowPadding) {
  ScratchDirectory scratch;
  const SizeCase cases[] = {{1, 1}, {2, 3}, {3, 2}, {4, 5}, {5, 4}, {7, 3}, {13, 9}};
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    BitmapPtr chart = createBitmap(c.width, c.height);
    fillRandomly(chart.get(), static_cast<unsigned>(c.width * 100 + c.height));
    std::string expected = allegroBmpOnWhite(chart.get());
    ASSERT_EQ(expected.size(), 54 + (3 * c.width + 3) / 4 * 4 * c.height);
    EXPECT_EQ(savedBmp(chart.get()), expected);
  }
}

TEST(SaveBmp, EveryPixelValueConvertsAsAllegroDoes) {
  ScratchDirectory scratch;
  BitmapPtr chart = createBitmap(256, 256);
  for (int value = 0; value < (1 << 16); ++value) putpixel(chart.get(), value % 256, value / 256, value);
  std::string expected = allegroBmpOnWhite(chart.get());
  std::string saved = savedBmp(chart.get());
  ASSERT_EQ(saved.size(), expected.size());
  for (std::size_t i = 0; i < saved.size(); ++i) ASSERT_EQ(saved[i], expected[i]) << "byte " << i;
  BmpImage image = readBmp("ours.bmp");
  int magenta = makecol(255, 0, 255);
  EXPECT_EQ(image.at(magenta % 256, magenta / 256), (Rgb{255, 255, 255}));
}

TEST(SaveBmp, ChartOfSeveralBlocks) {
  ScratchDirectory scratch;
  BitmapPtr chart = createBitmap(2001, 700);  // 4.2 MB as a BMP
  fillRandomly(chart.get(), 7);
  std::string expected = allegroBmpOnWhite(chart.get());
  EXPECT_TRUE(savedBmp(chart.get()) == expected) << "the BMP of a 2001 x 700 chart differs from Allegro's";
}

// A file that counts the bytes written to it and raises SIGTERM once the
// first block of pixels has come, after the header.
struct SignallingFile {
  std::size_t written = 0;

  static ssize_t write(void* cookie, const char*, std::size_t bytes) {
    auto* file = static_cast<SignallingFile*>(cookie);
    file->written += bytes;
    if (file->written > 54) std::raise(SIGTERM);
    return static_cast<ssize_t>(bytes);
  }
};

// Saves a black chart of 2001 x 3000 pixels, 18 MB as a BMP in nine blocks,
// into a SignallingFile; exits with 3 when the saving failed before the
// third block, 1 when it went further.
void saveUntilTheSignal() {
  catchStopSignals();
  BitmapPtr chart = createBitmap(2001, 3000);
  clear_to_color(chart.get(), makecol(0, 0, 0));
  SignallingFile counted;
  cookie_io_functions_t functions = {nullptr, SignallingFile::write, nullptr, nullptr};
  std::FILE* file = fopencookie(&counted, "w", functions);
  if (!file) std::_Exit(2);
  bool saved = saveBmp(file, chart.get());
  std::fclose(file);
  const std::size_t kBlock = 2 << 20;
  std::_Exit(!saved && counted.written < 54 + 2 * kBlock ? 3 : 1);
}

// The signal that comes with the first block stops the saving at the next.
TEST(SaveBmp, StopSignalEndsTheSavingAtTheNextBlock) {
  EXPECT_EXIT(saveUntilTheSignal(), testing::ExitedWithCode(3), "");
}

// Both image writers tell a failed write. The PNG's chart is large enough
// that its compressed rows leave the file's buffer before it is closed.
TEST(ImageWriters, FailOnAFileThatCannotBeWritten) {
  struct Case {
    const char* path;
    bool (*save)(std::FILE*, BITMAP*);
    int size;  // pixels a side
  };
  for (const Case& c : {Case{"read-only.bmp", saveBmp, 10}, Case{"read-only.png", savePng, 300}}) {
    SCOPED_TRACE(c.path);
    ScratchDirectory scratch;
    writeFile(c.path, "");
    std::FILE* file = std::fopen(c.path, "rb");
    ASSERT_NE(file, nullptr);
    BitmapPtr chart = createBitmap(c.size, c.size);
    clear_to_color(chart.get(), makecol(0, 0, 0));
    EXPECT_FALSE(c.save(file, chart.get()));
    std::fclose(file);
  }
}

}  // namespace
