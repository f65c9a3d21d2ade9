/*
 * Converts policies to names and back, both through policyName, so the two never disagree.
 */
#include "model/Policy.h"

const char* policyName(Policy policy) {
  switch (policy) {
    case Policy::kDm: return "dm";
    case Policy::kEdf: return "edf";
    // kRm, and any other value, prints as rm.
    default: return "rm";
  }
}

bool policyOfName(const std::string& name, Policy& policy) {
  for (Policy each : {Policy::kRm, Policy::kDm, Policy::kEdf}) {
    if (name == policyName(each)) {
      policy = each;
      return true;
    }
  }
  return false;
}
