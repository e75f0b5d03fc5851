#include "session/native_commands.h"

#include "http/http_commands.h"
#include "services/service_commands.h"
#include "session/session_commands.h"

namespace kavel::session {

void registerNativeCommands(CommandTable& table, SessionManager& manager) {
  registerHttpCommands(table);
  registerSessionCommands(table, manager);
  services::registerServiceCommands(table, manager.registry());
}

}  // namespace kavel::session
