#pragma once
// The commands of kavel-cli: each maps to one native command of the core (the same table the
// desktop page calls) or, for `login`, to the login outcome itself.
#include <string>

#include "options.h"
#include "session/native_auth.h"

namespace kavel::cli {

// Checks the command name and its options before anything is sent (UsageError otherwise).
void validateCommand(const Options& options);
// Runs the command on the signed-in session; returns the JSON text to print.
std::string runCommand(const Options& options, const session::LoginOutcome& outcome,
                       session::SessionManager& manager);

// The login outcome as printed: the reconnection token is a secret, so only its presence and
// length are shown.
Json printableOutcome(const session::LoginOutcome& outcome);

}  // namespace kavel::cli
