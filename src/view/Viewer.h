// The viewer: owns everything that lives during a run. It starts Allegro and
// opens the 800 x 600 window, titled after the task set (or goes on without
// one when there is no display or none is wanted), reads, analyses and
// simulates the task set, then lets the user pan and zoom the finished chart, with the keys
// or the mouse, under an overlay that keeps row titles, time and misses in
// view, until Escape or the window's close button, and finally writes the
// output files. When the display goes away while the window is open, the
// files are written all the same (DisplayLoss). Numbers are read and written
// in the C locale whatever Allegro sets.
#pragma once

#include <bitset>
#include <memory>
#include <string>

#include "chart/Bitmap.h"
#include "chart/Chart.h"
#include "view/HelpBar.h"
#include "view/Outputs.h"
#include "analysis/Analysis.h"
#include "base/Transcript.h"
#include "model/TaskSet.h"
#include "sim/Schedule.h"
#include "sim/Simulator.h"
#include "view/ViewOverlay.h"

class Viewer {
 public:
  static constexpr int kWidth = 800;
  static constexpr int kHeight = 600;

  // How far the keys and the mouse may take the view (README, "Zoom
  // limits"): Page Up, or a wheel notch in, is not taken when it would make
  // the scaled chart wider or higher than kMaxScaled pixels, Page Down, or a
  // notch out, when it would make it narrower or lower than one pixel, and no
  // move, drag or zoom takes the chart's corner farther than kMaxOffset
  // pixels from the window's.
  static constexpr int kMaxScaled = 1 << 21;
  static constexpr int kMaxOffset = 1 << 30;

  // Reads inputPath and writes outputBase.bmp and outputBase.out; opens a
  // window only when tryWindow. Throws std::runtime_error for a task set that
  // cannot be read or simulated. The one-argument form runs name.in with a
  // window when there is a display.
  // outputs: the files that close writes besides the report.
  // policy: how the simulator chooses the job that runs; protocol: how
  // the jobs of a set with critical sections lock their resources.
  Viewer(const std::string& inputPath, const std::string& outputBase, bool tryWindow, const Outputs& outputs = {},
         Policy policy = Policy::kRm, Protocol protocol = Protocol::kNone);
  explicit Viewer(const std::string& name);
  virtual ~Viewer();

  // The keys pressed since the last pass of the loop, by scancode.
  using KeySet = std::bitset<KEY_MAX>;

  // What a zoom scales: the whole chart, or only its time axis (the rows
  // keep their height).
  enum class Axes { kBoth, kTime };

  void run();           // simulates, shows the first frame and runs the key loop; Stopped on a signal
  // One pass of the key loop: each key acts once when it is held now or was
  // pressed since the last pass (pressed: Allegro's keyboard buffer, emptied
  // here), so a tap between two passes counts and a held key acts every pass.
  // True when a key acted.
  bool applyKeys();
  bool applyKeys(const KeySet& pressed);
  void composeFrame();  // composes one frame in buffer
  void draw();          // composes one frame and shows it
  int close();          // writes outputBase.bmp and .out; returns the exit status

  // The zoom that first shows a chart of this size: 550 pixels high, from
  // y = 50 down to the window's bottom edge.
  static float initialZoom(int chartWidth, int chartHeight);

  // The window's title: "plenvar - NAME" after the task set's file name,
  // without its directories and ".in", with the policy when it is not rm and
  // "exact clock" on the exact clock in brackets ("plenvar - demo (edf, exact
  // clock)"); bytes outside printable ASCII are shown as \xNN.
  static std::string windowTitle(const std::string& inputPath, bool exactClock, Policy policy = Policy::kRm);

  // Window pixels per chart pixel along the time axis: the zoom, times the
  // stretch of the time-only zooms.
  double timeScale() const;

  Transcript transcript;                // standard output's account of the run
  std::string outputBase;              // the output files' path without extension
  TaskSet taskSet;                     // the task set as read
  Analysis analysis;                   // both tests' verdicts and working
  std::unique_ptr<Simulator> simulator;  // ready to run; null once it has run
  Schedule record;                     // what the simulation did; filled by run
  std::unique_ptr<Chart> chart;        // its chart; null when neither a window nor a picture needs one
  float zoom = 1.0f;                   // scale at which the chart's rows are shown
  int posX = 50;                       // the chart's top-left corner in the window, pixels
  int posY = 50;
  std::unique_ptr<HelpBar> menu;          // the help bar
  bool quit = false;                   // set by Escape or the close button; ends the key loop
  BitmapPtr buffer;                    // the whole window, composed off screen
  bool windowOpen = false;             // false when plenvar runs without a window
  bool mouseOpen = false;              // the window has a mouse: the wheel zooms and a left drag pans
  Outputs outputs;                     // the files close writes besides the report
  std::unique_ptr<ViewOverlay> overlay;  // titles, time axis and misses over the frame; made by run with the chart
  double timeStretch = 1.0;            // how much wider than zoom the time axis is shown
  bool mouseHint = true;               // the mouse hint shows until the first key or mouse action

  // Scales the view, or its time axis alone, by factor so that the chart
  // point under window pixel (x, y) stays there, up to the truncation of the
  // position; a step that would break a zoom limit is not taken. Page Up and
  // Page Down zoom about the window's centre, the wheel about the pointer;
  // with Ctrl held they zoom the time axis alone.
  void zoomAbout(int x, int y, double factor, Axes axes = Axes::kBoth);
  // The wheel turned by notches (positive: away from the user) over window
  // pixel (x, y): 1.02 per notch in, 0.98 per notch out.
  void turnWheel(int x, int y, int notches, Axes axes = Axes::kBoth);
  // The pointer dragged the chart by (dx, dy) pixels; each coordinate follows
  // while it stays within reach.
  void dragBy(int dx, int dy);

 private:
  // The mouse as the last pass of the loop saw it.
  struct Pointer {
    int x = 0;          // window pixels
    int y = 0;
    bool held = false;  // the left button was down
  };

  void openWindow(const std::string& inputPath, bool tryWindow, Policy policy);
  void openMouse();
  static KeySet takePresses();  // empties Allegro's keyboard buffer
  bool applyMouse();  // one pass of the loop for the mouse; true when the view changed
  void moveBy(int& coordinate, int distance);
  bool zoomAllowed(double width, double height, double factor) const;
  int writeFiles();   // the files close writes, as Escape asks; the exit status

  Pointer pointer;  // the mouse at the last pass; meaningful while mouseOpen
};
