// Ending a run whose X display goes away while the window is open (the
// server killed, the remote session ended). Xlib then calls its I/O error
// handler on whichever thread met the dead connection: the viewer's, showing
// a frame, or Allegro's input thread. That handler must not return: Xlib
// would keep the display locked for that thread, and the next X call of the
// other one would wait for ever. So the run is ended by exactly one thread:
// it writes the files as Escape does (unless the viewer has written them
// already), says why on standard error and ends the process with status 1 or
// more, without Allegro's shutdown, which would wait on the dead connection.
//
// The viewer's thread makes its X calls through guarded(), which holds a gate
// while it calls. A handler on another thread that finds the gate free parks
// its thread and leaves the ending to the viewer's thread, which sees the
// loss before its next X call; one that finds the gate taken knows that the
// viewer's thread is stuck in an X call behind it, and ends the run itself.
#pragma once

#include <functional>

class DisplayLoss {
 public:
  // Watches the display of the window that the calling thread, the
  // viewer's, has just opened. writeFiles writes the outputs as Escape does
  // and returns the exit status; it is called once the files are ready.
  static void watch(std::function<int()> writeFiles);
  // The window is shut down: its display is watched no more.
  static void stopWatching();

  // The simulation is done: from now on a loss writes the files.
  static void filesReady();
  // The viewer is going away without having written the files (a failure):
  // a loss writes none from now on. Waits for the end when another thread is
  // already writing them.
  static void filesGone();
  // True once the watched display is gone.
  static bool lost();
  // What Xlib's I/O error handler does, on whichever thread met the loss:
  // parks that thread or ends the run, as above. Never returns.
  [[noreturn]] static void connectionLost();

  // Runs call, an X call of the viewer's thread, unless the display is gone;
  // then, or when call meets the loss itself, ends the run instead.
  static void guarded(const std::function<void()>& call);

  // Bracket the viewer's own writing of the files (after Escape or a
  // signal). beginClosing never returns when another thread is already
  // ending the run.
  static void beginClosing();
  static void endClosing(int status);

  // Ends the run after the loss, as above; a thread that finds it already
  // being ended waits for the end.
  [[noreturn]] static void end();
};
