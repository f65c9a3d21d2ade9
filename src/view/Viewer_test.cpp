// The viewer without a window: passes of the key loop with key states set
// directly in Allegro's key array and taps given as the keys pressed since
// the last pass, the initial zoom, the zoom limits, the time-only zoom, the
// window's title, and the frames composed into the buffer.
#include "view/Viewer.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <initializer_list>

#include "testing/PixelSupport.h"
#include "testing/TestSupport.h"

namespace {

// Three task rows and one budget row on a horizon of 100: a chart of
// 1000 x 250 pixels.
const char* kThreeRows =
    "periodic 5 1 255 0 0\n"
    "periodic 10 2 0 160 0\n"
    "pooling_server 8 2 0 0 255\n"
    "aperiodic 3 1 0 0 255\n";

// Two task rows and no budget: a chart of 1000 x 130 pixels.
const char* kTwoRows =
    "periodic 5 1 255 0 0\n"
    "periodic 10 2 0 160 0\n";

using Pass = std::vector<int>;  // the keys held during one pass

// Builds a viewer on a task set, as plenvar does without a display, and runs
// it: with no window, run only simulates and sets the initial zoom. The
// viewer shuts Allegro down when it goes, so the tests' bare system driver is
// started again afterwards.
class ViewerTest : public testing::Test {
 protected:
  void SetUp() override {
    if (const char* display = std::getenv("DISPLAY")) savedDisplay = display;
    unsetenv("DISPLAY");
  }

  void TearDown() override {
    for (int k = 0; k < KEY_MAX; ++k) key[k] = 0;
    if (viewer) {
      viewer.reset();
      install_allegro(SYSTEM_NONE, &errno, std::atexit);
      set_color_depth(16);
    }
    if (!savedDisplay.empty()) setenv("DISPLAY", savedDisplay.c_str(), 1);
  }

  Viewer& start(const char* taskSet) {
    writeFile("view.in", taskSet);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    viewer = std::make_unique<Viewer>("view");
    viewer->run();
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    return *viewer;
  }

  void press(const Pass& held) {
    for (int k : held) key[k] = 1;
    viewer->applyKeys();
    for (int k : held) key[k] = 0;
  }

  int pixel(int x, int y) const { return getpixel(viewer->buffer.get(), x, y); }

