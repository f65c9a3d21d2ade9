// Pixel checks for the chart tests. Colours are compared as red, green and
// blue values read back with getr/getg/getb, never as the integers of makecol,
// which depend on the pixel format in force.
#pragma once

#include <allegro.h>
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

struct Rgb {
  int r, g, b;
  bool operator==(const Rgb& other) const { return r == other.r && g == other.g && b == other.b; }
  bool operator!=(const Rgb& other) const { return !(*this == other); }
};

inline std::ostream& operator<<(std::ostream& out, const Rgb& colour) {
  return out << "(" << colour.r << ", " << colour.g << ", " << colour.b << ")";
}

inline Rgb rgbOfPixel(int pixel) { return {getr(pixel), getg(pixel), getb(pixel)}; }

inline Rgb pixelAt(BITMAP* bitmap, int x, int y) { return rgbOfPixel(getpixel(bitmap, x, y)); }

// What a colour becomes once stored in a pixel of the colour depth in force.
inline Rgb stored(int r, int g, int b) { return rgbOfPixel(makecol(r, g, b)); }

inline Rgb magenta() { return stored(255, 0, 255); }
inline Rgb black() { return stored(0, 0, 0); }

// The grid colour of column x from the top of the chart down to the gap above
// the axis: black at x 0, darker every fifth unit, lighter at every other
// unit, the transparent colour between.
inline Rgb gridAt(int x) {
  if (x == 0) return black();
  if (x % 50 == 0) return stored(200, 200, 200);
  if (x % 10 == 0) return stored(240, 240, 240);
  return magenta();
}

// What shows at a pixel where a text's box is: magenta on a bitmap of its
// own, the grid on a row of the chart.
using Backdrop = std::function<Rgb(int x, int y)>;

// The text as the default font draws it, in the colour on a magenta box, with
// its top-left corner at (x, y) of the bitmap; the part that falls outside
// the bitmap is not compared.
inline testing::AssertionResult showsText(BITMAP* bitmap, int x, int y, const std::string& text, Rgb colour,
                                          const Backdrop& backdrop = [](int, int) { return magenta(); }) {
  int width = text_length(font, text.c_str());
  BITMAP* expected = create_bitmap(width, text_height(font));
  if (!expected) return testing::AssertionFailure() << "cannot create the reference of '" << text << "'";
  textout_ex(expected, font, text.c_str(), 0, 0, makecol(colour.r, colour.g, colour.b), makecol(255, 0, 255));
  testing::AssertionResult result = testing::AssertionSuccess();
  for (int j = 0; j < expected->h && result; ++j) {
    for (int i = 0; i < expected->w && result; ++i) {
      int px = x + i;
      int py = y + j;
      if (px < 0 || py < 0 || px >= bitmap->w || py >= bitmap->h) continue;
      Rgb want = pixelAt(expected, i, j);
      if (want == magenta()) want = backdrop(px, py);
      Rgb got = pixelAt(bitmap, px, py);
      if (got != want) {
        result = testing::AssertionFailure() << "text '" << text << "' at (" << x << ", " << y << "): pixel (" << px
                                             << ", " << py << ") is " << got << ", expected " << want;
      }
    }
  }
  destroy_bitmap(expected);
  return result;
}
