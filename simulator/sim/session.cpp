/*
 * Keeps the school's shared records: sessions, device tokens, known devices and sources, and
 * one-time ENT tickets. One mutex guards these tables, while each session has its own mutex for
 * its contents. Callers may take the table mutex while holding a session's, as startPage does when
 * it spends a ticket. Code here therefore never waits for a session's mutex with the table mutex
 * held; it uses try_lock or copies the pointers first.
 */
#include "sim/session.h"

#include "pronote/crypto.h"

namespace kavel::sim {

using Clock = std::chrono::steady_clock;

const char* stageName(Stage stage) {
  switch (stage) {
    case Stage::PageServed:
      return "page";
    case Stage::Announced:
      return "announced";
    case Stage::Identified:
      return "identified";
    case Stage::Authenticated:
      return "authenticated";
    case Stage::Ready:
      return "ready";
  }
  return "?";
}

// Copies the key, IV and version as they stand now, so a context built before a key change does
// not follow it. The caller should hold the session's mutex.
pronote::EnvelopeContext SimSession::envelope(const std::string& baseUrl) const {
  pronote::EnvelopeContext ctx;
  ctx.url = baseUrl;
  ctx.accountKind = space;
  ctx.sessionId = id;
  ctx.aesKey = aesKey;
  ctx.aesIV = aesIV;
  ctx.skipCompression = scenario.skipCompression;
  ctx.skipEncryption = scenario.skipEncryption;
  ctx.version = version;
  return ctx;
}

std::shared_ptr<SimSession> SchoolState::createSession(Scenario scenario) {
  auto session = std::make_shared<SimSession>();
  session->scenario = scenario;
  session->version = scenario.version;
  std::lock_guard lock(mutex_);
  // Forget sessions nobody used for two hours, so a long demo does not grow without bound.
  const auto horizon = Clock::now() - std::chrono::hours(2);
  for (auto it = sessions_.begin(); it != sessions_.end();) {
    bool idle = false;
    // A session that is locked is in use and counts as not idle. Waiting for it here could
    // deadlock with a thread that holds it and wants mutex_.
    if (it->second->mutex.try_lock()) {
      idle = it->second->lastUse < horizon;
      it->second->mutex.unlock();
    }
    // Erasing drops the map's reference only; a request still holding the shared pointer keeps its
    // session alive.
    it = idle ? sessions_.erase(it) : std::next(it);
  }
  // Seven-digit session numbers, as Pronote's look.
  do {
    std::string r = pronote::randomBytes(4);
    // Joins four random bytes into a 32-bit value, then maps it to 1000000 through 9999999:
    // 9000005 gives 1000005. The draw is repeated while the number is taken, under the lock that
    // also covers the insertion.
    unsigned v = (unsigned char)r[0] | (unsigned char)r[1] << 8 | (unsigned char)r[2] << 16 |
                 unsigned((unsigned char)r[3]) << 24;
    session->id = 1000000 + v % 9000000;
  } while (sessions_.count(session->id));
  sessions_[session->id] = session;
  return session;
}

std::shared_ptr<SimSession> SchoolState::findSession(long long id) {
  std::lock_guard lock(mutex_);
  auto it = sessions_.find(id);
  return it == sessions_.end() ? nullptr : it->second;
}

// An empty id selects all sessions. The result counts the sessions selected, including those that
// had already expired, and is 0 for an unknown id.
int SchoolState::expireSessions(std::optional<long long> id) {
  std::vector<std::shared_ptr<SimSession>> targets;
  {
    std::lock_guard lock(mutex_);
    for (auto& [sid, s] : sessions_)
      if (!id || sid == *id) targets.push_back(s);
  }
  for (auto& s : targets) {
    std::lock_guard lock(s->mutex);
    s->expired = true;
  }
  return static_cast<int>(targets.size());
}

Json SchoolState::sessionsSummary() {
  std::vector<std::shared_ptr<SimSession>> all;
  {
    std::lock_guard lock(mutex_);
    for (auto& [sid, s] : sessions_) all.push_back(s);
  }
  Json out = Json::array();
  for (auto& s : all) {
    std::lock_guard lock(s->mutex);
    Json j = Json::object();
    j["id"] = s->id;
    j["version"] = s->version.toString();
    j["stage"] = stageName(s->stage);
    // The user name is shown from Authenticated onwards; before that the account is only a claim,
    // so null is reported.
    j["user"] =
        s->account && s->stage >= Stage::Authenticated ? Json(s->account->username) : Json(nullptr);
    j["securityPending"] = s->securityPending;
    j["expired"] = s->expired;
    j["calls"] = s->calls;
    out.push_back(j);
  }
  return out;
}

size_t SchoolState::sessionCount() {
  std::lock_guard lock(mutex_);
  return sessions_.size();
}

std::string SchoolState::issueToken(const std::string& username, const std::string& deviceUuid) {
  std::string token = pronote::hexEncodeUpper(pronote::randomBytes(32));
  std::lock_guard lock(mutex_);
  // A new token replaces the previous one for the same user and device, while tokensIssued_ counts
  // both.
  tokens_[{username, deviceUuid}] = token;
  ++tokensIssued_;
  return token;
}

std::optional<std::string> SchoolState::tokenFor(const std::string& username,
                                                 const std::string& deviceUuid) {
  std::lock_guard lock(mutex_);
  auto it = tokens_.find({username, deviceUuid});
  if (it == tokens_.end()) return std::nullopt;
  return it->second;
}

int SchoolState::tokensIssued() {
  std::lock_guard lock(mutex_);
  return tokensIssued_;
}

// Empty values are not stored, so a client that sends no device or source name does not become
// known by it.
void SchoolState::rememberDevice(const std::string& username, const std::string& deviceUuid,
                                 const std::string& sourceName) {
  std::lock_guard lock(mutex_);
  if (!deviceUuid.empty()) devices_.insert({username, deviceUuid});
  if (!sourceName.empty()) sources_.insert({username, sourceName});
}

bool SchoolState::deviceKnown(const std::string& username, const std::string& deviceUuid) {
  std::lock_guard lock(mutex_);
  return !deviceUuid.empty() && devices_.count({username, deviceUuid});
}

bool SchoolState::sourceKnown(const std::string& username, const std::string& sourceName) {
  std::lock_guard lock(mutex_);
  return sources_.count({username, sourceName}) != 0;
}

std::string SchoolState::mintTicket(const std::string& entLogin) {
  std::string ticket = "ST-" + pronote::hexEncode(pronote::randomBytes(16));
  std::lock_guard lock(mutex_);
  const auto now = Clock::now();
  // Expired tickets are swept at each mint, which keeps unspent ones from piling up.
  for (auto it = tickets_.begin(); it != tickets_.end();)
    it = it->second.expires < now ? tickets_.erase(it) : std::next(it);
  tickets_[ticket] = {entLogin, now + std::chrono::minutes(5)};
  return ticket;
}

std::optional<std::string> SchoolState::spendTicket(const std::string& ticket) {
  std::lock_guard lock(mutex_);
  auto it = tickets_.find(ticket);
  if (it == tickets_.end()) return std::nullopt;
  std::optional<std::string> login;
  if (it->second.expires >= Clock::now()) login = it->second.entLogin;
  // The ticket is removed whether or not it was still valid, so a second attempt finds nothing.
  tickets_.erase(it);
  return login;
}

}  // namespace kavel::sim
