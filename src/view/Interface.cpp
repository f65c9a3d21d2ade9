#include "view/Interface.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>

#include "base/Diagnostics.h"
#include "base/Format.h"
#include "base/Signals.h"
#include "report/ReportFiles.h"

namespace {
const auto kPassInterval = std::chrono::microseconds(1000000 / 60);

bool withinReach(double position) { return std::fabs(position) <= Interface::kMaxOffset; }

// Set by Allegro's window thread when the close button is pressed.
std::atomic<bool> closeButtonPressed{false};

void onCloseButton() { closeButtonPressed = true; }

// Allegro's set-up calls may set the locale from the environment (its
// keyboard calls setlocale(LC_ALL, "")), and a decimal comma would then break
// reading the task set and every printed number. Every set-up call goes
// through here, which puts numbers back in the C locale.
int allegroSetUp(const std::function<int()>& call) {
  int result = call();
  std::setlocale(LC_NUMERIC, "C");
  return result;
}

// The overlay's rows are the chart's bands, tasks then budgets, with the
// titles the chart writes; a missed job is marked in its task's row at the
// column the chart gives the tick of the release that found it unfinished.
std::unique_ptr<ViewOverlay> overlayOf(const TimeLine& timeLine, const Chart& chart) {
  std::vector<ViewOverlay::Row> rows;
  for (std::size_t i = 0; i < timeLine.tasks.size(); ++i) {
    const BITMAP* row = chart.taskRows[i].get();
    rows.push_back({row->y_ofs, row->h, timeLine.tasks[i]->title()});
  }
  for (std::size_t b = 0; b < timeLine.budgets.size(); ++b) {
    const BITMAP* row = chart.budgetRows[b].get();
    rows.push_back({row->y_ofs, row->h, timeLine.budgets[b]->title()});
  }
  std::vector<ViewOverlay::Miss> misses;
  const auto& records = timeLine.schedule.tasks;
  for (std::size_t task = 0; task < records.size(); ++task) {
    for (const Schedule::Job& job : records[task].jobs) {
      if (job.outcome == Schedule::Outcome::kMissed) {
        misses.push_back({static_cast<int>(task), Clock::tickIndex(job.deadline)});
      }
    }
  }
  const BITMAP* picture = chart.bitmap.get();
  return std::make_unique<ViewOverlay>(std::move(rows), std::move(misses), picture->w, picture->h,
                                       picture->w / timeLine.timeSize);
}
}  // namespace

Interface::Interface(const std::string& name) : Interface(name + ".in", name, true) {}

Interface::Interface(const std::string& inputPath, const std::string& outputBase, bool tryWindow,
                     const Outputs& outputs)
    : outputs(outputs) {
  openWindow(tryWindow);
  buffer = createBitmap(kWidth, kHeight);
  // Without a window or a picture to write, no chart is made at all.
  TimeLine::Options options;
  bool drawn = windowOpen || outputs.bmp || outputs.png;
  if (drawn) options.checkChart = Chart::checkSize;
  timeLine = std::make_unique<TimeLine>(inputPath, outputBase, options);
  if (drawn) chart = std::make_unique<Chart>(*timeLine);
  menu = std::make_unique<Menu>();
}

Interface::~Interface() {
  chart.reset();
  timeLine.reset();
  menu.reset();
  buffer.reset();
  allegro_exit();
}

// Without a display Allegro cannot start its system driver, and every later
// call would crash; the bare system driver still gives memory bitmaps, which
// is all the simulation and the output files need. A window that cannot be
// opened is a note (-q silences it); one not wanted (-n) is neither tried
// nor mentioned.
void Interface::openWindow(bool tryWindow) {
  bool started = tryWindow && allegroSetUp([] { return allegro_init(); }) == 0;
  if (!started) allegroSetUp([] { return install_allegro(SYSTEM_NONE, &errno, std::atexit); });
  catchStopSignals();
  set_color_depth(16);
  windowOpen = started && allegroSetUp([] { return install_keyboard(); }) == 0 &&
               allegroSetUp([] { return set_gfx_mode(GFX_AUTODETECT_WINDOWED, kWidth, kHeight, 0, 0); }) == 0;
  if (windowOpen) {
    closeButtonPressed = false;
    set_close_button_callback(onCloseButton);
    openMouse();
  }
  if (tryWindow && !windowOpen) {
    warn(namingSet(format("plenvar: cannot open the window (%s); going on without it",
                          allegro_error[0] ? printable(allegro_error).c_str() : "no display")));
  }
}

// A window without a mouse is still driven by the keys alone. The system's
// own arrow is the pointer, so nothing is drawn into the frame for it.
void Interface::openMouse() {
  mouseOpen = allegroSetUp([] { return install_mouse(); }) >= 0;
  if (!mouseOpen) return;
  show_os_cursor(MOUSE_CURSOR_ARROW);
  pointer.wheel = mouse_z;
}

// The chart is composed once, after TimeLine::run: it never changes afterwards,
// so every frame only scales it. The loop makes at most one pass per 1/60 s
// and sleeps in between, so that a held key moves the chart at the same speed
// on every machine and whatever the chart's size, and the waiting window
// costs next to no processor time.
void Interface::run() {
  timeLine->run();
  reportMisses(*timeLine);
  if (chart) {
    chart->drawRecord(*timeLine);
    zoom = initialZoom(chart->bitmap->w, chart->bitmap->h);
    overlay = overlayOf(*timeLine, *chart);
  }
  if (!windowOpen) return;
  draw();
  while (!quit && !stopSignal()) {
    auto passEnd = std::chrono::steady_clock::now() + kPassInterval;
    if (closeButtonPressed) quit = true;
    bool changed = false;
    if (keypressed()) {
      applyKeys();
      changed = true;
    }
    if (mouseOpen && applyMouse()) changed = true;
    if (changed) draw();
    std::this_thread::sleep_until(passEnd);
  }
}

