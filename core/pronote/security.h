#pragma once
// Double authentication: the security requests that a SecurityError asks for, and the
// desktop program's way of completing them.
#include <optional>
#include <string>

#include "pronote/login.h"
#include "pronote/session.h"

namespace kavel::pronote {

inline constexpr int kSecuritySourceMaxLength = 30;

// Whether the server already knows this source (device) name. Names longer than 30
// characters fail with SecuritySourceTooLongError before anything is sent.
bool securitySource(SessionHandle& session, const std::string& sourceName);

struct SecurityChoices {
  std::optional<int> mode;
  std::optional<std::string> password;  // secret
  std::optional<std::string> pin;       // secret
  std::optional<std::string> deviceName;
};

// Sends the user's choices; a new reconnection token in the reply replaces
// `jetonConnexionAppliMobile` of handle.context.authentication.
void securitySave(SessionHandle& session, SecurityHandle& handle, const SecurityChoices& choices);

// Device name of this installation: "Kavel " + the first 8 characters of the navigator
// identifier, or of the device UUID when the navigator identifier is empty.
std::string kavelDeviceName(const std::string& navigatorIdentifier, const std::string& deviceUUID);

// Desktop completion of a login stopped by a SecurityError: source check for a new device,
// then the device name and the PIN (when given), then finishLoginManually.
LoginResult completeSecurity(SessionHandle& session, SecurityHandle& handle,
                             const std::string& deviceUUID, bool isNewDevice,
                             const std::optional<std::string>& pin);

}  // namespace kavel::pronote
