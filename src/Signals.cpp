#include "Signals.h"

#include <csignal>

namespace {
volatile std::sig_atomic_t received = 0;

void record(int signal) { received = signal; }
}  // namespace

void catchStopSignals() {
  std::signal(SIGINT, record);
  std::signal(SIGTERM, record);
}

int stopSignal() { return received; }
