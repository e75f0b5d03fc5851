/*
 * Signs a teacher in by password, ENT page, CAS ticket or saved token, each on a new session that
 * goes through runFlow and then finish. When a flow stops for double authentication, runFlow parks
 * the session in pending_ under a random id and throws an error carrying that id; completeSecurity
 * later resumes the parked session and joins finish as well. finish starts the keep-alive and
 * hands the session to the registry. pendingMutex_ guards pending_ and defaultToken_, and is
 * released before any login flow or registry call runs.
 */
#include "session/native_auth.h"

#include "common/diagnostics.h"
#include "pronote/crypto.h"
#include "pronote/security.h"

namespace kavel::session {
namespace {

std::string deviceNote(bool known) { return known ? " (known device)" : " (new device)"; }

// The loop removes every trailing slash, so "base//" becomes "base"; a text of slashes alone ends
// up empty.
std::string stripTrailingSlashes(std::string url) {
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url;
}

// The name in the session wins over the one typed at login. Callers without a typed name pass an
// empty fallback, so the result can be empty.
std::string sessionUserName(const pronote::Session& s, const std::string& fallback) {
  if (s && s->user && !s->user->name.empty()) return s->user->name;
  return fallback;
}

}  // namespace

Json LoginOutcome::toJson() const {
  Json j = Json::object();
  j["user"] = Json{{"name", userName}, {"establishment", ""}};
  if (refreshInfo) {
    Json r = Json::object();
    // The ENT and token flows fill refreshInfo even when the login returned no token, so the page
    // must look at this flag and not at the mere presence of refreshInfo.
    r["hasToken"] = !refreshInfo->token.empty();
    r["username"] = refreshInfo->username;
    r["deviceUUID"] = refreshInfo->deviceUUID;
    if (refreshInfo->navigatorIdentifier)
      r["navigatorIdentifier"] = *refreshInfo->navigatorIdentifier;
    j["refreshInfo"] = std::move(r);
  }
  return j;
}

// Copies only the flags out of the handle; the session, the handle and the device identifier
// remain in the pending record.
Error nativeSecurityError(const std::string& pendingId, const PendingSecurity& pending) {
  const auto& h = pending.handle;
  Json extra = Json::object();
  extra["pendingId"] = pendingId;
  extra["shouldEnterPIN"] = h.shouldEnterPIN;
  extra["shouldEnterSource"] = h.shouldEnterSource;
  extra["shouldCustomPassword"] = h.shouldCustomPassword;
  extra["shouldCustomDoubleAuth"] = h.shouldCustomDoubleAuth;
  extra["isNewDevice"] = pending.isNewDevice;
  return Error(kNativeSecurityErrorName, "Pronote demande un PIN de sécurité", std::move(extra));
}

SessionManager::SessionManager(SessionRegistry& registry, FetcherFactory makeFetcher,
                               std::chrono::milliseconds presenceInterval)
    : registry_(registry),
      makeFetcher_(std::move(makeFetcher)),
      presenceInterval_(presenceInterval) {}

// Drops the pending logins only. Registered sessions belong to registry_, which is held by
// reference and must outlive the manager.
SessionManager::~SessionManager() {
  std::lock_guard lock(pendingMutex_);
  pending_.clear();
}

pronote::Session SessionManager::newSession() {
  return pronote::createSessionHandle(makeFetcher_());
}

template <class Flow>
pronote::LoginResult SessionManager::runFlow(const pronote::Session& session,
                                             const std::string& deviceUUID, bool isNewDevice,
                                             Flow&& flow) {
  // Only SecurityError is turned into a pending login; any other failure reaches the caller
  // unchanged, and the new session is then neither parked nor registered.
  try {
    return flow();
  } catch (pronote::SecurityError& e) {
    // The error is caught by non-const reference so that its handle can be moved out here.
    PendingSecurity pending{session, std::move(e.handle), deviceUUID, isNewDevice};
    const std::string id = pronote::randomUuidV4();
    // Built before the record is moved into the map, since it reads the handle's flags.
    Error err = nativeSecurityError(id, pending);
    {
      std::lock_guard lock(pendingMutex_);
      pending_.emplace(id, std::move(pending));
    }
    throw err;
  }
}

LoginOutcome SessionManager::finish(const pronote::Session& session,
                                    const std::string& fallbackName,
                                    std::optional<RefreshInfo> refresh,
                                    const std::optional<std::string>& profileId) {
  // Comes first, so if the keep-alive cannot start, the exception leaves the registry and
  // defaultToken_ as they were.
  pronote::startPresenceInterval(*session, presenceInterval_);
  if (!profileId) {
    std::lock_guard lock(pendingMutex_);
    // A sign-in without a profile takes the default slot. The reset keeps an earlier account's
    // token from being paired with this session when the new login returned none.
    defaultToken_.reset();
    if (refresh && !refresh->token.empty()) defaultToken_ = refresh->token;
  }
  // Moves `refresh` away, so the token had to be copied above.
  LoginOutcome outcome{session, sessionUserName(session, fallbackName), std::move(refresh)};
  registry_.registerSession(session, outcome.userName, "", profileId);
  return outcome;
}

LoginOutcome SessionManager::loginCredentials(const std::string& url, const std::string& username,
                                              const std::string& password,
                                              const std::optional<std::string>& deviceUUID) {
  // An empty identifier counts as none: a new one is then generated, and the login is announced as
  // coming from an unregistered device.
  const bool known = deviceUUID.has_value() && !deviceUUID->empty();
  const std::string uuid = known ? *deviceUUID : pronote::randomUuidV4();
  diag("[nativeAuth] loginCredentials (web session) for " + url + deviceNote(known));
  auto session = newSession();
  pronote::CredentialsOptions o;
  o.url = url;
  o.kind = pronote::AccountKind::TEACHER;
  o.username = username;
  o.password = password;
  o.deviceUUID = uuid;
  o.deviceAlreadyRegistered = known;
  o.mobile = false;
  auto result =
      runFlow(session, uuid, !known, [&] { return pronote::loginCredentials(*session, o); });
  // Stays empty without a token, so the outcome then has no refreshInfo at all.
  std::optional<RefreshInfo> refresh;
  if (result.token)
    refresh = RefreshInfo{*result.token, result.username.empty() ? username : result.username, uuid,
                          std::nullopt};
  auto outcome = finish(session, username, std::move(refresh), std::nullopt);
  diag("[nativeAuth] loginCredentials OK, user: " + outcome.userName);
  return outcome;
}

// `navId` must be the identifier the flow itself uses, because it is logged and may end up in the
// refresh record.
template <class Flow>
LoginOutcome SessionManager::runCASFlow(const char* flowName, const std::string& url,
                                        const std::string& deviceUUID, bool deviceAlreadyRegistered,
                                        const std::string& navId, Flow&& flow) {
  const std::string tag = std::string("[nativeAuth] ") + flowName;
  diag(tag + " (web session) for " + url + deviceNote(deviceAlreadyRegistered) +
       " navId: " + navId.substr(0, 16));
  auto session = newSession();
  pronote::LoginResult result;
  try {
    result = runFlow(session, deviceUUID, !deviceAlreadyRegistered, [&] { return flow(*session); });
  } catch (const Error& e) {
    // A PIN request is an expected step of the login, so it is not logged as an error. The bare
    // throw passes on the same exception, with its pendingId.
    if (e.name() != kNativeSecurityErrorName) diag(tag + " error: " + e.name() + ": " + e.what());
    throw;
  }
  // The identifier returned by the login takes precedence; the one sent is kept when the result
  // leaves it empty.
  RefreshInfo refresh{result.token.value_or(""), result.username, deviceUUID,
                      result.navigatorIdentifier.empty() ? navId : result.navigatorIdentifier};
  auto outcome = finish(session, "", std::move(refresh), std::nullopt);
  diag(tag + " OK, user: " + outcome.userName);
  return outcome;
}

LoginOutcome SessionManager::loginWithCAS(const std::string& url, const std::string& html,
                                          const std::string& deviceUUID,
                                          bool deviceAlreadyRegistered,
                                          const std::optional<std::string>& navigatorIdentifier) {
  // Chosen once here, so that the log line, the flow and the refresh record agree on it.
  const std::string navId = navigatorIdentifier.value_or(pronote::randomUuidV4());
  const std::string base = stripTrailingSlashes(url);
  return runCASFlow("loginCASFromHTML", base, deviceUUID, deviceAlreadyRegistered, navId,
                    [&](pronote::SessionHandle& session) {
                      return pronote::loginCASFromHTML(session, html, base, deviceUUID, navId,
                                                       deviceAlreadyRegistered);
                    });
}

LoginOutcome SessionManager::loginWithCASTicket(
    const std::string& url, const std::string& identifiant, const std::string& deviceUUID,
    bool deviceAlreadyRegistered, const std::optional<std::string>& navigatorIdentifier) {
  pronote::CASOptions o;
  o.url = url;
  o.kind = pronote::AccountKind::TEACHER;
  o.identifiant = identifiant;
  o.deviceUUID = deviceUUID;
  o.deviceAlreadyRegistered = deviceAlreadyRegistered;
  o.navigatorIdentifier = navigatorIdentifier.value_or(pronote::randomUuidV4());
  return runCASFlow("loginCAS", url, deviceUUID, deviceAlreadyRegistered, *o.navigatorIdentifier,
                    [&](pronote::SessionHandle& session) { return pronote::loginCAS(session, o); });
}

// Works in three steps: copy the record under the lock, complete without it, then erase under the
// lock. If the PIN is refused with an exception, the erase is never reached and the same pendingId
// can be tried again.
LoginOutcome SessionManager::completeSecurity(const std::string& pendingId,
                                              const std::optional<std::string>& pin) {
  PendingSecurity pending;
  {
    std::lock_guard lock(pendingMutex_);
    auto it = pending_.find(pendingId);
    // Reached when the id was already completed, abandoned or cleared by logout.
    if (it == pending_.end())
      throw Error("Error", "Connexion en attente introuvable, reconnectez-vous");
    pending = it->second;  // the record stays until the completion succeeds
  }
  auto result = pronote::completeSecurity(*pending.session, pending.handle, pending.deviceUUID,
                                          pending.isNewDevice, pin);
  {
    std::lock_guard lock(pendingMutex_);
    pending_.erase(pendingId);
  }
  RefreshInfo refresh{result.token.value_or(""), result.username, pending.deviceUUID,
                      result.navigatorIdentifier};
  // Registers under the default key; adoptDefault moves the session to a profile afterwards.
  return finish(pending.session, "", std::move(refresh), std::nullopt);
}

// An unknown id is ignored, so calling this twice does no harm.
void SessionManager::abandonSecurity(const std::string& pendingId) {
  std::lock_guard lock(pendingMutex_);
  pending_.erase(pendingId);
}

LoginOutcome SessionManager::reconnectToken(const std::string& url, const std::string& username,
                                            const std::string& token, const std::string& deviceUUID,
                                            const std::string& profileId) {
  diag("[nativeAuth] reconnectToken (web session) for " + url);
  auto session = newSession();
  pronote::TokenOptions o;
  o.url = url;
  o.kind = pronote::AccountKind::TEACHER;
  o.username = username;
  o.token = token;
  o.deviceUUID = deviceUUID;
  o.mobile = false;
  // `false` marks the device as known, and a PIN completion that follows carries the same flag.
  auto result =
      runFlow(session, deviceUUID, false, [&] { return pronote::loginToken(*session, o); });
  RefreshInfo refresh{result.token.value_or(""),
                      result.username.empty() ? username : result.username, deviceUUID,
                      result.navigatorIdentifier};
  // Passing profileId replaces that profile's session, makes it current and leaves defaultToken_
  // alone.
  auto outcome = finish(session, username, std::move(refresh), profileId);
  diag("[nativeAuth] reconnectToken OK, user: " + outcome.userName);
  return outcome;
}

std::optional<std::string> SessionManager::adoptDefault(const std::string& profileId) {
  // Must be asked before the registry call, which moves the default session away and would make
  // the answer false.
  const bool hadDefault = registry_.hasSession(kDefaultKey);
  registry_.adoptDefault(profileId);
  std::lock_guard lock(pendingMutex_);
  std::optional<std::string> token;
  // The swap empties defaultToken_, so a token is handed over once only. With no default session
  // the result is nullopt and the stored token stays put.
  if (hadDefault) token.swap(defaultToken_);
  return token;
}

// Forgets parked logins and the default token first, then lets the registry stop the keep-alives
// once the lock is released.
void SessionManager::logout() {
  {
    std::lock_guard lock(pendingMutex_);
    pending_.clear();
    defaultToken_.reset();
  }
  registry_.clear();
}

}  // namespace kavel::session
