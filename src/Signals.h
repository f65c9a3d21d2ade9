// Ctrl+C (SIGINT) and SIGTERM end plenvar cleanly: the handler only records
// the signal, and the long-running loops (the simulation and the viewer's key
// loop) stop at their next step, so no file is left half-written.
#pragma once

#include <exception>

// Replaces the handlers for SIGINT and SIGTERM, including Allegro's own, and
// ignores SIGXFSZ, so that a write past a file size limit fails cleanly.
void catchStopSignals();

// The signal that asked plenvar to stop, or 0 while none has.
int stopSignal();

// Thrown by a phase that sees a stop signal, so that the run unwinds at once
// without writing anything; main turns it into status 128 + the signal.
class Stopped : public std::exception {
 public:
  const char* what() const noexcept override { return "stopped by a signal"; }
};

// Throws Stopped when a stop signal has arrived.
void throwIfStopped();
