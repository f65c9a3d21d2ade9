// savePng: the PNG, decoded with libpng, holds every pixel of the BMP that
// saveBmp writes of the same chart, for random charts with the transparent
// colour, for charts beyond libpng's default limits and for a whole
// simulated chart; and what libpng refuses is reported in its words.
#include <algorithm>
#include <random>
#include <utility>

#include "base/OutputFile.h"
#include "chart/PngWriter.h"
#include "testing/ImageSupport.h"

namespace {

void savePngAndBmp(BITMAP* chart, const PngBands& layout = PngBands{}) {
  std::FILE* png = std::fopen("chart.png", "wb");
  std::FILE* bmp = std::fopen("chart.bmp", "wb");
  ASSERT_TRUE(png && bmp);
  EXPECT_TRUE(savePng(png, chart, layout));
  EXPECT_TRUE(saveBmp(bmp, chart));
  std::fclose(png);
  std::fclose(bmp);
}

testing::AssertionResult samePixels(const PngImage& png, const BmpImage& bmp) {
  if (png.width != bmp.width || png.height != bmp.height) {
    return testing::AssertionFailure() << "PNG " << png.width << " x " << png.height << ", BMP " << bmp.width << " x "
                                       << bmp.height;
  }
  for (int y = 0; y < png.height; ++y) {
    for (int x = 0; x < png.width; ++x) {
      if (png.at(x, y) != bmp.at(x, y)) {
        return testing::AssertionFailure() << "at (" << x << ", " << y << ") the PNG has " << png.at(x, y)
                                           << ", the BMP " << bmp.at(x, y);
      }
    }
  }
  return testing::AssertionSuccess();
}

TEST(SavePng, SamePixelsAsTheBmpOfRandomCharts) {
  ScratchDirectory scratch;
  std::mt19937 random(11);
  int magenta = makecol(255, 0, 255);
  for (int width : {1, 3, 256, 1001}) {
    SCOPED_TRACE("width " + std::to_string(width));
    BitmapPtr chart = createBitmap(width, 37);
    for (int y = 0; y < chart->h; ++y) {
      for (int x = 0; x < chart->w; ++x) {
        putpixel(chart.get(), x, y, random() % 4 == 0 ? magenta : static_cast<int>(random() & 0xFFFF));
      }
    }
    savePngAndBmp(chart.get());
    EXPECT_TRUE(samePixels(readPng("chart.png"), readBmp("chart.bmp")));
  }
}

// Rows as a chart has them, drawn at random: most repeat the row above,
// some change a few pixels of it, some are new throughout.
void fillWithChartLikeRows(BITMAP* chart, std::mt19937& random) {
  int magenta = makecol(255, 0, 255);
  for (int y = 0; y < chart->h; ++y) {
    int kind = y == 0 ? 0 : static_cast<int>(random() % 4);
    if (kind > 0) blit(chart, chart, 0, y - 1, 0, y, chart->w, 1);
    if (kind == 1) {
      for (int i = 0; i < 3; ++i) putpixel(chart, static_cast<int>(random() % chart->w), y, static_cast<int>(random() & 0xFFFF));
    }
    if (kind == 0) {
      for (int x = 0; x < chart->w; ++x) putpixel(chart, x, y, random() % 4 == 0 ? magenta : static_cast<int>(random() & 0xFFFF));
    }
  }
}

// The rows are compressed in bands on several processors, a round of bands
// at a time; however they are split, the pixels are the same. A row of 5500
// pixels is long enough to be compressed on its own, a repeated one reusing
// one compressed row; rows of 300 pixels are compressed together.
TEST(SavePng, SamePixelsAsTheBmpHoweverTheRowsAreSplit) {
  ScratchDirectory scratch;
  std::mt19937 random(5);
  struct Case {
    const char* what;
    PngBands layout;
  };
  const Case cases[] = {
      {"the default bands", PngBands{}},
      {"a row a band, a band a round", PngBands{1, 1}},
      {"three long rows a band, four bands a round", PngBands{3 * 16501, 4}},
  };
  for (int width : {5500, 300}) {
    BitmapPtr chart = createBitmap(width, 160);
    fillWithChartLikeRows(chart.get(), random);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + ", width " + std::to_string(width));
      savePngAndBmp(chart.get(), c.layout);
      EXPECT_TRUE(samePixels(readPng("chart.png"), readBmp("chart.bmp")));
    }
  }
}

TEST(SavePng, SamePixelsAsTheBmpOfASimulatedChart) {
  ScratchDirectory scratch;
  std::unique_ptr<LoadedSet> loaded = loadTaskSet("chart",
                                                   "pooling_server 5 1 255 0 255\n"
                                                   "aperiodic 2 1 0 0 255\n"
                                                   "periodic 10 4 0 160 0\n");
  std::unique_ptr<Chart> drawn = simulateAndDraw(*loaded);
  savePngAndBmp(drawn->bitmap.get());
  PngImage png = readPng("chart.png");
  EXPECT_TRUE(samePixels(png, readBmp("chart.bmp")));
  EXPECT_LT(readFile("chart.png").size(), readFile("chart.bmp").size() / 50) << "the PNG is hardly compressed";
}

// libpng's default limits stop at a million pixels a side; a chart may be
// larger. One pixel on the other side keeps the test small.
TEST(SavePng, ChartsBeyondAMillionPixelsASide) {
  ScratchDirectory scratch;
  const int colours[] = {makecol(255, 0, 255), makecol(0, 160, 0), makecol(200, 200, 200)};
  for (auto [width, height] : {std::pair{1'000'001, 1}, std::pair{1, 1'000'001}}) {
    SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
    BitmapPtr chart = createBitmap(width, height);
    for (int i = 0; i < std::max(width, height); ++i) {
      putpixel(chart.get(), width == 1 ? 0 : i, width == 1 ? i : 0, colours[i / 7 % 3]);
    }
    savePngAndBmp(chart.get());
    EXPECT_TRUE(samePixels(readPng("chart.png"), readBmp("chart.bmp")));
  }
}

// What libpng itself refuses is told in its own words, not as a failed write.
TEST(SavePng, LibpngRefusalGivesItsReason) {
  ScratchDirectory scratch;
  BitmapPtr chart = createBitmap(0, 5);
  std::FILE* file = std::fopen("empty.png", "wb");
  ASSERT_NE(file, nullptr);
  try {
    savePng(file, chart.get());
    ADD_FAILURE() << "a chart without a column was written";
  } catch (const OutputFile::WriteError& error) {
    EXPECT_STREQ(error.what(), "libpng: Invalid IHDR data: Image width is zero in IHDR");
  }
  std::fclose(file);
}

}  // namespace
