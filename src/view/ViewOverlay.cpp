#include "view/ViewOverlay.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "base/Format.h"

namespace {
const int kAxisStrip = 14;     // pixels of the axis strip at the window's bottom
const int kTitleMargin = 2;    // pixels between a title's box and its text
const int kChartTitleAt = 5;   // the chart writes each row's title 5 chart pixels right of and below its corner
const int kServerGap = 6;      // window pixels between the chart's title of a budget row and its server's

// Lines of text in a white box edged in grey, its top left corner at (left, top).
void textBox(BITMAP* frame, int left, int top, const std::vector<std::string>& lines) {
  int width = 0;
  for (const std::string& line : lines) width = std::max(width, text_length(font, line.c_str()));
  int lineHeight = text_height(font);
  int right = left + width + 2 * kTitleMargin;
  int bottom = top + static_cast<int>(lines.size()) * lineHeight + 2 * kTitleMargin - 1;
  rectfill(frame, left, top, right, bottom, makecol(255, 255, 255));
  rect(frame, left, top, right, bottom, makecol(160, 160, 160));
  int black = makecol(0, 0, 0);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    textout_ex(frame, font, lines[i].c_str(), left + kTitleMargin, top + kTitleMargin + static_cast<int>(i) * lineHeight,
               black, -1);
  }
}
}  // namespace

const char* const ViewOverlay::kMouseHint[2] = {"Mouse: wheel = zoom, left drag = move",
                                                 "Ctrl + wheel, Ctrl + PageUp/PageDown: zoom the time only"};

ViewOverlay::ViewOverlay(std::vector<Row> rows, std::vector<Miss> misses, std::vector<Wait> waits, int width,
                         int height, int unitPixels)
    : rows(std::move(rows)),
      misses(std::move(misses)),
      waits(std::move(waits)),
      width(width),
      height(height),
      unitPixels(unitPixels) {
  std::sort(this->misses.begin(), this->misses.end(),
            [](const Miss& a, const Miss& b) { return a.column < b.column; });
}

long long ViewOverlay::axisStep(double pixelsPerUnit, int minSpacing) {
  const int mantissas[] = {1, 2, 5};
  for (long long scale = 1;; scale *= 10) {
    for (int mantissa : mantissas) {
      long long step = mantissa * scale;
      if (step * pixelsPerUnit >= minSpacing || step > (1LL << 40)) return step;
    }
  }
}

void ViewOverlay::draw(BITMAP* frame, int x, int y, double timeScale, double rowScale) const {
  drawWaits(frame, x, y, timeScale, rowScale);
  drawMisses(frame, x, y, timeScale, rowScale);
  drawTitles(frame, x, y, timeScale, rowScale);
  drawAxis(frame, x, y, timeScale, rowScale);
}

void ViewOverlay::drawMouseHint(BITMAP* frame) {
  std::vector<std::string> lines(std::begin(kMouseHint), std::end(kMouseHint));
  int width = 0;
  for (const std::string& line : lines) width = std::max(width, text_length(font, line.c_str()));
  textBox(frame, frame->w - width - 2 * kTitleMargin - 6, kTop + 6, lines);
}

// The chart's own titles are readable while its left edge is in view at
// full size or more; then a budget row only gets its server's title beside
// the chart's. Otherwise each visible row shows its title, and a budget row
// its server's too, in a box at the window's left edge, within the row. Only
// the rows in view are visited: the first by binary search, the last where a
// row starts below the window.
void ViewOverlay::drawTitles(BITMAP* frame, int x, int y, double timeScale, double rowScale) const {
  bool chartTitlesReadable = x >= 0 && timeScale >= 1.0 && rowScale >= 1.0;
  int boxHeight = text_height(font) + 2 * kTitleMargin;
  auto aboveView = [&](const Row& row) { return y + (row.top + row.height) * rowScale <= kTop; };
  for (auto row = std::partition_point(rows.begin(), rows.end(), aboveView); row != rows.end(); ++row) {
    double top = y + row->top * rowScale;
    double bottom = y + (row->top + row->height) * rowScale;
    if (top >= frame->h) break;
    if (chartTitlesReadable) {
      if (!row->server.empty()) drawServer(frame, *row, x, y, timeScale, rowScale);
      continue;
    }
    int boxTop = static_cast<int>(std::max(top, static_cast<double>(kTop)));
    if (boxTop + boxHeight > bottom && bottom - top >= boxHeight) boxTop = static_cast<int>(bottom) - boxHeight;
    textBox(frame, 0, boxTop, {row->server.empty() ? row->title : row->title + " of " + row->server});
  }
}