  ScratchDirectory scratch;
  std::unique_ptr<Viewer> viewer;
  std::string savedDisplay;
};

struct KeyCase {
  const char* name;
  float zoom;  // the view before the first pass
  int posX;
  int posY;
  std::vector<Pass> passes;
  double zoomAfter;  // the view after the last pass
  int posXAfter;
  int posYAfter;
  bool quitAfter;
};

void PrintTo(const KeyCase& c, std::ostream* out) { *out << c.name; }

class KeyPassTest : public ViewerTest, public testing::WithParamInterface<KeyCase> {};

// Every case runs on the 1000 x 250 chart.
TEST_P(KeyPassTest, MovesAndScalesTheView) {
  const KeyCase& c = GetParam();
  Viewer& view = start(kThreeRows);
  view.zoom = c.zoom;
  view.posX = c.posX;
  view.posY = c.posY;
  for (const Pass& held : c.passes) press(held);
  EXPECT_EQ(static_cast<double>(view.zoom), c.zoomAfter);
  EXPECT_EQ(view.posX, c.posXAfter);
  EXPECT_EQ(view.posY, c.posYAfter);
  EXPECT_EQ(view.quit, c.quitAfter);
}

const int kMax = 1 << 30;  // the farthest the chart's corner may go

INSTANTIATE_TEST_SUITE_P(
    Keys, KeyPassTest,
    testing::Values(
        KeyCase{"NoKey", 1.0f, 50, 50, {{}}, 1.0, 50, 50, false},
        KeyCase{"ShiftAlone", 1.0f, 50, 50, {{KEY_LSHIFT}}, 1.0, 50, 50, false},
        KeyCase{"Right", 1.0f, 50, 50, {{KEY_RIGHT}}, 1.0, 55, 50, false},
        KeyCase{"ShiftRight", 1.0f, 50, 50, {{KEY_LSHIFT, KEY_RIGHT}}, 1.0, 70, 50, false},
        KeyCase{"ShiftUpLeft", 1.0f, 50, 50, {{KEY_LSHIFT, KEY_UP, KEY_LEFT}}, 1.0, 30, 30, false},
        KeyCase{"Down", 1.0f, 50, 50, {{KEY_DOWN}}, 1.0, 50, 55, false},
        KeyCase{"UpAndDown", 1.0f, 50, 50, {{KEY_UP, KEY_DOWN}}, 1.0, 50, 50, false},
        KeyCase{"PageUp", 1.0f, 50, 50, {{KEY_PGUP}}, 1.0199999809265137, 44, 46, false},
        KeyCase{"PageUpThenPageDown", 1.0f, 50, 50, {{KEY_PGUP}, {KEY_PGDN}}, 0.9995999932289124, 52, 52, false},
        KeyCase{"PageDown", 1.0f, 50, 50, {{KEY_PGDN}}, 0.9800000190734863, 57, 55, false},
        KeyCase{"PageUpAndPageDownInOnePass", 1.0f, 50, 50, {{KEY_PGUP, KEY_PGDN}}, 0.9995999932289124, 52, 52,
                false},
        KeyCase{"End", 1.0f, 50, 50, {{KEY_END}}, 1.0, -250, 50, false},
        KeyCase{"EndTruncatesTowardZero", 2.2f, 50, 50, {{KEY_END}}, 2.200000047683716, -1450, 50, false},
        KeyCase{"EndThenHome", 1.0f, 50, 50, {{KEY_END}, {KEY_HOME}}, 1.0, 50, 50, false},
        KeyCase{"HomeKeepsZoom", 1.5f, -250, 77, {{KEY_HOME}}, 1.5, 50, 50, false},
        KeyCase{"HomeAndEndEndWins", 1.0f, 123, 456, {{KEY_HOME, KEY_END}}, 1.0, -250, 50, false},
        KeyCase{"AResetsScaleOnly", 2.5f, 123, -45, {{KEY_A}}, 1.0, 123, -45, false},
        KeyCase{"AActsAfterPageUp", 2.0f, 50, 50, {{KEY_PGUP, KEY_A}}, 1.0, 44, 46, false},
        KeyCase{"EscapeWithArrow", 1.0f, 50, 50, {{KEY_ESC, KEY_RIGHT}}, 1.0, 55, 50, true},
        // The limits: a step that would break one is not taken.
        KeyCase{"PageDownStopsAtOnePixelHigh", 0.004f, 50, 50, {{KEY_PGDN}}, 0.004000000189989805, 50, 50, false},
        KeyCase{"PageDownWhileOnePixelRemains", 0.00409f, 50, 50, {{KEY_PGDN}}, 0.004008200019598007, 57, 55,
                false},
        KeyCase{"PageUpStopsAtMaxWidth", 2070.0f, 50, 50, {{KEY_PGUP}}, 2070.0, 50, 50, false},
        KeyCase{"PageUpBelowMaxWidth", 2050.0f, 50, 50, {{KEY_PGUP}}, 2091.0, 43, 45, false},
        KeyCase{"PageUpStopsAtFarthestCorner", 1.0f, -1060000000, 50, {{KEY_PGUP}}, 1.0, -1060000000, 50, false},
        KeyCase{"LeftStopsAtFarthestCorner", 1.0f, -kMax + 3, 50, {{KEY_LEFT}}, 1.0, -kMax + 3, 50, false},
        KeyCase{"RightUpToFarthestCorner", 1.0f, kMax - 5, 50, {{KEY_RIGHT}}, 1.0, kMax, 50, false}),
    [](const testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

// A key pressed and released between two passes acts once in the next,
// from the keyboard buffer; one both held and pressed acts once too.
struct TapCase {
  const char* name;
  std::vector<int> held;    // during the pass
  std::vector<int> tapped;  // pressed since the last pass
  double zoomAfter;         // the view after the pass, from zoom 1 at (123, 77)
  int posXAfter;
  int posYAfter;
  bool quitAfter;
};

void PrintTo(const TapCase& c, std::ostream* out) { *out << c.name; }

class TapTest : public ViewerTest, public testing::WithParamInterface<TapCase> {};

TEST_P(TapTest, ActsOncePerPass) {
  const TapCase& c = GetParam();
  Viewer& view = start(kThreeRows);
  view.zoom = 1.0f;
  view.posX = 123;
  view.posY = 77;
  Viewer::KeySet tapped;
  for (int k : c.tapped) tapped.set(k);
  for (int k : c.held) key[k] = 1;
  bool acted = view.applyKeys(tapped);
  EXPECT_EQ(acted, !c.held.empty() || !c.tapped.empty());
  EXPECT_EQ(static_cast<double>(view.zoom), c.zoomAfter);
  EXPECT_EQ(view.posX, c.posXAfter);
  EXPECT_EQ(view.posY, c.posYAfter);
  EXPECT_EQ(view.quit, c.quitAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Taps, TapTest,
    testing::Values(TapCase{"Nothing", {}, {}, 1.0, 123, 77, false},
                    TapCase{"Home", {}, {KEY_HOME}, 1.0, 50, 50, false},
                    TapCase{"End", {}, {KEY_END}, 1.0, -250, 50, false},
                    TapCase{"Escape", {}, {KEY_ESC}, 1.0, 123, 77, true},
                    TapCase{"Right", {}, {KEY_RIGHT}, 1.0, 128, 77, false},
                    TapCase{"RightHeldAndPressed", {KEY_RIGHT}, {KEY_RIGHT}, 1.0, 128, 77, false},
                    TapCase{"RightWithShiftHeld", {KEY_LSHIFT}, {KEY_RIGHT}, 1.0, 143, 77, false},
                    TapCase{"PageUp", {}, {KEY_PGUP}, 1.0199999809265137, 118, 73, false},
                    TapCase{"HomeTappedEndHeld", {KEY_END}, {KEY_HOME}, 1.0, -250, 50, false}),
    [](const testing::TestParamInfo<TapCase>& info) { return std::string(info.param.name); });

// A tapped A resets the time-only stretch with the zoom.
TEST_F(ViewerTest, ATappedResetsBothScales) {
  Viewer& view = start(kThreeRows);
  view.zoom = 2.5f;
  view.timeStretch = 3.0;
  Viewer::KeySet tapped;
  tapped.set(KEY_A);
  view.applyKeys(tapped);
  EXPECT_EQ(view.zoom, 1.0f);
  EXPECT_EQ(view.timeStretch, 1.0);
}

// With Ctrl held, Page Up and Page Down scale the time axis alone about the
// window's centre: the zoom, and so the rows' height and the chart's top,
// stay; the stretch grows by 1.02 or shrinks by 0.98 a step.
TEST_F(ViewerTest, CtrlWithPageUpOrDownZoomsTimeOnly) {
  const struct {
    int control;
    std::vector<int> zoomKeys;  // one pass each
    double stretchAfter;
    int posXAfter;
  } cases[] = {
      // (50 - 400) x 1.02 = -357 in double, where the float zoom of a
      // plain Page Up, just under 1.02, gives -356.99...: 43, not 44.
      {KEY_LCONTROL, {KEY_PGUP}, 1.02, 43},
      {KEY_RCONTROL, {KEY_PGUP}, 1.02, 43},
      {KEY_LCONTROL, {KEY_PGDN}, 0.98, 57},
      {KEY_LCONTROL, {KEY_PGUP, KEY_PGUP}, 1.02 * 1.02, 36},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "control " << c.control << ", " << c.zoomKeys.size() << " passes");
    Viewer& view = start(kThreeRows);
    view.zoom = 1.0f;
    view.posX = 50;
    view.posY = 50;
    for (int zoomKey : c.zoomKeys) press({c.control, zoomKey});
    EXPECT_EQ(view.zoom, 1.0f);
    EXPECT_EQ(view.timeStretch, c.stretchAfter);
    EXPECT_EQ(view.posX, c.posXAfter);
    EXPECT_EQ(view.posY, 50);
    TearDown();
  }
}

// A time-only zoom about the pointer keeps the chart column under it in
// place and the rows where they are; its limits are the width's.
struct TimeWheelCase {
  const char* name;
  double stretch;  // the stretch before the turn, at zoom 1 and (50, 50)
  int pointerX;
  int notches;
  double stretchAfter;
  int posXAfter;
};

void PrintTo(const TimeWheelCase& c, std::ostream* out) { *out << c.name; }

class TimeWheelTest : public ViewerTest, public testing::WithParamInterface<TimeWheelCase> {};

TEST_P(TimeWheelTest, ZoomsTimeAboutThePointer) {
  const TimeWheelCase& c = GetParam();
  Viewer& view = start(kThreeRows);
  view.zoom = 1.0f;
  view.posX = 50;
  view.posY = 50;
  view.timeStretch = c.stretch;
  double column = (c.pointerX - 50) / c.stretch;  // the chart column under the pointer
  view.turnWheel(c.pointerX, 300, c.notches, Viewer::Axes::kTime);
  EXPECT_EQ(view.zoom, 1.0f);
  EXPECT_DOUBLE_EQ(view.timeStretch, c.stretchAfter);
  EXPECT_EQ(view.posX, c.posXAfter);
  EXPECT_EQ(view.posY, 50);
  EXPECT_NEAR(view.posX + column * view.timeScale(), c.pointerX, std::abs(c.notches));
}

INSTANTIATE_TEST_SUITE_P(
    TimeWheel, TimeWheelTest,
    testing::Values(TimeWheelCase{"InAtTheCorner", 1.0, 50, 1, 1.02, 50},
                    // Each notch truncates the corner's distance from x 400: -357, -364,
                    // -371, -378, -385.
                    TimeWheelCase{"FiveIn", 1.0, 400, 5, 1.02 * 1.02 * 1.02 * 1.02 * 1.02, 15},
                    // From x 650: -588, -576, -564.
                    TimeWheelCase{"ThreeOut", 2.0, 650, -3, 2.0 * 0.98 * 0.98 * 0.98, 86},
                    // 1000 x 2097 is just under 2^21 pixels wide: the next notch is refused.
                    TimeWheelCase{"InStopsAtMaxWidth", 2097.0, 50, 1, 2097.0, 50},
                    // 1000 x 0.00101 is one pixel and a little: the next notch out is refused.
                    TimeWheelCase{"OutStopsAtOnePixelWide", 0.00101, 50, -1, 0.00101, 50}),
    [](const testing::TestParamInfo<TimeWheelCase>& info) { return std::string(info.param.name); });

// End puts the stretched chart's right edge 50 pixels from the window's.
TEST_F(ViewerTest, EndWithTheTimeStretched) {
  Viewer& view = start(kThreeRows);
  view.zoom = 1.0f;
  view.timeStretch = 2.0;
  press({KEY_END});
  EXPECT_EQ(view.posX, 800 - 2000 - 50);
}

// Stretched twice in time at zoom 1, the darker grid line of chart column 50
// falls at window x 150 and 151, while the axis (chart row 230) stays at
// window row 280.
TEST_F(ViewerTest, ComposesTheChartStretchedInTime) {
  Viewer& view = start(kThreeRows);
  view.zoom = 1.0f;
  view.posX = 50;
  view.posY = 50;
  view.timeStretch = 2.0;
  view.composeFrame();
  BITMAP* frame = view.buffer.get();
  EXPECT_EQ(pixelAt(frame, 149, 70), stored(255, 255, 255));
  EXPECT_EQ(pixelAt(frame, 150, 70), stored(200, 200, 200));
  EXPECT_EQ(pixelAt(frame, 151, 70), stored(200, 200, 200));
  EXPECT_EQ(pixelAt(frame, 152, 70), stored(255, 255, 255));
  EXPECT_EQ(pixelAt(frame, 300, 279), stored(255, 255, 255));
  EXPECT_EQ(pixelAt(frame, 300, 280), black());
}

TEST(WindowTitle, NamesTheTaskSetTheClockAndThePolicy) {
  const struct {
    const char* inputPath;
    bool exact;
    const char* title;
    Policy policy = Policy::kRm;
  } cases[] = {
      {"demo.in", false, "plenvar - demo (edf)", Policy::kEdf},
      {"demo.in", true, "plenvar - demo (dm, exact clock)", Policy::kDm},
      {"demo.in", false, "plenvar - demo"},
      {"demo.in", true, "plenvar - demo (exact clock)"},
      {"sets/sub/x.in", false, "plenvar - x"},
      {"easy.txt", false, "plenvar - easy.txt"},
      {".in", false, "plenvar - .in"},
      {"caf\xc3\xa9\x1b[31m.in", false, "plenvar - caf\\xc3\\xa9\\x1b[31m"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.inputPath);
    EXPECT_EQ(Viewer::windowTitle(c.inputPath, c.exact, c.policy), c.title);
  }
}

// At the first view of the set, the budget row's title "Budget(1.9)" (chart
// pixels 5 to 92 of row 150 at zoom 2.2) is followed by its server's in a
// box: from x 50 + 93 x 2.2 + 6 = 260, centred on the title's line at
// 50 + 159 x 2.2 = 399.8.
TEST_F(ViewerTest, NamesTheServerOfTheBudgetRow) {
  Viewer& view = start(kThreeRows);
  view.composeFrame();
  EXPECT_TRUE(showsText(view.buffer.get(), 262, 395, "of PS(8, 2.0)", black(),
                        [](int, int) { return stored(255, 255, 255); }));
}

// With a mouse, the first frames carry its hint until the user first acts.
TEST_F(ViewerTest, ShowsTheMouseHintUntilTheFirstAction) {
  Viewer& view = start(kThreeRows);
  view.mouseOpen = true;
  int width = text_length(font, ViewOverlay::kMouseHint[1]);
  int textLeft = 800 - 6 - width - 2;
  view.composeFrame();
  EXPECT_TRUE(showsText(view.buffer.get(), textLeft, 56, ViewOverlay::kMouseHint[1], black(),
                        [](int, int) { return stored(255, 255, 255); }));
  view.mouseHint = false;
  view.composeFrame();
  EXPECT_FALSE(showsText(view.buffer.get(), textLeft, 56, ViewOverlay::kMouseHint[1], black(),
                         [](int, int) { return stored(255, 255, 255); }));
}

// The wheel zooms about the pointer: the chart point under it before a step
// is still under it after, up to the truncation of the corner's position
// (less than a window pixel), and the limits of Page Up and Page Down hold.
struct WheelCase {
  const char* name;
  float zoom;  // the view before the turn
  int posX;
  int posY;
  int pointerX;  // where the wheel turns, window pixels
  int pointerY;
  int notches;   // positive: in
  double zoomAfter;
  int posXAfter;
  int posYAfter;
};

void PrintTo(const WheelCase& c, std::ostream* out) { *out << c.name; }

class WheelTest : public ViewerTest, public testing::WithParamInterface<WheelCase> {};

// Every case runs on the 1000 x 250 chart.
TEST_P(WheelTest, ZoomsAboutThePointer) {
  const WheelCase& c = GetParam();
  Viewer& view = start(kThreeRows);
  Viewer& line = view;
  line.zoom = c.zoom;
  line.posX = c.posX;
  line.posY = c.posY;
  // The chart point under the pointer, in chart pixels.
  double chartX = (c.pointerX - c.posX) / static_cast<double>(c.zoom);
  double chartY = (c.pointerY - c.posY) / static_cast<double>(c.zoom);
  view.turnWheel(c.pointerX, c.pointerY, c.notches);
  EXPECT_EQ(static_cast<double>(line.zoom), c.zoomAfter);
  EXPECT_EQ(line.posX, c.posXAfter);
  EXPECT_EQ(line.posY, c.posYAfter);
  if (line.zoom != c.zoom) {
    // Each step truncates the corner toward the pointer by less than a pixel.
    double steps = std::abs(c.notches);
    EXPECT_NEAR(line.posX + chartX * static_cast<double>(line.zoom), c.pointerX, steps);
    EXPECT_NEAR(line.posY + chartY * static_cast<double>(line.zoom), c.pointerY, steps);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Wheel, WheelTest,
    testing::Values(
        // About the window's centre one notch is one Page Up or Page Down.
        WheelCase{"InAtCentreIsPageUp", 1.0f, 50, 50, 400, 300, 1, 1.0199999809265137, 44, 46},
        WheelCase{"OutAtCentreIsPageDown", 1.0f, 50, 50, 400, 300, -1, 0.9800000190734863, 57, 55},
        // At the chart's corner the corner stays put.
        WheelCase{"InAtTheCorner", 1.0f, 50, 50, 50, 50, 1, 1.0199999809265137, 50, 50},
        // (100, 500) is chart point (50, 450) at 1.0; at the float 1.02, just
        // under 1.02, it lies 50.99... and 458.99... pixels from the corner,
        // which truncate to 50 and 458: the corner goes to (50, 42).
        WheelCase{"InNearTheBottomLeft", 1.0f, 50, 50, 100, 500, 1, 1.0199999809265137, 50, 42},
        WheelCase{"ThreeNotchesIn", 2.0f, -300, 80, 700, 200, 3, 2.1224160194396973, -359, 74},
        // The limits: a notch that would break one is not taken.
        WheelCase{"OutStopsAtOnePixelHigh", 0.004f, 50, 50, 10, 590, -1, 0.004000000189989805, 50, 50},
        WheelCase{"InStopsAtMaxWidth", 2070.0f, 50, 50, 10, 590, 1, 2070.0, 50, 50},
        WheelCase{"InStopsAtFarthestCorner", 1.0f, -1060000000, 50, 700, 300, 1, 1.0, -1060000000, 50}),
    [](const testing::TestParamInfo<WheelCase>& info) { return std::string(info.param.name); });

// Dragging moves the corner with the pointer, coordinate by coordinate, while
// it stays within reach.
TEST_F(ViewerTest, DragMovesTheChartWithThePointer) {
  Viewer& view = start(kThreeRows);
  Viewer& line = view;
  view.dragBy(-120, 35);
  EXPECT_EQ(line.posX, -70);
  EXPECT_EQ(line.posY, 85);
  line.posX = kMax - 10;
  view.dragBy(11, -5);
  EXPECT_EQ(line.posX, kMax - 10);
  EXPECT_EQ(line.posY, 80);
}

// Two tasks of period 3 and computation 2 (21 ticks each): the one of lower
// priority gets 10 ticks before its next release and misses. That release is
// tick 31, whose clock, 3.0999992, puts it in chart column 30: the column
// where the chart draws that tick.
const char* kMissing =
    "periodic 3 2 255 0 0\n"
    "periodic 3 2 0 160 0\n";

// The overlay is made from the chart's rows and the schedule record: a miss
// in red on its task's row at the column of its tick, and, with the chart's
// left edge out of view, each row's title as the chart writes it in a box
// at the window's left edge from the row's top.
TEST_F(ViewerTest, DrawsTheOverlayFromTheChartAndTheRecord) {
  Viewer& view = start(kMissing);
  Viewer& line = view;
  line.zoom = 1.0f;
  line.posX = -1;
  line.posY = 50;
  view.composeFrame();
  int red = makecol(230, 0, 0);
  // Column 30 lies at x 29 and is marked two pixels wide, to its left; the
  // second row spans y 100 to 149.
  EXPECT_EQ(pixel(29, 130), red);
  EXPECT_EQ(pixel(28, 130), red);
  EXPECT_NE(pixel(30, 130), red) << "marked at the tick count, 31, not at its column";
  EXPECT_NE(pixel(27, 130), red);
  EXPECT_NE(pixel(29, 80), red) << "the first row missed nothing";
  // The second row's title box: its edge at x 0 from y 100, and the text
  // the chart writes, two pixels inside.
  BitmapPtr title = createBitmap(100, 8);
  clear_to_color(title.get(), makecol(255, 255, 255));
  textout_ex(title.get(), font, "T(3, 2.0)", 0, 0, makecol(0, 0, 0), -1);
  int different = 0;
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 70; ++x) different += pixel(2 + x, 102 + y) != getpixel(title.get(), x, y);
  }
  EXPECT_EQ(different, 0);
  EXPECT_EQ(pixel(0, 105), makecol(160, 160, 160));
  EXPECT_NE(pixel(0, 99), makecol(160, 160, 160));
}

// The classic inversion without a protocol, on the exact clock: H, the first
// row, first waits on S behind L from tick 20 to 80, columns 20 to 79.
const char* kInversion =
    "periodic 20 2 255 0 0 offset=2 deadline=6\n"
    "section 0 1 255 160 160 resource=S\n"
    "periodic 25 4 0 160 0 offset=3\n"
    "periodic 30 5 0 0 255\n"
    "section 1 3 160 160 255 resource=S\n";

// The overlay brackets the record's waits on their task's row, over the
// columns the chart gives their ticks.
TEST_F(ViewerTest, BracketsTheWaitsOfTheRecord) {
  ExactClockScope exact;
  Viewer& view = start(kInversion);
  view.zoom = 1.0f;
  view.posX = -1;
  view.posY = 50;
  view.composeFrame();
  int orange = makecol(230, 120, 0);
  // Columns 20 to 79 lie at x 19 to 78; the first row spans y 50 to 99,
  // so the bracket lies at y 98, its ends reaching up to y 95. H misses its
  // deadline at 8.0, column 80, whose red mark over x 78 and 79 covers the
  // bracket's last pixel.
  for (int x : {19, 50, 77}) EXPECT_EQ(pixel(x, 98), orange) << x;
  EXPECT_EQ(pixel(19, 95), orange);
  EXPECT_NE(pixel(18, 98), orange);
  EXPECT_EQ(pixel(78, 98), makecol(230, 0, 0));
  int elsewhere = 0;
  for (int y = 100; y < 200; ++y) {
    for (int x = 0; x < 200; ++x) elsewhere += pixel(x, y) == orange;
  }
  EXPECT_EQ(elsewhere, 0) << "only the first row waited";
}

TEST(InitialZoom, ShowsTheChart550PixelsHigh) {
  EXPECT_EQ(static_cast<double>(Viewer::initialZoom(1000, 250)), 2.200000047683716);
  EXPECT_EQ(static_cast<double>(Viewer::initialZoom(1000, 130)), 4.230769157409668);
}

TEST(InitialZoom, ShowsAVeryTallChartOnePixelWide) {
  float zoom = Viewer::initialZoom(1000, 600000);
  EXPECT_EQ(static_cast<int>(1000 * static_cast<double>(zoom)), 1);
  EXPECT_LT(1000 * static_cast<double>(std::nextafter(zoom, 0.0f)), 1.0);
}

// 130 x 4.230769157409668 is just short of 550, so the chart is shown 549
// pixels high: chart row r covers the window rows 50 + j for which
// j x 130 / 549 truncates to r, which puts the axis (row 110) at 515 to 518.
TEST_F(ViewerTest, ShowsA130PixelChart549PixelsHigh) {
  Viewer& view = start(kTwoRows);
  EXPECT_EQ(static_cast<double>(view.zoom), 4.230769157409668);
  view.composeFrame();
  int white = makecol(255, 255, 255);
  int black = makecol(0, 0, 0);
  EXPECT_EQ(pixel(300, 514), white);
  for (int y = 515; y <= 518; ++y) EXPECT_EQ(pixel(300, y), black) << "row " << y;
  EXPECT_EQ(pixel(300, 519), white);
}

TEST_F(ViewerTest, StartsWithTheChart550PixelsHighAt50_50) {
  Viewer& view = start(kThreeRows);
  EXPECT_EQ(static_cast<double>(view.zoom), 2.200000047683716);
  view.composeFrame();
  int white = makecol(255, 255, 255);
  int black = makecol(0, 0, 0);
  // The black line at the chart's left edge, from its top down to the axis
  // (row 230, window rows 556 to 558).
  EXPECT_EQ(pixel(49, 300), white);
  EXPECT_EQ(pixel(50, 300), black);
  EXPECT_EQ(pixel(50, 49), white);
  EXPECT_EQ(pixel(50, 50), black);
  EXPECT_EQ(pixel(300, 555), white);
  for (int y = 556; y <= 558; ++y) EXPECT_EQ(pixel(300, y), black) << "row " << y;
  EXPECT_EQ(pixel(300, 559), white);
}

// The chart is drawn masked on white, and no mask colour reaches the frame.
TEST_F(ViewerTest, DrawsTheChartMaskedOnWhite) {
  Viewer& view = start(kThreeRows);
  view.composeFrame();
  int magenta = makecol(255, 0, 255);
  int masked = 0;
  for (int y = 0; y < Viewer::kHeight; ++y) {
    for (int x = 0; x < Viewer::kWidth; ++x) masked += pixel(x, y) == magenta;
  }
  EXPECT_EQ(masked, 0);
  // Chart column 15 between the rows and the axis is background.
  EXPECT_EQ(pixel(50 + 33, 50 + 495), makecol(255, 255, 255));
}

// The help bar, with the texts and colours it must have, covers the top 40
// rows over the chart.
TEST_F(ViewerTest, DrawsTheHelpBarOverTheChart) {
  Viewer& view = start(kThreeRows);
  view.zoom = 1.0f;
  view.posX = 0;
  view.posY = 0;
  view.composeFrame();
  BitmapPtr expected = createBitmap(800, 40);
  int background = makecol(200, 200, 240);
  int black = makecol(0, 0, 0);
  clear_to_color(expected.get(), background);
  textout_ex(expected.get(), font,
             "PageUp: +ZOOM - PageDown: -ZOOM - A: SIZE 1:1 - HOME: To Begin - END: To end - ESC: Exit", 5, 5,
             black, background);
  textout_ex(expected.get(), font, "Direcionals: move - Direcionals + Left Shift: fast move", 5, 15, black,
             background);
  int different = 0;
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 800; ++x) different += pixel(x, y) != getpixel(expected.get(), x, y);
  }
  EXPECT_EQ(different, 0);
  EXPECT_EQ(pixel(0, 60), black);  // the chart's left line goes on below the bar
}

