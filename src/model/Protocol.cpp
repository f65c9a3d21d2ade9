/*
 * Converts protocols to names and back through protocolName alone, and decides which protocols a
 * set under a given policy may use.
 */
#include "model/Protocol.h"

const char* protocolName(Protocol protocol) {
  switch (protocol) {
    case Protocol::kPip: return "pip";
    case Protocol::kPcp: return "pcp";
    case Protocol::kSrp: return "srp";
    default: return "none";
  }
}

bool protocolOfName(const std::string& name, Protocol& protocol) {
  for (Protocol each : {Protocol::kNone, Protocol::kPip, Protocol::kPcp, Protocol::kSrp}) {
    if (name == protocolName(each)) {
      protocol = each;
      return true;
    }
  }
  return false;
}

// Fixed-priority policies take any protocol; edf takes only none or srp.
bool protocolAppliesTo(Protocol protocol, Policy policy) {
  return policy != Policy::kEdf || protocol == Protocol::kNone || protocol == Protocol::kSrp;
}
