// One aperiodic request: a one-off piece of work that arrives at a given time,
// needs a given amount of execution and is served by the server task it is
// attached to. The server records when its service started and finished.
#pragma once

#include "model/Clock.h"
#include "model/FileColor.h"

class Request {
 public:
  // A time that has not been recorded yet; any negative value counts as such.
  static constexpr double kNotRecorded = -1.0;

  Request(Time arrival, Time execution, FileColor rgb);
  virtual ~Request() = default;

  // finish - start once both are recorded, else 0.0. Measured from the first
  // tick of service, not from the arrival.
  Time getResponseTime() const;

  Time arrival;               // release time
  Time execution;             // execution demand
  Time accepted = kNotRecorded;  // clock of the tick in which the server accepted it
  Time start = kNotRecorded;     // clock of the first tick of service
  Time finish = kNotRecorded;    // clock of the completing tick plus one tick
  FileColor rgb;              // the colour of its marker, label and service marks, as written in the file
};
