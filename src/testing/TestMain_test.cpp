// The tests run without a display: Allegro's bare system driver gives memory
// bitmaps at 16-bit colour, as plenvar has when no window can be opened.
#include <allegro.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (install_allegro(SYSTEM_NONE, &errno, std::atexit) != 0) return 2;
  set_color_depth(16);
  return RUN_ALL_TESTS();
}
