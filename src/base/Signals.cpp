#include "base/Signals.h"

#include <signal.h>

namespace {
volatile sig_atomic_t received = 0;

void record(int signal) { received = signal; }

// Without SA_RESTART, a system call that waits (opening a named pipe that no
// one writes, reading a slow file) fails with EINTR when the signal comes, so
// that the phase that made it can see the signal and stop.
void catchWithoutRestart(int signal) {
  struct sigaction action = {};
  action.sa_handler = record;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  sigaction(signal, &action, nullptr);
}

// A hang-up that was ignored when plenvar started (as nohup does) stays
// ignored: the run was meant to outlive the terminal.
void catchHangUp() {
  struct sigaction current = {};
  if (sigaction(SIGHUP, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) return;
  catchWithoutRestart(SIGHUP);
}
}  // namespace

void catchStopSignals() {
  catchWithoutRestart(SIGINT);
  catchWithoutRestart(SIGTERM);
  catchHangUp();
  // Past a file size limit a write then fails, and the temporary file is
  // removed, instead of plenvar being killed halfway through a file.
  signal(SIGXFSZ, SIG_IGN);
}

int stopSignal() { return received; }

void throwIfStopped() {
  if (received) throw Stopped();
}
