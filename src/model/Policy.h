// The scheduling policies: rate-monotonic (fixed priorities by period, the
// default), deadline-monotonic (fixed priorities by relative deadline, equal
// deadlines by period) and earliest-deadline-first (the job with the
// earliest absolute deadline runs, equal deadlines in rate-monotonic order).
#pragma once

#include <string>

enum class Policy { kRm, kDm, kEdf };

// "rm", "dm", "edf": the option's values and the JSON's names.
const char* policyName(Policy policy);
// The policy of one of those names; false for any other text.
bool policyOfName(const std::string& name, Policy& policy);
