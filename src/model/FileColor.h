// A colour as the task-set file gives it: red, green and blue components.
// The model keeps only these; the chart turns them into pixels of its own
// format when it draws, and the reports name the colour the user wrote.
#pragma once

struct FileColor {
  int red = 0;    // 0 to 255 in a well-formed file
  int green = 0;
  int blue = 0;
};

// Whether the chart, 16 bits a pixel (5 of red, 6 of green, 5 of blue), stores
// this colour as its transparent colour, magenta, so that it would leave no
// mark: every colour from 248 0 248 to 255 3 255. Bits beyond 255 run into
// the other components' places, as they do in the chart.
inline bool storedAsTransparent(FileColor rgb) {
  int pixel = (rgb.red >> 3 << 11) | (rgb.green >> 2 << 5) | (rgb.blue >> 3);
  return (pixel >> 11 & 0x1f) == 0x1f && (pixel >> 5 & 0x3f) == 0 && (pixel & 0x1f) == 0x1f;
}
