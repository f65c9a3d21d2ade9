// Naming the task set in messages: only while one is current, after the
// program's name when the message starts with it, in front otherwise.
#include "base/Diagnostics.h"

#include "testing/TestSupport.h"

namespace {

TEST(NamingSet, PutsTheCurrentSetAfterTheProgramName) {
  const struct {
    const char* set;
    const char* message;
    const char* named;
  } cases[] = {
      {"", "plenvar: out of memory", "plenvar: out of memory"},
      {"", "Cannot create a bitmap of 1 x 1 pixels", "Cannot create a bitmap of 1 x 1 pixels"},
      {"dir/a.in", "plenvar: out of memory", "plenvar: dir/a.in: out of memory"},
      {"a.in", "Cannot create a bitmap of 1 x 1 pixels", "a.in: Cannot create a bitmap of 1 x 1 pixels"},
      {"a.in", "plenvar:no space", "a.in: plenvar:no space"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.set) + " / " + c.message);
    setCurrentSet(c.set);
    EXPECT_EQ(namingSet(c.message), c.named);
  }
  setCurrentSet("");
}

}  // namespace
