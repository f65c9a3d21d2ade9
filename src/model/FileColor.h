// A colour as the task-set file gives it: red, green and blue components.
// The model keeps only these; the chart turns them into pixels of its own
// format when it draws, and the reports name the colour the user wrote.
#pragma once

struct FileColor {
  int red = 0;    // 0 to 255 in a well-formed file
  int green = 0;
  int blue = 0;
};
