#pragma once
// Pronote functions of the simulated school. Each function is a handler registered by name
// with the session stage it needs; the dispatcher opens the request envelope, checks the order
// number, calls the handler and seals what it returns. Modules add their functions with
// register...Functions(registry): the login functions here, the teacher services elsewhere.
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "common/json.h"
#include "pronote/envelope.h"
#include "sim/rsa_key.h"
#include "sim/scenario.h"
#include "sim/session.h"

namespace kavel::sim {

struct ServerKeys {
  RsaPrivateKey pageKey;                    // MR/ER of the start pages
  std::optional<RsaPrivateKey> builtInKey;  // private half of the configured built-in key
};

class CallContext {
 public:
  CallContext(SchoolState& state, SimSession& session, const ServerKeys& keys, std::string function,
              Json payload, bool firstRequest)
      : state(state),
        session(session),
        keys(keys),
        function(std::move(function)),
        payload(std::move(payload)),
        names(pronote::envelopeKeysFor(session.version)),
        firstRequest(firstRequest) {}

  SchoolState& state;
  SimSession& session;
  const ServerKeys& keys;
  const std::string function;
  const Json payload;  // the opened payload object ({} when absent)
  const pronote::EnvelopeKeys names;
  const bool firstRequest;

  // The payload's data member, or an empty object.
  const Json& data() const;
  // A reply object with the data member (named for the session's version).
  Json reply(Json data) const;
};

// Failures raised by handlers.
struct FunctionFailure {
  enum class Kind { Erreur, Signature, Page } kind;
  int code = 0;         // Erreur: G
  std::string message;  // Erreur: Titre; Signature: MessageErreur
  FailKind page = FailKind::None;
};
// {"Erreur": {"G": code, "Titre": titre}} in clear, as Pronote answers malformed calls.
[[noreturn]] void failErreur(int code, std::string titre);
// A sealed reply whose signature member holds Erreur and MessageErreur.
[[noreturn]] void failSignature(std::string message);
// One of the HTML failure pages.
[[noreturn]] void failPage(FailKind kind);

using FunctionHandler = std::function<Json(CallContext&)>;

struct FunctionSpec {
  Stage minStage = Stage::Ready;
  FunctionHandler handler;
};

class FunctionRegistry {
 public:
  void add(const std::string& name, Stage minStage, FunctionHandler handler) {
    functions_[name] = FunctionSpec{minStage, std::move(handler)};
  }
  const FunctionSpec* find(const std::string& name) const {
    auto it = functions_.find(name);
    return it == functions_.end() ? nullptr : &it->second;
  }

 private:
  std::map<std::string, FunctionSpec> functions_;
};

// "FonctionParametres", "Identification", "Authentification", "ParametresUtilisateur",
// "SecurisationCompteDoubleAuth", "Presence", "Navigation".
void registerLoginFunctions(FunctionRegistry& registry);

// Helpers shared by the function modules.
std::string lowerText(std::string_view text);  // ASCII and Latin-1 letters
// Key text of the login challenge: user name + upper-case hex SHA-256(alea + secret).
std::string challengeKeyText(std::string_view username, std::string_view alea,
                             std::string_view secret);
// Characters at even positions (first, third, ...), counted in code points.
std::string evenCharacters(std::string_view utf8);
// Whether `answerHex` is the client's correct answer to the challenge `challengePlain`.
bool checkChallengeAnswer(std::string_view answerHex, std::string_view keyText, std::string_view iv,
                          std::string_view challengePlain);
// `cle`: the new session key as comma-separated decimal bytes, encrypted under the key text.
std::string encodeSessionKey(std::string_view keyBytes, std::string_view keyText,
                             std::string_view iv);

}  // namespace kavel::sim
