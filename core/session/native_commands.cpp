/*
 * Fills one command table with the HTTP, session and service commands; the services use the
 * registry that receives the manager's logins.
 */
#include "session/native_commands.h"

#include "http/http_commands.h"
#include "services/service_commands.h"
#include "session/session_commands.h"

namespace kavel::session {

void registerNativeCommands(CommandTable& table, SessionManager& manager, TokenKeeper* tokens) {
  registerHttpCommands(table);
  registerSessionCommands(table, manager, tokens);
  services::registerServiceCommands(table, manager.registry());
}

}  // namespace kavel::session
