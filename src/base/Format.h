// printf-style formatting into a std::string that is always large enough, so
// that no label, title or message can overflow a fixed buffer; and text from
// outside plenvar made safe to show on a terminal.
#pragma once

#include <string>

std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));

// Text that came from outside (a file name, an argument, an environment
// variable, a word of a task-set file) as a message shows it: every control
// character (a byte below 0x20, DEL, or a C1 control U+0080 to U+009F) and
// every byte that is not part of a UTF-8 character is written as \xNN, so
// that the text can neither move the cursor nor break the line. Other text,
// UTF-8 letters included, is shown as it is; asciiOnly writes every byte
// above 0x7e as \xNN as well.
std::string printable(const std::string& text, bool asciiOnly = false);

// The shortest decimal that reads back as exactly value, written without an
// exponent: "1.5", "0.0000001"; a whole number with all its digits,
// "100000002004087734272" for 1e20f; "inf", "nan" as printf writes them. What std::to_chars gives in fixed form, made with
// printf, which every C library the program is built against rounds
// correctly, where the browser build's C++ library has no to_chars for
// floating point.
std::string shortestFixed(float value);
