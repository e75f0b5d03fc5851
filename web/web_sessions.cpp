/*
 * Maps opaque bearer tokens to signed-in accounts, and each account to its current Pronote
 * session. find() resolves a request's token and current() gives the session with its generation;
 * after an expiry, renew() swaps in a new session and rotate() issues a token for that generation.
 * WebSessions guards its maps with one mutex and each account guards its own state with another;
 * add() takes the account's while holding the first, so the reverse order could deadlock. A
 * session logs out when its last shared owner lets go, which may be a request still running.
 */
#include "web_sessions.h"

#include <vector>

#include "common/diagnostics.h"
#include "pronote/crypto.h"
#include "services/service_commands.h"
#include "session/native_commands.h"
#include "session/session_commands.h"

namespace kavel::web {

// Each byte gives two digits, high half first: 0xA7 becomes "a7".
std::string newOpaqueToken() {
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned char c : pronote::randomBytes(32)) {
    out += hex[c >> 4];
    out += hex[c & 15];
  }
  return out;
}

// The manager is given this registry, so the registry must stay declared before it: members are
// built in declaration order.
CoreSession::CoreSession() : manager(registry, &session::makeSessionFetcher) {
  session::registerNativeCommands(commands, manager);
}

CoreSession::~CoreSession() { manager.logout(); }

// ---- WebAccount ----

WebAccount::WebAccount(std::shared_ptr<CoreSession> core, std::optional<Renewal> renewal)
    : core_(std::move(core)), renewal_(std::move(renewal)) {}

// Both values are read under one lock, so the generation belongs to the session returned with it.
// The pointer is null once close() has run.
std::pair<std::shared_ptr<CoreSession>, unsigned> WebAccount::current() const {
  std::lock_guard lock(mutex_);
  return {core_, generation_};
}

// renewMutex_ is held for the whole renewal but mutex_ only for the reads and the swap, so
// current() does not wait for Pronote. If two requests both saw generation 3, the first renews to
// 4; the second then finds 4 and returns true without opening another session.
bool WebAccount::renew(unsigned seenGeneration) {
  std::lock_guard renewing(renewMutex_);
  std::optional<Renewal> renewal;
  {
    std::lock_guard lock(mutex_);
    if (!core_) return false;
    if (generation_ != seenGeneration) return true;
    renewal = renewal_;
  }
  if (!renewal || renewal->token.empty()) return false;
  // Built aside: if Pronote refuses, the account keeps its old session and stored renewal data.
  auto fresh = std::make_shared<CoreSession>();
  try {
    session::LoginOutcome outcome = fresh->manager.reconnectToken(
        renewal->url, renewal->username, renewal->token, renewal->deviceUUID, "web");
    if (outcome.refreshInfo && !outcome.refreshInfo->token.empty())
      renewal->token = outcome.refreshInfo->token;  // Pronote rotates it at each use
  } catch (const Error& e) {
    diag("[Web] Pronote session renewal failed: " + e.name());
    return false;
  }
  // Declared outside the locked block, so that if this is the last owner the logout runs after
  // mutex_ is released.
  std::shared_ptr<CoreSession> old;
  {
    std::lock_guard lock(mutex_);
    if (!core_) return false;  // closed meanwhile: the fresh session closes with `fresh`
    old = std::exchange(core_, fresh);
    renewal_ = renewal;
    ++generation_;
  }
  diag("[Web] Pronote session renewed");
  return true;
}

// A null core_ marks the account as closed: renew() then returns false, even when it was already
// waiting for Pronote. Calling this again does nothing more.
void WebAccount::close() {
  std::shared_ptr<CoreSession> old;
  {
    std::lock_guard lock(mutex_);
    old = std::move(core_);
    renewal_.reset();
    tickets_.clear();
  }
  // `old` closes the Pronote session when the last request using it has finished.
}

std::string WebAccount::teacherKey() const {
  const auto core = current().first;
  if (!core) return "";
  const auto context = services::currentContext(core->registry);
  const auto& facts = context.session->facts();
  const Json* id = facts.userResource.contains("N") ? &facts.userResource["N"] : nullptr;
  // A string is read without the quotes dump() would add, so "42" and the number 42 give the same
  // key. Without "N", the key ends at the separator.
  std::string user = id && id->is_string() ? id->get<std::string>() : (id ? id->dump() : "");
  return facts.serverUrl + "|" + user;
}

