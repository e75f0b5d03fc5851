#pragma once
// The desktop's native login functions: each runs a Pronote login flow for the teacher space
// on a fresh session with its own cookie jar, turns a double-authentication stop into a
// pending record that stays native (the page only receives an opaque identifier and the flags
// it needs), starts the keep-alive and registers the session.
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "common/error.h"
#include "common/json.h"
#include "http/fetch.h"
#include "pronote/login.h"
#include "session/registry.h"

namespace kavel::session {

struct RefreshInfo {
  std::string token;  // secret: stays native (TokenKeeper); the page only learns it exists
  std::string username;
  std::string deviceUUID;
  std::optional<std::string> navigatorIdentifier;
};

struct LoginOutcome {
  pronote::Session session;
  std::string userName;
  std::optional<RefreshInfo> refreshInfo;
  // {"user": {"name", "establishment"}, "refreshInfo": {"hasToken", "username", "deviceUUID",
  // "navigatorIdentifier"}}: never the session, never the token.
  Json toJson() const;
};

// The half-open session of a double-authentication stop, kept until the PIN is entered.
struct PendingSecurity {
  pronote::Session session;
  pronote::SecurityHandle handle;
  std::string deviceUUID;
  bool isNewDevice = false;
};

inline constexpr const char* kNativeSecurityErrorName = "NativeSecurityError";
// NativeSecurityError as the page sees it: name, message, pendingId and the handle's flags.
Error nativeSecurityError(const std::string& pendingId, const PendingSecurity& pending);

class SessionManager {
 public:
  // Builds the transport of one new session (a fresh cookie jar per login).
  using FetcherFactory = std::function<http::Fetcher()>;
  SessionManager(SessionRegistry& registry, FetcherFactory makeFetcher,
                 std::chrono::milliseconds presenceInterval = pronote::kPresenceInterval);
  ~SessionManager();

  LoginOutcome loginCredentials(const std::string& url, const std::string& username,
                                const std::string& password,
                                const std::optional<std::string>& deviceUUID);
  LoginOutcome loginWithCAS(const std::string& url, const std::string& html,
                            const std::string& deviceUUID, bool deviceAlreadyRegistered,
                            const std::optional<std::string>& navigatorIdentifier);
  LoginOutcome loginWithCASTicket(const std::string& url, const std::string& identifiant,
                                  const std::string& deviceUUID, bool deviceAlreadyRegistered,
                                  const std::optional<std::string>& navigatorIdentifier);
  // Completes a pending login; a failure keeps the pending record for another attempt.
  LoginOutcome completeSecurity(const std::string& pendingId,
                                const std::optional<std::string>& pin);
  // Forgets a pending login the user abandoned.
  void abandonSecurity(const std::string& pendingId);
  LoginOutcome reconnectToken(const std::string& url, const std::string& username,
                              const std::string& token, const std::string& deviceUUID,
                              const std::string& profileId);
  // Moves a "__default__" session under `profileId` (SessionRegistry::adoptDefault) and hands
  // over the reconnection token of the sign-in that made it, if any, for the profile.
  std::optional<std::string> adoptDefault(const std::string& profileId);
  // Closes every session (and forgets pending logins).
  void logout();

  SessionRegistry& registry() { return registry_; }

 private:
  pronote::Session newSession();
  // Runs a flow; a SecurityError becomes a NativeSecurityError with a new pending record.
  template <class Flow>
  pronote::LoginResult runFlow(const pronote::Session& session, const std::string& deviceUUID,
                               bool isNewDevice, Flow&& flow);
  // The two ENT flows: their log lines, refresh record and registration.
  template <class Flow>
  LoginOutcome runCASFlow(const char* flowName, const std::string& url,
                          const std::string& deviceUUID, bool deviceAlreadyRegistered,
                          const std::string& navId, Flow&& flow);
  LoginOutcome finish(const pronote::Session& session, const std::string& fallbackName,
                      std::optional<RefreshInfo> refresh,
                      const std::optional<std::string>& profileId);

  SessionRegistry& registry_;
  FetcherFactory makeFetcher_;
  std::chrono::milliseconds presenceInterval_;
  std::mutex pendingMutex_;
  std::map<std::string, PendingSecurity> pending_;
  // Token of the sign-in whose session sits under "__default__" (guarded by pendingMutex_).
  std::optional<std::string> defaultToken_;
};

}  // namespace kavel::session
