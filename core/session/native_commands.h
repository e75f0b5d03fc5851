#pragma once
// Every native command of the core, as the desktop host and kavel-cli expose them:
// raw_fetch, the session manager's commands and the teacher services on the current session.
#include "bridge/command_table.h"
#include "session/native_auth.h"

namespace kavel::session {

void registerNativeCommands(CommandTable& table, SessionManager& manager);

}  // namespace kavel::session
