#pragma once
// What the school accepts in the request of each Pronote function: the sections of the payload,
// the members of the data section (nested objects included) and the tab of the signature. The
// dispatcher refuses a request that misses a member or carries one the function does not take
// before its handler runs, as a strict server does, so that a client that misnames a member
// fails every integration test that sends it.
#include <optional>
#include <string>

#include "common/json.h"
#include "pronote/envelope.h"

namespace kavel::sim {

// What is wrong with the payload of `function` (each problem with its path, for instance
// "data.ListeCahierDeTextes[0].Contenus[0].Descriptif missing"), or nothing when it is well
// formed. A function that the table does not describe is refused too.
std::optional<std::string> requestMemberProblems(const std::string& function, const Json& payload,
                                                 const pronote::EnvelopeKeys& names);

}  // namespace kavel::sim
