#pragma once
// Native commands of the session manager (login, double authentication, registry).
#include "bridge/command_table.h"
#include "session/native_auth.h"

namespace kavel::session {

void registerSessionCommands(CommandTable& table, SessionManager& manager);

// Transport of one new session: a fresh cookie jar over a connection kept for the session.
http::Fetcher makeSessionFetcher();

}  // namespace kavel::session
