/*
 * Carries out the security steps that interrupted a login, then finishes that login.
 * completeSecurity runs the sequence: a source check for a new device, the user's choices, then
 * finishLoginManually on the replies saved in the handle. securitySave can write a reconnection
 * token into those replies, so it must run before the finish, which reads the token from there.
 */
#include "pronote/security.h"

#include "common/diagnostics.h"
#include "pronote/crypto.h"
#include "pronote/errors.h"
#include "pronote/json_read.h"
#include "pronote/utf8.h"

namespace kavel::pronote {
namespace {

Json securityRequest(SessionHandle& s, Json data) {
  Json payload = Json::object();
  payload[envelopeKeys(s).data] = std::move(data);
  return replyData(s, request(s, "SecurisationCompteDoubleAuth", payload));
}

// First `n` characters (code points) of a UTF-8 text.
std::string firstCharacters(const std::string& text, std::size_t n) {
  auto cps = utf8::decode(text);
  // Text that is not valid UTF-8 is cut by bytes instead of characters.
  if (!cps) return text.substr(0, n);
  if (cps->size() > n) cps->resize(n);
  return utf8::encode(*cps);
}

}  // namespace

bool securitySource(SessionHandle& s, const std::string& sourceName) {
  // Length is counted in UTF-16 units, so a character outside the basic plane counts as two.
  // Exactly 30 units pass.
  if (utf8::utf16Length(sourceName) > static_cast<std::size_t>(kSecuritySourceMaxLength))
    throw errors::securitySourceTooLong(kSecuritySourceMaxLength);
  Json data = Json::object();
  data["action"] = DoubleAuthServerAction::csch_LibellesSourceConnexionDejaConnus;
  data["libelle"] = sourceName;
  return jr::flag(jr::find(securityRequest(s, std::move(data)), "dejaConnu"));
}

void securitySave(SessionHandle& s, SecurityHandle& handle, const SecurityChoices& choices) {
  if (!s.information) throw Error("SessionStateError", "The Pronote session is not started");
  // After a SecurityError this is the new key, which runPipeline stored before throwing.
  const std::string& key = s.information->aesKey;
  const std::string& iv = s.information->aesIV;
  Json data = Json::object();
  data["action"] = DoubleAuthServerAction::csch_EnregistrerChoixUtilisateur;
  if (choices.mode) data["mode"] = *choices.mode;
  if (choices.password) data["nouveauMDP"] = aesEncrypt(*choices.password, key, iv);
  if (choices.pin) data["codePin"] = aesEncrypt(*choices.pin, key, iv);
  if (choices.deviceName) {
    data["avecIdentification"] = true;
    data["strIdentification"] = *choices.deviceName;
  }
  const Json reply = securityRequest(s, std::move(data));
  if (const Json* token = jr::find(reply, "jetonConnexionAppliMobile")) {
    // Assigning by member name throws in the JSON library when the value is, say, a string or an
    // array, hence the reset to an object.
    if (!handle.context.authentication.is_object()) handle.context.authentication = Json::object();
    handle.context.authentication["jetonConnexionAppliMobile"] = *token;
  }
}

std::string kavelDeviceName(const std::string& navigatorIdentifier, const std::string& deviceUUID) {
  const std::string& source = navigatorIdentifier.empty() ? deviceUUID : navigatorIdentifier;
  return "Kavel " + firstCharacters(source, 8);
}

LoginResult completeSecurity(SessionHandle& s, SecurityHandle& handle,
                             const std::string& deviceUUID, bool isNewDevice,
                             const std::optional<std::string>& pin) {
  diag(std::string("[nativeAuth] completeSecurity — ") +
       (pin ? "entering PIN" : "soft security (no PIN)"));
  // The answer is ignored: a source already known does not change the steps that follow.
  if (isNewDevice) securitySource(s, "Kavel");
  SecurityChoices choices;
  choices.pin = pin;
  // A device name is sent with or without a PIN, so securitySave always adds the identification
  // members here.
  choices.deviceName =
      kavelDeviceName(s.instance ? s.instance->navigatorIdentifier : std::string(), deviceUUID);
  securitySave(s, handle, choices);
  return finishLoginManually(s, handle.context.authentication, handle.context.identity,
                             handle.context.initialUsername);
}

}  // namespace kavel::pronote
