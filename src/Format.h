// printf-style formatting into a std::string that is always large enough, so
// that no label, title or message can overflow a fixed buffer.
#pragma once

#include <string>

std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));
