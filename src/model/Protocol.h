// The resource access protocols: how a job that reaches a critical section
// gets its resource. none locks plainly (a job waits while another holds
// it, at its own priority); pip is priority inheritance; pcp the priority
// ceiling protocol of Sha, Rajkumar and Lehoczky (1990); srp Baker's stack
// resource policy (1991), which under fixed priorities behaves as the
// immediate ceiling protocol and is the one that applies under edf.
#pragma once

#include <string>

#include "model/Policy.h"

enum class Protocol { kNone, kPip, kPcp, kSrp };

// "none", "pip", "pcp", "srp": the option's values and the JSON's names.
const char* protocolName(Protocol protocol);
// The protocol of one of those names; false for any other text.
bool protocolOfName(const std::string& name, Protocol& protocol);
// Whether the protocol can run under the policy: under edf only none and
// srp, as pip and pcp are defined over fixed priorities.
bool protocolAppliesTo(Protocol protocol, Policy policy);