// A chart more than 550 times as high as it is wide would be shown less than
// a pixel wide; it gets the smallest zoom that shows it one pixel wide.
float Interface::initialZoom(int chartWidth, int chartHeight) {
  float zoom = static_cast<float>(550.0 / chartHeight);
  if (chartWidth * static_cast<double>(zoom) >= 1.0) return zoom;
  zoom = static_cast<float>(1.0 / chartWidth);
  while (chartWidth * static_cast<double>(zoom) < 1.0) zoom = std::nextafter(zoom, 2.0f);
  return zoom;
}

void Interface::applyKeys() {
  int step = key[KEY_LSHIFT] ? 20 : 5;
  if (key[KEY_ESC]) quit = true;
  if (key[KEY_UP]) moveBy(posY, -step);
  if (key[KEY_DOWN]) moveBy(posY, step);
  if (key[KEY_LEFT]) moveBy(posX, -step);
  if (key[KEY_RIGHT]) moveBy(posX, step);
  if (key[KEY_PGUP]) zoomAbout(kWidth / 2, kHeight / 2, 1.02);
  if (key[KEY_PGDN]) zoomAbout(kWidth / 2, kHeight / 2, 0.98);
  if (key[KEY_HOME]) {
    posX = 50;
    posY = 50;
  }
  if (key[KEY_END]) {
    posX = static_cast<int>(kWidth - chart->bitmap->w * static_cast<double>(zoom) - 50.0);
    posY = 50;
  }
  if (key[KEY_A]) zoom = 1.0f;
}

void Interface::moveBy(int& coordinate, int distance) {
  if (withinReach(static_cast<double>(coordinate) + distance)) coordinate += distance;
}

void Interface::zoomAbout(int x, int y, double factor) {
  float old = zoom;
  float scaled = static_cast<float>(old * factor);
  double left = std::trunc((posX - x) * static_cast<double>(scaled) / old) + x;
  double top = std::trunc((posY - y) * static_cast<double>(scaled) / old) + y;
  if (!zoomAllowed(scaled, factor) || !withinReach(left) || !withinReach(top)) return;
  zoom = scaled;
  posX = static_cast<int>(left);
  posY = static_cast<int>(top);
}

// One zoom step per notch, as if Page Up or Page Down were held that many
// passes, but about the pointer.
void Interface::turnWheel(int x, int y, int notches) {
  for (int notch = 0; notch < notches; ++notch) zoomAbout(x, y, 1.02);
  for (int notch = 0; notch > notches; --notch) zoomAbout(x, y, 0.98);
}

void Interface::dragBy(int dx, int dy) {
  moveBy(posX, dx);
  moveBy(posY, dy);
}

// Allegro keeps the pointer's position, the wheel's count and the buttons up
// to date; a pass acts on how they changed since the last one.
bool Interface::applyMouse() {
  if (mouse_needs_poll()) poll_mouse();
  Pointer now;
  now.x = mouse_x;
  now.y = mouse_y;
  now.wheel = mouse_z;
  now.held = (mouse_b & 1) != 0;
  bool changed = false;
  if (now.wheel != pointer.wheel) {
    turnWheel(now.x, now.y, now.wheel - pointer.wheel);
    changed = true;
  }
  if (now.held && pointer.held && (now.x != pointer.x || now.y != pointer.y)) {
    dragBy(now.x - pointer.x, now.y - pointer.y);
    changed = true;
  }
  pointer = now;
  return changed;
}

// The scaled size must fit an int, and Allegro's stretching steps through
// every scaled pixel that lies left of or above the window, so a larger chart
// would make frames slow. A step towards the allowed sizes is always taken.
bool Interface::zoomAllowed(float scale, double factor) const {
  const BITMAP* picture = chart->bitmap.get();
  double width = picture->w * static_cast<double>(scale);
  double height = picture->h * static_cast<double>(scale);
  if (factor > 1.0) return width <= kMaxScaled && height <= kMaxScaled;
  return width >= 1.0 && height >= 1.0;
}

void Interface::composeFrame() {
  BITMAP* picture = chart->bitmap.get();
  menu->draw();
  clear_to_color(buffer.get(), makecol(255, 255, 255));
  stretch_sprite(buffer.get(), picture, posX, posY, static_cast<int>(picture->w * static_cast<double>(zoom)),
                 static_cast<int>(picture->h * static_cast<double>(zoom)));
  if (overlay) overlay->draw(buffer.get(), posX, posY, zoom);
  draw_sprite(buffer.get(), menu->bitmap.get(), 0, 0);
}

void Interface::draw() {
  composeFrame();
  blit(buffer.get(), screen, 0, 0, 0, 0, kWidth, kHeight);
}

// A signal that comes while a file is being saved lets that save end with the
// old file whole (see OutputFile) and keeps the next one from starting.
int Interface::close() {
  try {
    bool written = true;
    auto save = [&written](bool wanted, const std::function<bool()>& write) {
      throwIfStopped();
      if (wanted) written = write() && written;
    };
    const std::string& base = timeLine->outputBase;
    save(outputs.bmp, [&] { return chart->writeBmp(base + ".bmp"); });
    save(true, [this] { return saveResponseTimes(*timeLine); });
    save(outputs.json, [this] { return saveScheduleJson(*timeLine); });
    save(outputs.png, [&] { return chart->writePng(base + ".png"); });
    save(outputs.html, [this] { return saveHtml(*timeLine); });
    throwIfStopped();
    return written ? 0 : 1;
  } catch (const Stopped&) {
    return 128 + stopSignal();
  }
}
