#include "view/Viewer.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>

#include "model/Clock.h"
#include "base/Diagnostics.h"
#include "view/DisplayLoss.h"
#include "base/Format.h"
#include "base/Signals.h"
#include "input/TaskSetFile.h"
#include "input/TaskSetReader.h"
#include "report/ReportFiles.h"

namespace {
const auto kPassInterval = std::chrono::microseconds(1000000 / 60);

bool withinReach(double position) { return std::fabs(position) <= Viewer::kMaxOffset; }

// Set by Allegro's window thread when the close button is pressed.
std::atomic<bool> closeButtonPressed{false};

void onCloseButton() { closeButtonPressed = true; }

bool controlHeld() { return key[KEY_LCONTROL] || key[KEY_RCONTROL]; }

// Wheel notches as Allegro's input thread meets them, counted apart by
// whether Ctrl was held at that moment: the loop's next pass takes them all,
// each with the modifier it came with, however late the pass looks.
std::atomic<int> wheelNotches{0};
std::atomic<int> timeWheelNotches{0};
int lastWheel = 0;  // mouse_z at the last notch; the input thread's own once the callback runs

void onMouseEvent(int flags) {
  if (!(flags & MOUSE_FLAG_MOVE_Z)) return;
  int wheel = mouse_z;
  (controlHeld() ? timeWheelNotches : wheelNotches) += wheel - lastWheel;
  lastWheel = wheel;
}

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
// titles the chart writes, and each budget with its server's title; a missed
// job is marked in its task's row at the column the chart gives the tick of
// the release that found it unfinished.
std::unique_ptr<ViewOverlay> overlayOf(const TaskSet& set, const Schedule& record, const Chart& chart) {
  std::vector<ViewOverlay::Row> rows;
  for (std::size_t i = 0; i < set.tasks.size(); ++i) {
    const BITMAP* row = chart.taskRows[i].get();
    rows.push_back({row->y_ofs, row->h, set.tasks[i].title(), ""});
  }
  for (int b = 0; b < set.budgetCount; ++b) {
    const BITMAP* row = chart.budgetRows[b].get();
    const TaskDefinition& server = *set.serverOf(b);
    rows.push_back({row->y_ofs, row->h, Chart::budgetOf(server).title(), server.title()});
  }
  std::vector<ViewOverlay::Miss> misses;
  const auto& records = record.tasks;
  for (std::size_t task = 0; task < records.size(); ++task) {
    for (const Schedule::Job& job : records[task].jobs) {
      if (job.outcome == Schedule::Outcome::kMissed) {
        misses.push_back({static_cast<int>(task), Clock::tickIndex(job.deadline)});
      }
    }
  }
  std::vector<ViewOverlay::Wait> waits;
  for (const Schedule::Wait& wait : record.locking.waits) {
    waits.push_back({wait.task, Chart::columnOf(wait.startTick), Chart::columnOf(wait.endTick - 1)});
  }
  const BITMAP* picture = chart.bitmap.get();
  return std::make_unique<ViewOverlay>(std::move(rows), std::move(misses), std::move(waits), picture->w, picture->h,
                                       picture->w / set.horizonUnits);
}
}  // namespace

Viewer::Viewer(const std::string& name) : Viewer(name + ".in", name, true) {}

Viewer::Viewer(const std::string& inputPath, const std::string& outputBase, bool tryWindow,
                     const Outputs& outputs, Policy policy, Protocol protocol)
    : outputBase(outputBase), outputs(outputs) {
  openWindow(inputPath, tryWindow, policy);
  buffer = createBitmap(kWidth, kHeight);
  // Without a window or a picture to write, no chart is made at all.
  bool drawn = windowOpen || outputs.bmp || outputs.png;
  taskSet = TaskSetReader::read(inputPath, transcript, policy);
  taskSet.protocol = protocol;
  if (drawn) Chart::checkSize(taskSet);
  Simulator::checkClockReach(taskSet);
  Simulator::checkRecordSize(taskSet);
  analysis = analyseTaskSet(taskSet, transcript);
  transcript.print("timeSize %d\n", taskSet.horizonUnits);
  simulator = std::make_unique<Simulator>(taskSet, transcript);
  if (drawn) chart = std::make_unique<Chart>(taskSet);
  menu = std::make_unique<HelpBar>();
}

