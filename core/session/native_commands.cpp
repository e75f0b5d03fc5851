#include "session/native_commands.h"

#include "http/http_commands.h"
#include "services/pronote_session.h"
#include "services/service_commands.h"
#include "session/session_commands.h"

namespace kavel::session {

void registerNativeCommands(CommandTable& table, SessionManager& manager) {
  registerHttpCommands(table);
  registerSessionCommands(table, manager);
  services::registerServiceCommands(table, [&manager] {
    SessionEntry entry = manager.registry().currentEntry();
    return services::ServiceContext{
        std::make_shared<services::PronoteServiceSession>(entry.session), entry.caches,
        services::wallClockNow};
  });
}

}  // namespace kavel::session