// "of SERVER" in a box just right of the budget row's title as the chart
// shows it, centred on its line.
void ViewOverlay::drawServer(BITMAP* frame, const Row& row, int x, int y, double timeScale, double rowScale) const {
  int boxHeight = text_height(font) + 2 * kTitleMargin;
  double titleRight = x + (kChartTitleAt + text_length(font, row.title.c_str())) * timeScale;
  double titleMiddle = y + (row.top + kChartTitleAt + text_height(font) / 2.0) * rowScale;
  textBox(frame, static_cast<int>(titleRight) + kServerGap, static_cast<int>(titleMiddle - boxHeight / 2.0),
          {"of " + row.server});
}

// The chart's own numbers are readable while its axis is in view at full
// size or more; otherwise a strip along the window's bottom shows the time
// under it.
void ViewOverlay::drawAxis(BITMAP* frame, int x, int y, double timeScale, double rowScale) const {
  double numbers = y + (height - 15) * rowScale;
  if (timeScale >= 1.0 && rowScale >= 1.0 && numbers >= kTop && numbers + text_height(font) <= frame->h) return;
  double pixelsPerUnit = unitPixels * timeScale;
  int stripTop = frame->h - kAxisStrip;
  int white = makecol(255, 255, 255);
  int black = makecol(0, 0, 0);
  rectfill(frame, 0, stripTop, frame->w - 1, frame->h - 1, white);
  hline(frame, 0, stripTop, frame->w - 1, black);
  long long step = axisStep(pixelsPerUnit, 60);
  double firstUnit = std::max(0.0, -x / pixelsPerUnit);
  double lastUnit = std::min(static_cast<double>(width) / unitPixels, (frame->w - x) / pixelsPerUnit);
  for (long long unit = static_cast<long long>(std::ceil(firstUnit / step)) * step; unit <= lastUnit; unit += step) {
    int column = static_cast<int>(x + unit * pixelsPerUnit);
    vline(frame, column, stripTop, stripTop + 3, black);
    textout_centre_ex(frame, font, format("%lld", unit).c_str(), column, stripTop + 5, black, -1);
  }
}

void ViewOverlay::drawMisses(BITMAP* frame, int x, int y, double timeScale, double rowScale) const {
  long long firstColumn = static_cast<long long>(std::floor(-x / timeScale)) - 1;
  long long lastColumn = static_cast<long long>(std::ceil((frame->w - x) / timeScale)) + 1;
  int red = makecol(230, 0, 0);
  auto first = std::lower_bound(misses.begin(), misses.end(), firstColumn,
                                [](const Miss& miss, long long column) { return miss.column < column; });
  for (auto miss = first; miss != misses.end() && miss->column <= lastColumn; ++miss) {
    const Row& row = rows[miss->row];
    int column = static_cast<int>(x + miss->column * timeScale);
    int top = static_cast<int>(y + row.top * rowScale);
    int bottom = static_cast<int>(y + (row.top + row.height) * rowScale) - 1;
    if (bottom < kTop || top >= frame->h) continue;
    rectfill(frame, column - 1, top, column, bottom, red);
    triangle(frame, column - 5, top, column + 4, top, column, top + 6, red);
  }
}

// A bracket in orange under the chart's line of each wait, from its first
// column to the end of its last: a line along the row's foot with a tick up
// at each end, so that a wait stays in sight, however short, when the chart
// is squeezed and its line is lost. A miss is drawn over it.
void ViewOverlay::drawWaits(BITMAP* frame, int x, int y, double timeScale, double rowScale) const {
  int orange = makecol(230, 120, 0);
  for (const Wait& wait : waits) {
    const Row& row = rows[wait.row];
    double left = x + wait.firstColumn * timeScale;
    double right = x + (wait.lastColumn + 1) * timeScale - 1;
    int foot = static_cast<int>(y + (row.top + row.height) * rowScale) - 2;
    if (right < 0 || left >= frame->w || foot < kTop || foot >= frame->h) continue;
    int first = static_cast<int>(std::max(left, -1.0));
    int last = static_cast<int>(std::max(std::min(right, static_cast<double>(frame->w)), static_cast<double>(first)));
    hline(frame, first, foot, last, orange);
    vline(frame, first, foot - 3, foot, orange);
    vline(frame, last, foot - 3, foot, orange);
  }
}
