#include "view/ViewOverlay.h"

#include <algorithm>
#include <cmath>

#include "base/Format.h"

namespace {
const int kAxisStrip = 14;     // pixels of the axis strip at the window's bottom
const int kTitleMargin = 2;    // pixels between a title's box and its text
}  // namespace

ViewOverlay::ViewOverlay(std::vector<Row> rows, std::vector<Miss> misses, int width, int height, int unitPixels)
    : rows(std::move(rows)), misses(std::move(misses)), width(width), height(height), unitPixels(unitPixels) {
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

void ViewOverlay::draw(BITMAP* frame, int x, int y, float zoom) const {
  drawMisses(frame, x, y, zoom);
  drawTitles(frame, x, y, zoom);
  drawAxis(frame, x, y, zoom);
}

// The chart's own titles are readable while its left edge is in view at
// full size or more; otherwise each visible row shows its title in a box at
// the window's left edge, within the row. Only the rows in view are visited:
// the first by binary search, the last where a row starts below the window.
void ViewOverlay::drawTitles(BITMAP* frame, int x, int y, float zoom) const {
  if (x >= 0 && zoom >= 1.0f) return;
  int white = makecol(255, 255, 255);
  int grey = makecol(160, 160, 160);
  int black = makecol(0, 0, 0);
  int boxHeight = text_height(font) + 2 * kTitleMargin;
  auto aboveView = [&](const Row& row) { return y + (row.top + row.height) * static_cast<double>(zoom) <= kTop; };
  for (auto row = std::partition_point(rows.begin(), rows.end(), aboveView); row != rows.end(); ++row) {
    double top = y + row->top * static_cast<double>(zoom);
    double bottom = y + (row->top + row->height) * static_cast<double>(zoom);
    if (top >= frame->h) break;
    int boxTop = static_cast<int>(std::max(top, static_cast<double>(kTop)));
    if (boxTop + boxHeight > bottom && bottom - top >= boxHeight) boxTop = static_cast<int>(bottom) - boxHeight;
    int boxWidth = text_length(font, row->title.c_str()) + 2 * kTitleMargin;
    rectfill(frame, 0, boxTop, boxWidth, boxTop + boxHeight - 1, white);
    rect(frame, 0, boxTop, boxWidth, boxTop + boxHeight - 1, grey);
    textout_ex(frame, font, row->title.c_str(), kTitleMargin, boxTop + kTitleMargin, black, -1);
  }
}

// The chart's own numbers are readable while its axis is in view at full
// size or more; otherwise a strip along the window's bottom shows the time
// under it.
void ViewOverlay::drawAxis(BITMAP* frame, int x, int y, float zoom) const {
  double numbers = y + (height - 15) * static_cast<double>(zoom);
  if (zoom >= 1.0f && numbers >= kTop && numbers + text_height(font) <= frame->h) return;
  double pixelsPerUnit = unitPixels * static_cast<double>(zoom);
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

void ViewOverlay::drawMisses(BITMAP* frame, int x, int y, float zoom) const {
  double scale = zoom;
  long long firstColumn = static_cast<long long>(std::floor(-x / scale)) - 1;
  long long lastColumn = static_cast<long long>(std::ceil((frame->w - x) / scale)) + 1;
  int red = makecol(230, 0, 0);
  auto first = std::lower_bound(misses.begin(), misses.end(), firstColumn,
                                [](const Miss& miss, long long column) { return miss.column < column; });
  for (auto miss = first; miss != misses.end() && miss->column <= lastColumn; ++miss) {
    const Row& row = rows[miss->row];
    int column = static_cast<int>(x + miss->column * scale);
    int top = static_cast<int>(y + row.top * scale);
    int bottom = static_cast<int>(y + (row.top + row.height) * scale) - 1;
    if (bottom < kTop || top >= frame->h) continue;
    rectfill(frame, column - 1, top, column, bottom, red);
    triangle(frame, column - 5, top, column + 4, top, column, top + 6, red);
  }
}
