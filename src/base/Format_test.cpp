// Text from outside shown in messages: control characters and bytes that
// are not UTF-8 escaped, everything else, UTF-8 letters included, kept byte
// for byte, so that ordinary names read as they always have.
#include "base/Format.h"

#include <gtest/gtest.h>

namespace {

struct PrintableCase {
  const char* what;
  std::string text;
  std::string shown;
};

TEST(Printable, ControlCharactersAndStrayBytesAreEscaped) {
  const PrintableCase cases[] = {
      {"a plain name", "tests/cases/demo.in", "tests/cases/demo.in"},
      {"spaces, quotes and a backslash", "my set's \\ copy.in", "my set's \\ copy.in"},
      {"UTF-8 letters of two, three and four bytes", "t\xc3\xa2" "ches-\xe2\x82\xac-\xf0\x9f\x98\x80.in",
       "t\xc3\xa2" "ches-\xe2\x82\xac-\xf0\x9f\x98\x80.in"},
      {"a no-break space, the first character after the C1 controls", "a\xc2\xa0" "b", "a\xc2\xa0" "b"},
      {"an escape sequence", "\x1b[31mred", "\\x1b[31mred"},
      {"a newline, a tab and a carriage return", "a\nb\tc\r", "a\\x0ab\\x09c\\x0d"},
      {"DEL", "a\x7f", "a\\x7f"},
      {"a C1 control written in UTF-8 (CSI)", "a\xc2\x9b" "2J", "a\\xc2\\x9b2J"},
      {"a lone C1 byte", "a\x9b" "2J", "a\\x9b2J"},
      {"a sequence cut by the end", "a\xc3", "a\\xc3"},
      {"a sequence cut by ASCII", "\xe2\x82" "x", "\\xe2\\x82x"},
      {"an overlong slash", "\xc0\xaf", "\\xc0\\xaf"},
      {"an overlong three-byte form", "\xe0\x80\xaf", "\\xe0\\x80\\xaf"},
      {"a surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
      {"beyond U+10FFFF", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
      {"a Latin-1 name", "caf\xe9.in", "caf\\xe9.in"},
  };
  for (const PrintableCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(printable(c.text), c.shown);
  }
}

TEST(Printable, AsciiOnlyEscapesEveryByteAboveTilde) {
  EXPECT_EQ(printable("t\xc3\xa2" "ches \x1b~", true), "t\\xc3\\xa2ches \\x1b~");
}

}  // namespace
