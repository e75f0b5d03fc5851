#pragma once
// Authentication flows: the challenge exchange for passwords, reconnection tokens and ENT
// keys, and the final loading of the user's parameters.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "common/json.h"
#include "pronote/session.h"
#include "pronote/types.h"

namespace kavel::pronote {

// --- Double-authentication stop --------------------------------------------------------------
struct PasswordRules {
  Json maxLength;  // as given
  Json minLength;  // as given
  std::vector<int> rules;
};

struct SecurityContext {
  Json authentication;  // data member of the "Authentification" reply
  Json identity;        // data member of the "Identification" reply
  std::string initialUsername;
};

struct SecurityHandle {
  std::vector<int> availableSecurityModes;
  Json defaultSecurityMode;
  PasswordRules passwordRules;
  bool shouldCustomPassword = false;
  bool shouldCustomDoubleAuth = false;
  bool shouldEnterPIN = false;
  bool shouldEnterSource = false;
  SecurityContext context;
};

// Thrown when the server asks for security steps; the session stays authenticated (new key
// in force) so the steps can be completed (security.h) and the login finished. The handle is
// kept out of the error's JSON form: it holds the server's replies.
class SecurityError : public Error {
 public:
  explicit SecurityError(SecurityHandle h);
  SecurityHandle handle;
};

// Builds the handle from the replies at the moment of the stop.
SecurityHandle decodeSecurityHandle(const Json& authentication, const Json& identity,
                                    const std::string& username);

// --- Login flows -------------------------------------------------------------------------------
struct CredentialsOptions {
  std::string url;
  AccountKind kind = AccountKind::TEACHER;
  std::string username;
  std::string password;  // secret
  std::string deviceUUID;
  bool deviceAlreadyRegistered = false;
  std::optional<std::string> navigatorIdentifier;
  bool mobile = true;
};

struct TokenOptions {
  std::string url;
  AccountKind kind = AccountKind::TEACHER;
  std::string username;
  std::string token;  // secret
  std::string deviceUUID;
  std::optional<std::string> navigatorIdentifier;
  bool mobile = true;
};

struct CASOptions {
  std::string url;
  AccountKind kind = AccountKind::TEACHER;
  std::string identifiant;
  std::string deviceUUID;
  bool deviceAlreadyRegistered = false;
  std::optional<std::string> navigatorIdentifier;
};

// Each flow fills a fresh session and returns the login result, or throws: the start-page
// failures, BadCredentialsError, AccessDeniedError, AccountDisabledError, AuthenticateError,
// SecurityError, or any request failure.
LoginResult loginCredentials(SessionHandle& session, const CredentialsOptions& options);
LoginResult loginToken(SessionHandle& session, const TokenOptions& options);
LoginResult loginCAS(SessionHandle& session, const CASOptions& options);
LoginResult loginCASFromHTML(SessionHandle& session, std::string_view html,
                             const std::string& baseURL, const std::string& deviceUUID,
                             const std::optional<std::string>& navigatorIdentifier,
                             bool deviceAlreadyRegistered);

// Last stage of every flow (and of a login resumed after the security steps): loads the
// user's parameters, selects resource 0, re-reads the server parameters when they carried no
// periods, and returns the login result.
LoginResult finishLoginManually(SessionHandle& session, const Json& authentication,
                                const Json& identity, const std::string& username);

// --- Pieces of the challenge exchange (pure) ----------------------------------------------------
// Unicode default lower-casing of UTF-8 text (like JavaScript toLowerCase).
std::string toLowerUnicode(std::string_view utf8);
// User name + 64 upper-case hex digits of SHA-256(alea bytes + secret bytes).
std::string keyText(std::string_view username, std::string_view alea, std::string_view secret);
// The key text of the challenge sent in the Identification reply `identity`, and the user name
// it starts with: the user name lower-cased when modeCompLog is 1 (empty for an ENT sign-in),
// then the digest of alea and the secret, lower-cased when modeCompMdp is 1.
struct ChallengeKey {
  std::string username;
  std::string text;
};
ChallengeKey challengeKey(const Json& identity, std::string_view username, std::string_view secret,
                          bool ent);
// Decrypts the challenge, keeps the characters at even positions, encrypts them back.
// Any failure throws BadCredentialsError.
std::string solveChallenge(std::string_view challengeHex, std::string_view keyText,
                           std::string_view iv);
// The new session key announced by `cle` ("n,n,n..." decimal bytes, encrypted).
std::string decodeSessionKey(std::string_view cleHex, std::string_view keyText,
                             std::string_view iv);
// Throws the failure that an `Acces` value stands for (none for 0, absent, other values).
void checkAcces(const Json& authentication);
// UserParameters from the "ParametresUtilisateur" data member.
UserParameters decodeUserParameters(const Json& data, const SessionHandle& session);

}  // namespace kavel::pronote
