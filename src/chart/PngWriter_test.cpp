// savePng: the PNG, decoded with libpng, holds every pixel of the BMP that
// saveBmp writes of the same chart, for random charts with the transparent
// colour and for a whole simulated chart; and a write that fails is reported.
#include <random>

#include "testing/ImageSupport.h"
#include "chart/PngWriter.h"

namespace {

void savePngAndBmp(BITMAP* chart) {
  std::FILE* png = std::fopen("chart.png", "wb");
  std::FILE* bmp = std::fopen("chart.bmp", "wb");
  ASSERT_TRUE(png && bmp);
  EXPECT_TRUE(savePng(png, chart));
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

TEST(SavePng, SamePixelsAsTheBmpOfASimulatedChart) {
  ScratchDirectory scratch;
  std::unique_ptr<TimeLine> timeLine = loadTaskSet("chart",
                                                   "pooling_server 5 1 255 0 255\n"
                                                   "aperiodic 2 1 0 0 255\n"
                                                   "periodic 10 4 0 160 0\n");
  std::unique_ptr<Chart> drawn = simulateAndDraw(*timeLine);
  savePngAndBmp(drawn->bitmap.get());
  PngImage png = readPng("chart.png");
  EXPECT_TRUE(samePixels(png, readBmp("chart.bmp")));
  EXPECT_LT(readFile("chart.png").size(), readFile("chart.bmp").size() / 50) << "the PNG is hardly compressed";
}

}  // namespace
