// A colour as the task-set file gives it: red, green and blue components,
// kept beside the 16-bit Allegro colour so that reports can name the colour
// the user wrote.
#pragma once

struct FileColor {
  int red = 0;    // 0 to 255 in a well-formed file
  int green = 0;
  int blue = 0;
};
