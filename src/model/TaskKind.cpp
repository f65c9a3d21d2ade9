/*
 * Looks kinds up in one table indexed by kind value, so a keyword's index is its kind, and a kind
 * outside the table gets fallback texts instead of a read past its end.
 */
#include "model/TaskKind.h"

#include <iterator>

#include "base/KeptTexts.h"

namespace {

struct KindNames {
  const char* keyword;
  const char* prefix;
};

// Indexed by TaskKind::Value.
const KindNames kKinds[] = {
    {"periodic", "T"},
    {"simple_sporadic_server", "SS"},
    {"deferrable_server", "DS"},
    {kept::kPollingServerKeyword, "PS"},
};

// Guards every lookup by index, so negative or too-large kinds never index kKinds.
bool known(int kind) { return kind >= 0 && kind < static_cast<int>(std::size(kKinds)); }

}  // namespace

int TaskKind::ofKeyword(const std::string& keyword) {
  for (int kind = 0; kind < static_cast<int>(std::size(kKinds)); ++kind) {
    if (keyword == kKinds[kind].keyword) return kind;
  }
  return -1;
}

const char* TaskKind::prefix(int kind) { return known(kind) ? kKinds[kind].prefix : kept::kUnknownKindPrefix; }

const char* TaskKind::jsonName(int kind) { return known(kind) ? kKinds[kind].keyword : "unknown"; }
