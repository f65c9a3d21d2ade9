/*
 * Response time runs from start to finish, and is 0 while either is still negative, that is unset.
 */
#include "model/Request.h"

Request::Request(Time arrival, Time execution, FileColor rgb)
    : arrival(arrival), execution(execution), rgb(rgb) {}

Time Request::getResponseTime() const {
  if (finish < 0.0 || start < 0.0) return 0.0;
  return finish - start;
}
