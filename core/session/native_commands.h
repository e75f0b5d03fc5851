#pragma once
// Every native command of the core, as the desktop host and kavel-cli expose them:
// raw_fetch, the session manager's commands and the teacher services on the current session.
#include "bridge/command_table.h"
#include "session/native_auth.h"
#include "session/token_keeper.h"

namespace kavel::session {

// `tokens`: where reconnection tokens are kept (the desktop's credential store); without one
// the token commands are not registered (kavel-cli).
void registerNativeCommands(CommandTable& table, SessionManager& manager,
                            TokenKeeper* tokens = nullptr);

}  // namespace kavel::session
