/*
 * Creates the 800 x 40 help strip with its two fixed lines; each draw call clears the whole bitmap
 * to pale blue and then writes both lines over it in black.
 */
#include "view/HelpBar.h"

HelpBar::HelpBar()
    : bitmap(createBitmap(kWidth, kHeight)),
      firstLine("PageUp: +ZOOM - PageDown: -ZOOM - A: SIZE 1:1 - HOME: To Begin - END: To end - ESC: Exit"),
      secondLine("Direcionals: move - Direcionals + Left Shift: fast move") {}

HelpBar::~HelpBar() = default;

void HelpBar::draw() {
  int background = makecol(200, 200, 240);
  int black = makecol(0, 0, 0);
  clear_to_color(bitmap.get(), background);
  // The lines are 10 pixels apart and 5 pixels in from the left edge; passing the background
  // colour fills the space behind each glyph.
  textout_ex(bitmap.get(), font, firstLine, 5, 5, black, background);
  textout_ex(bitmap.get(), font, secondLine, 5, 15, black, background);
}
