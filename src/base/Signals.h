// Ctrl+C (SIGINT), SIGTERM and a hang-up (SIGHUP: the terminal closed) end
// plenvar cleanly in every phase: the handler only records the signal, a call
// that waits for a file is interrupted, and every long phase (reading, the
// analysis, making the rows, the simulation, composing the chart, the
// viewer's key loop, saving block by block) stops at its next step, so no
// file is left half-written.
#pragma once

#include <exception>

// Replaces the handlers for SIGINT, SIGTERM and SIGHUP, including Allegro's
// own, so must run after allegro_init; the handlers do not restart
// interrupted system calls. SIGHUP is left ignored when it was ignored at the
// start (nohup). Ignores SIGXFSZ, so that a write past a file size limit
// fails cleanly.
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
