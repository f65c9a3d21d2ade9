/*
 * Forwards printf-style text to standard output, printing nothing when the transcript is silent.
 */
#include "base/Transcript.h"

#include <cstdarg>
#include <cstdio>

void Transcript::print(const char* pattern, ...) const {
  if (silent) return;
  va_list arguments;
  // The arguments go straight to vprintf, so the pattern follows printf's rules.
  va_start(arguments, pattern);
  std::vprintf(pattern, arguments);
  va_end(arguments);
}
