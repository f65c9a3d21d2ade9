/*
 * Draws the progress bar on standard error, throttling update() to one drawing per 100 ms, while
 * finish() always draws and then ends the line.
 */
#include "experiment/ExperimentProgress.h"

#include <cstdio>
#include <string>

namespace {
constexpr int kBarWidth = 30;
constexpr std::chrono::milliseconds kRedrawEvery{100};
}  // namespace

ExperimentProgress::ExperimentProgress(long long total, bool shown)
    : total(total), shown(shown), start(std::chrono::steady_clock::now()), lastDrawn(start) {}

void ExperimentProgress::update(long long done) {
  if (!shown || std::chrono::steady_clock::now() - lastDrawn < kRedrawEvery) return;
  draw(done);
}

void ExperimentProgress::finish(long long done) {
  if (!shown) return;
  draw(done);
  std::fputc('\n', stderr);
}

void ExperimentProgress::draw(long long done) {
  lastDrawn = std::chrono::steady_clock::now();
  double seconds = std::chrono::duration<double>(lastDrawn - start).count();
  // Integer share of the 30 columns: 40 of 100 sets fill 12, and with no sets at all the bar is
  // full.
  int filled = total > 0 ? static_cast<int>(kBarWidth * done / total) : kBarWidth;
  std::string bar = std::string(filled, '#') + std::string(kBarWidth - filled, '.');
  // The carriage return makes each drawing overwrite the last.
  std::fprintf(stderr, "\r[%s] %lld/%lld sets, %.0f sets/s ", bar.c_str(), done, total,
               seconds > 0 ? done / seconds : 0.0);
  std::fflush(stderr);
}