Viewer::~Viewer() {
  DisplayLoss::filesGone();
  chart.reset();
  simulator.reset();
  menu.reset();
  buffer.reset();
  DisplayLoss::guarded([] { allegro_exit(); });
  DisplayLoss::stopWatching();
}

std::string Viewer::windowTitle(const std::string& inputPath, bool exactClock, Policy policy) {
  const std::string extension = ".in";
  std::string name = inputPath.substr(inputPath.find_last_of('/') + 1);
  if (name.size() > extension.size() && name.compare(name.size() - extension.size(), extension.size(), extension) == 0) {
    name.resize(name.size() - extension.size());
  }
  std::vector<std::string> notes;
  if (policy != Policy::kRm) notes.push_back(policyName(policy));
  if (exactClock) notes.push_back("exact clock");
  std::string title = "plenvar - " + TaskSetFile::shown(name);
  for (std::size_t i = 0; i < notes.size(); ++i) title += (i == 0 ? " (" : ", ") + notes[i];
  return notes.empty() ? title : title + ")";
}

double Viewer::timeScale() const { return static_cast<double>(zoom) * timeStretch; }

// Without a display Allegro cannot start its system driver, and every later
// call would crash; the bare system driver still gives memory bitmaps, which
// is all the simulation and the output files need. A window that cannot be
// opened is a note (-q silences it); one not wanted (-n) is neither tried
// nor mentioned. The title is set before the window opens, so that the
// window never shows another.
void Viewer::openWindow(const std::string& inputPath, bool tryWindow, Policy policy) {
  bool started = tryWindow && allegroSetUp([] { return allegro_init(); }) == 0;
  if (!started) allegroSetUp([] { return install_allegro(SYSTEM_NONE, &errno, std::atexit); });
  catchStopSignals();
  set_color_depth(16);
  if (started) set_window_title(windowTitle(inputPath, Clock::isExact(), policy).c_str());
  windowOpen = started && allegroSetUp([] { return install_keyboard(); }) == 0 &&
               allegroSetUp([] { return set_gfx_mode(GFX_AUTODETECT_WINDOWED, kWidth, kHeight, 0, 0); }) == 0;
  if (windowOpen) {
    closeButtonPressed = false;
    set_close_button_callback(onCloseButton);
    openMouse();
    DisplayLoss::watch([this] { return writeFiles(); });
  }
  if (tryWindow && !windowOpen) {
    warn(namingSet(format("plenvar: cannot open the window (%s); going on without it",
                          allegro_error[0] ? printable(allegro_error).c_str() : "no display")));
  }
}

// A window without a mouse is still driven by the keys alone. The system's
// own arrow is the pointer, so nothing is drawn into the frame for it.
void Viewer::openMouse() {
  mouseOpen = allegroSetUp([] { return install_mouse(); }) >= 0;
  if (!mouseOpen) return;
  show_os_cursor(MOUSE_CURSOR_ARROW);
  lastWheel = mouse_z;
  wheelNotches = 0;
  timeWheelNotches = 0;
  mouse_callback = onMouseEvent;
}

