#include "Signals.h"

#include <csignal>

namespace {
volatile std::sig_atomic_t received = 0;

void record(int signal) { received = signal; }
}  // namespace

void catchStopSignals() {
  std::signal(SIGINT, record);
  std::signal(SIGTERM, record);
  // Past a file size limit a write then fails, and the temporary file is
  // removed, instead of plenvar being killed halfway through a file.
  std::signal(SIGXFSZ, SIG_IGN);
}

int stopSignal() { return received; }

void throwIfStopped() {
  if (received) throw Stopped();
}