std::string WebAccount::ticketFor(const std::string& fileUrl) {
  std::lock_guard lock(mutex_);
  const auto now = Clock::now();
  for (auto it = tickets_.begin(); it != tickets_.end();)
    it = now - it->second.second > kTicketLifetime ? tickets_.erase(it) : std::next(it);
  // The same file keeps its ticket and first timestamp: asked again after 9 minutes, the ticket
  // has 1 minute left.
  for (const auto& [ticket, entry] : tickets_)
    if (entry.first == fileUrl) return ticket;
  std::string ticket = newOpaqueToken();
  tickets_[ticket] = {fileUrl, now};
  return ticket;
}

// Reading a ticket does not use it up. Expiry is checked here too, because the purge runs only in
// ticketFor().
std::optional<std::string> WebAccount::fileOfTicket(const std::string& ticket) {
  std::lock_guard lock(mutex_);
  auto it = tickets_.find(ticket);
  if (it == tickets_.end()) return std::nullopt;
  if (Clock::now() - it->second.second > kTicketLifetime) {
    tickets_.erase(it);
    return std::nullopt;
  }
  return it->second.first;
}

// ---- WebSessions ----

WebSessions::WebSessions(SessionLimits limits) : limits_(limits) {}

std::string WebSessions::add(std::shared_ptr<WebAccount> account) {
  std::string token = newOpaqueToken();
  std::lock_guard lock(mutex_);
  // uses_ holds a bare pointer; the token entries own the account, so both must be dropped
  // together.
  uses_[account.get()] = AccountUse{Clock::now()};
  const unsigned generation = account->current().second;
  byToken_[token] = TokenEntry{std::move(account), std::nullopt, std::nullopt, generation};
  return token;
}

// The caller holds mutex_. A refused token stays in the map until sweep() or a drop of its
// account.
std::optional<WebSessions::Found> WebSessions::findLocked(const std::string& token,
                                                          Clock::time_point now) {
  auto it = byToken_.find(token);
  if (it == byToken_.end()) return std::nullopt;
  const TokenEntry& entry = it->second;
  if (entry.deadline && now > *entry.deadline) return std::nullopt;
  auto use = uses_.find(entry.account.get());
  if (use == uses_.end() || now - use->second.lastUse > limits_.idle) return std::nullopt;
  // Follow the renewals to the account's current token.
  std::string current = token;
  // If A was replaced by B and B by C, a request still sending A within its grace period gets C.
  for (int hops = 0; hops < 8; ++hops) {
    auto e = byToken_.find(current);
    if (e == byToken_.end() || !e->second.successor) break;
    current = *e->second.successor;
  }
  use->second.lastUse = now;
  return Found{entry.account, current};
}

std::optional<WebSessions::Found> WebSessions::find(const std::string& token) {
  if (token.empty()) return std::nullopt;
  std::lock_guard lock(mutex_);
  return findLocked(token, Clock::now());
}

std::string WebSessions::rotate(const std::string& token, unsigned generation) {
  std::lock_guard lock(mutex_);
  const auto now = Clock::now();
  auto found = findLocked(token, now);
  if (!found) return "";
  // Rotating an old token rotates the account's current one, once per renewal.
  auto& entry = byToken_[found->token];
  // After a renewal from generation 0 to 1, the first caller gets a new token; a second one
  // sending the old token is led to that new entry, already at 1, and gets the same token.
  if (entry.generation >= generation) return found->token;
  std::string fresh = newOpaqueToken();
  entry.successor = fresh;
  entry.deadline = now + limits_.grace;
  byToken_[fresh] = TokenEntry{found->account, std::nullopt, std::nullopt, generation};
  return fresh;
}