// The chart is composed once, after the simulation: it never changes afterwards,
// so every frame only scales it. The loop makes at most one pass per 1/60 s
// and sleeps in between, so that a held key moves the chart at the same speed
// on every machine and whatever the chart's size, and the waiting window
// costs next to no processor time. A frame is drawn again only when a key
// or the mouse changed the view; the first such change takes the mouse hint
// away.
void Viewer::run() {
  simulator->run();
  record = std::move(simulator->schedule);
  simulator.reset();
  reportMisses(taskSet, record);
  if (chart) {
    chart->drawRecord(taskSet, record);
    zoom = initialZoom(chart->bitmap->w, chart->bitmap->h);
    overlay = overlayOf(taskSet, record, *chart);
  }
  if (!windowOpen) return;
  DisplayLoss::filesReady();
  draw();
  while (!quit && !stopSignal()) {
    auto passEnd = std::chrono::steady_clock::now() + kPassInterval;
    if (DisplayLoss::lost()) DisplayLoss::end();
    if (closeButtonPressed) quit = true;
    bool changed = applyKeys();
    if (mouseOpen && applyMouse()) changed = true;
    if (changed) {
      mouseHint = false;
      draw();
    }
    std::this_thread::sleep_until(passEnd);
  }
}

// A chart more than 550 times as high as it is wide would be shown less than
// a pixel wide; it gets the smallest zoom that shows it one pixel wide.
float Viewer::initialZoom(int chartWidth, int chartHeight) {
  float zoom = static_cast<float>(550.0 / chartHeight);
  if (chartWidth * static_cast<double>(zoom) >= 1.0) return zoom;
  zoom = static_cast<float>(1.0 / chartWidth);
  while (chartWidth * static_cast<double>(zoom) < 1.0) zoom = std::nextafter(zoom, 2.0f);
  return zoom;
}

// Allegro's buffer holds every press, with the key's scancode in the high
// byte, however briefly the key was down.
Viewer::KeySet Viewer::takePresses() {
  KeySet pressed;
  while (keypressed()) {
    int scancode = readkey() >> 8;
    if (scancode > 0 && scancode < KEY_MAX) pressed.set(scancode);
  }
  return pressed;
}

bool Viewer::applyKeys() { return applyKeys(takePresses()); }

// Shift and Ctrl count while held, as modifiers of the keys held with them.
bool Viewer::applyKeys(const KeySet& pressed) {
  bool acted = false;
  auto down = [&](int scancode) {
    bool isDown = key[scancode] || pressed[scancode];
    acted = acted || isDown;
    return isDown;
  };
  int step = key[KEY_LSHIFT] ? 20 : 5;
  Axes zoomed = controlHeld() ? Axes::kTime : Axes::kBoth;
  if (down(KEY_ESC)) quit = true;
  if (down(KEY_UP)) moveBy(posY, -step);
  if (down(KEY_DOWN)) moveBy(posY, step);
  if (down(KEY_LEFT)) moveBy(posX, -step);
  if (down(KEY_RIGHT)) moveBy(posX, step);
  if (down(KEY_PGUP)) zoomAbout(kWidth / 2, kHeight / 2, 1.02, zoomed);
  if (down(KEY_PGDN)) zoomAbout(kWidth / 2, kHeight / 2, 0.98, zoomed);
  if (down(KEY_HOME)) {
    posX = 50;
    posY = 50;
  }
  if (down(KEY_END)) {
    posX = static_cast<int>(kWidth - chart->bitmap->w * timeScale() - 50.0);
    posY = 50;
  }
  if (down(KEY_A)) {
    zoom = 1.0f;
    timeStretch = 1.0;
  }
  return acted;
}

void Viewer::moveBy(int& coordinate, int distance) {
  if (withinReach(static_cast<double>(coordinate) + distance)) coordinate += distance;
}

