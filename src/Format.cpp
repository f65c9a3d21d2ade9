#include "Format.h"

#include <cstdarg>
#include <cstdio>

// Measures on a copy of the arguments, because vsnprintf consumes its va_list, then fills a string
// of that length; a negative length yields an empty string.
std::string format(const char* pattern, ...) {
  va_list arguments;
  va_start(arguments, pattern);
  va_list measuring;
  va_copy(measuring, arguments);
  int length = std::vsnprintf(nullptr, 0, pattern, measuring);
  va_end(measuring);
  std::string text(length > 0 ? length : 0, '\0');
  if (length > 0) std::vsnprintf(&text[0], text.size() + 1, pattern, arguments);
  va_end(arguments);
  return text;
}