TEST_F(ViewerTest, ChartOffTheWindowLeavesItWhite) {
  Viewer& view = start(kThreeRows);
  view.posX = 900;
  view.composeFrame();
  int white = makecol(255, 255, 255);
  int other = 0;
  for (int y = 40; y < Viewer::kHeight; ++y) {
    for (int x = 0; x < Viewer::kWidth; ++x) other += pixel(x, y) != white;
  }
  EXPECT_EQ(other, 0);
  EXPECT_EQ(pixel(0, 0), makecol(200, 200, 240));
}

// Holding Page Down and then Page Up for a long time keeps the scaled chart
// at least a pixel and at most the limit in size, and every frame on the way
// can be composed.
TEST_F(ViewerTest, HeldZoomKeysStayWithinTheLimits) {
  Viewer& view = start(kThreeRows);
  const BITMAP* chart = view.chart->bitmap.get();
  auto scaled = [&](int size) { return static_cast<int>(size * static_cast<double>(view.zoom)); };
  for (int key : {KEY_PGDN, KEY_PGUP}) {
    for (int pass = 0; pass < 3000; ++pass) {
      press({key});
      ASSERT_GE(std::min(scaled(chart->w), scaled(chart->h)), 1) << "pass " << pass;
      ASSERT_LE(std::max(scaled(chart->w), scaled(chart->h)), Viewer::kMaxScaled) << "pass " << pass;
      ASSERT_LE(std::abs(static_cast<double>(view.posX)), kMax) << "pass " << pass;
      ASSERT_LE(std::abs(static_cast<double>(view.posY)), kMax) << "pass " << pass;
    }
    view.composeFrame();
  }
  EXPECT_GT(scaled(chart->w), Viewer::kMaxScaled / 1.02);
}

}  // namespace