// The caller holds mutex_ and passes its own pointer, not one inside byToken_, which the loop
// would destroy. It must close the account after unlocking.
void WebSessions::dropAccountLocked(const std::shared_ptr<WebAccount>& account,
                                    std::vector<std::shared_ptr<WebAccount>>& closed) {
  for (auto it = byToken_.begin(); it != byToken_.end();)
    it = it->second.account == account ? byToken_.erase(it) : std::next(it);
  uses_.erase(account.get());
  closed.push_back(account);
}

bool WebSessions::remove(const std::string& token) {
  std::vector<std::shared_ptr<WebAccount>> closed;
  {
    std::lock_guard lock(mutex_);
    auto it = byToken_.find(token);
    if (it == byToken_.end()) return false;
    auto account = it->second.account;
    dropAccountLocked(account, closed);
  }
  for (auto& account : closed) account->close();
  return true;
}

std::string WebSessions::addPending(PendingSignIn pending) {
  std::string id = newOpaqueToken();
  pending.created = Clock::now();
  std::lock_guard lock(mutex_);
  pending_[id] = std::make_shared<PendingSignIn>(std::move(pending));
  return id;
}

std::shared_ptr<PendingSignIn> WebSessions::findPending(const std::string& id) {
  std::lock_guard lock(mutex_);
  auto it = pending_.find(id);
  if (it == pending_.end()) return nullptr;
  if (Clock::now() - it->second->created > limits_.pending) {
    pending_.erase(it);
    return nullptr;
  }
  return it->second;
}

void WebSessions::removePending(const std::string& id) {
  // Declared before the lock, so destroyed after it: a logout triggered here does not hold up
  // other requests.
  std::shared_ptr<PendingSignIn> dropped;
  std::lock_guard lock(mutex_);
  auto it = pending_.find(id);
  if (it == pending_.end()) return;
  dropped = std::move(it->second);
  pending_.erase(it);
}

void WebSessions::sweep() {
  std::vector<std::shared_ptr<WebAccount>> closed;
  std::vector<std::shared_ptr<PendingSignIn>> stalePending;
  {
    std::lock_guard lock(mutex_);
    const auto now = Clock::now();
    std::vector<std::shared_ptr<WebAccount>> idle;
    // Idle accounts are collected first, since dropping them changes both maps being walked. A
    // token entry supplies the owning pointer that uses_ lacks.
    for (const auto& [account, use] : uses_)
      if (now - use.lastUse > limits_.idle)
        for (const auto& [token, entry] : byToken_)
          if (entry.account.get() == account) {
            idle.push_back(entry.account);
            break;
          }
    for (auto& account : idle) dropAccountLocked(account, closed);
    // A current token has no deadline, so only replaced ones go here.
    for (auto it = byToken_.begin(); it != byToken_.end();)
      it = it->second.deadline && now > *it->second.deadline ? byToken_.erase(it) : std::next(it);
    for (auto it = pending_.begin(); it != pending_.end();) {
      if (now - it->second->created > limits_.pending) {
        stalePending.push_back(it->second);
        it = pending_.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto& account : closed) account->close();
  if (!closed.empty()) diag("[Web] Closed " + std::to_string(closed.size()) + " idle session(s)");
}

void WebSessions::clear() {
  std::vector<std::shared_ptr<WebAccount>> closed;
  std::map<std::string, std::shared_ptr<PendingSignIn>> pending;
  {
    std::lock_guard lock(mutex_);
    // An account with two tokens is listed twice, which is harmless because the second close()
    // finds nothing left.
    for (auto& [token, entry] : byToken_) closed.push_back(entry.account);
    byToken_.clear();
    uses_.clear();
    pending.swap(pending_);
  }
  for (auto& account : closed) account->close();
}

size_t WebSessions::accountCount() const {
  std::lock_guard lock(mutex_);
  return uses_.size();
}

}  // namespace kavel::web

namespace kavel::web {

// Returns owning copies, so the caller can query the accounts without holding mutex_.
std::vector<std::shared_ptr<WebAccount>> WebSessions::accountsSnapshot() const {
  std::lock_guard lock(mutex_);
  std::vector<std::shared_ptr<WebAccount>> out;
  for (const auto& [token, entry] : byToken_)
    if (out.empty() || out.back() != entry.account) out.push_back(entry.account);
  return out;
}

}  // namespace kavel::web