// A time-only zoom scales the stretch and leaves the zoom, and so the rows'
// height and the chart's top, as they are.
void Viewer::zoomAbout(int x, int y, double factor, Axes axes) {
  bool both = axes == Axes::kBoth;
  float scaled = both ? static_cast<float>(zoom * factor) : zoom;
  double stretch = both ? timeStretch : timeStretch * factor;
  double scale = static_cast<double>(scaled) * stretch;
  double left = std::trunc((posX - x) * scale / timeScale()) + x;
  double top = both ? std::trunc((posY - y) * static_cast<double>(scaled) / zoom) + y : posY;
  const BITMAP* picture = chart->bitmap.get();
  if (!zoomAllowed(picture->w * scale, picture->h * static_cast<double>(scaled), factor) || !withinReach(left) ||
      !withinReach(top)) {
    return;
  }
  zoom = scaled;
  timeStretch = stretch;
  posX = static_cast<int>(left);
  posY = static_cast<int>(top);
}

// One zoom step per notch, as if Page Up or Page Down were held that many
// passes, but about the pointer.
void Viewer::turnWheel(int x, int y, int notches, Axes axes) {
  for (int notch = 0; notch < notches; ++notch) zoomAbout(x, y, 1.02, axes);
  for (int notch = 0; notch > notches; --notch) zoomAbout(x, y, 0.98, axes);
}

void Viewer::dragBy(int dx, int dy) {
  moveBy(posX, dx);
  moveBy(posY, dy);
}

// Allegro keeps the pointer's position and the buttons up to date, and the
// callback counts the notches; a pass acts on how they changed since the
// last one.
bool Viewer::applyMouse() {
  if (mouse_needs_poll()) poll_mouse();
  Pointer now;
  now.x = mouse_x;
  now.y = mouse_y;
  now.held = (mouse_b & 1) != 0;
  bool changed = false;
  for (Axes axes : {Axes::kBoth, Axes::kTime}) {
    int notches = (axes == Axes::kBoth ? wheelNotches : timeWheelNotches).exchange(0);
    if (notches == 0) continue;
    turnWheel(now.x, now.y, notches, axes);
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
bool Viewer::zoomAllowed(double width, double height, double factor) const {
  if (factor > 1.0) return width <= kMaxScaled && height <= kMaxScaled;
  return width >= 1.0 && height >= 1.0;
}

void Viewer::composeFrame() {
  BITMAP* picture = chart->bitmap.get();
  menu->draw();
  clear_to_color(buffer.get(), makecol(255, 255, 255));
  stretch_sprite(buffer.get(), picture, posX, posY, static_cast<int>(picture->w * timeScale()),
                 static_cast<int>(picture->h * static_cast<double>(zoom)));
  if (overlay) {
    overlay->draw(buffer.get(), posX, posY, timeScale(), zoom);
    if (mouseOpen && mouseHint) overlay->drawMouseHint(buffer.get());
  }
  draw_sprite(buffer.get(), menu->bitmap.get(), 0, 0);
}

void Viewer::draw() {
  composeFrame();
  DisplayLoss::guarded([this] { blit(buffer.get(), screen, 0, 0, 0, 0, kWidth, kHeight); });
}

int Viewer::close() {
  DisplayLoss::beginClosing();
  int status = writeFiles();
  DisplayLoss::endClosing(status);
  return status;
}

// A signal that comes while a file is being saved lets that save end with the
// old file whole (see OutputFile) and keeps the next one from starting.
int Viewer::writeFiles() {
  try {
    bool written = true;
    auto save = [&written](bool wanted, const std::function<bool()>& write) {
      throwIfStopped();
      if (wanted) written = write() && written;
    };
    const std::string& base = outputBase;
    save(outputs.bmp, [&] { return chart->writeBmp(base + ".bmp"); });
    save(true, [&] { return saveResponseTimes(base, taskSet, analysis, record); });
    save(outputs.json, [&] { return saveScheduleJson(base, taskSet, analysis, record); });
    save(outputs.png, [&] { return chart->writePng(base + ".png"); });
    save(outputs.html, [&] { return saveHtml(base, taskSet, analysis, record); });
    throwIfStopped();
    return written ? 0 : 1;
  } catch (const Stopped&) {
    return 128 + stopSignal();
  }
}
