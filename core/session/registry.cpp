/*
 * Holds the signed-in sessions as an ordered list of key and entry pairs, and remembers which key
 * is current. mutex_ guards both. A session that is replaced or removed is taken out under the
 * lock, but its keep-alive is stopped only after release, so other callers do not wait for it.
 * Readers get copies, never references into the list.
 */
#include "session/registry.h"

#include <algorithm>

#include "common/error.h"

namespace kavel::session {
namespace {
// Accepts a null session and swallows every exception, because by now the entry has already left
// the list.
void stopKeepAlive(const pronote::Session& s) {
  if (!s) return;
  try {
    pronote::clearPresenceInterval(*s);
  } catch (...) {
    // Stopping a keep-alive never fails a removal.
  }
}
Error noActiveSession() { return Error("NoActiveSessionError", "Pas de session Pronote active"); }
}  // namespace

// Takes no lock: the caller must hold mutex_ and keep it while using the iterator.
auto SessionRegistry::find(const std::string& key)
    -> std::vector<std::pair<std::string, SessionEntry>>::iterator {
  return std::find_if(entries_.begin(), entries_.end(),
                      [&](const auto& e) { return e.first == key; });
}
auto SessionRegistry::find(const std::string& key) const
    -> std::vector<std::pair<std::string, SessionEntry>>::const_iterator {
  return std::find_if(entries_.begin(), entries_.end(),
                      [&](const auto& e) { return e.first == key; });
}

void SessionRegistry::registerSession(pronote::Session session, std::string userName,
                                      std::string establishment,
                                      const std::optional<std::string>& profileId) {
  // Caches are created anew with each registration, so a reconnected profile does not see data
  // cached for its former session.
  SessionEntry entry{std::move(session), std::move(userName), std::move(establishment),
                     services::makeAccountCaches()};
  const std::string key = profileId.value_or(kDefaultKey);
  pronote::Session replaced;
  {
    std::lock_guard lock(mutex_);
    if (auto it = find(key); it != entries_.end()) {
      replaced = it->second.session;
      it->second = std::move(entry);
    } else {
      entries_.emplace_back(key, std::move(entry));
    }
    // The first session becomes current whatever its key. After that only a sign-in with a profile
    // takes over; a default one leaves the current choice alone.
    if (!current_ || profileId) current_ = key;
  }
  // A reconnection replaces the profile's old session: its keep-alive must not outlive it.
  if (replaced) stopKeepAlive(replaced);
}

void SessionRegistry::adoptDefault(const std::string& profileId) {
  pronote::Session replaced;
  {
    std::lock_guard lock(mutex_);
    auto def = find(kDefaultKey);
    if (def == entries_.end() || profileId == kDefaultKey) return;
    // The entry moves whole, caches included. It must leave the vector before the erase, which
    // also invalidates iterators, so the profile is looked up afterwards.
    SessionEntry entry = std::move(def->second);
    entries_.erase(def);
    if (auto it = find(profileId); it != entries_.end()) {
      replaced = it->second.session;
      it->second = std::move(entry);
    } else {
      entries_.emplace_back(profileId, std::move(entry));
    }
    // The selection follows the session only if it was on the default key; another selected
    // profile stays current.
    if (current_ == kDefaultKey) current_ = profileId;
  }
  if (replaced) stopKeepAlive(replaced);
}

void SessionRegistry::select(const std::string& profileId) {
  std::lock_guard lock(mutex_);
  // Checked before the assignment, so a failed select keeps the previous choice.
  if (find(profileId) == entries_.end())
    throw Error("Error", "Pas de session pour le profil " + profileId);
  current_ = profileId;
}

// Returns a copy, so a command can go on with its session and caches even if the entry is removed
// meanwhile.
SessionEntry SessionRegistry::currentEntry() const {
  std::lock_guard lock(mutex_);
  if (!current_) throw noActiveSession();
  auto it = find(*current_);
  if (it == entries_.end()) throw noActiveSession();
  return it->second;
}

pronote::Session SessionRegistry::currentSession() const { return currentEntry().session; }

// Without a profileId the question is about the current session.
bool SessionRegistry::hasSession(const std::optional<std::string>& profileId) const {
  std::lock_guard lock(mutex_);
  if (profileId) return find(*profileId) != entries_.end();
  return current_ && find(*current_) != entries_.end();
}

bool SessionRegistry::anySession() const {
  std::lock_guard lock(mutex_);
  return !entries_.empty();
}

void SessionRegistry::remove(const std::string& profileId) {
  pronote::Session removed;
  {
    std::lock_guard lock(mutex_);
    auto it = find(profileId);
    if (it == entries_.end()) return;
    removed = it->second.session;
    entries_.erase(it);
    // Removing the current session selects the first remaining entry: with A, B, C and B current,
    // A takes over. With none left, nothing is current.
    if (current_ == profileId) {
      current_.reset();
      if (!entries_.empty()) current_ = entries_.front().first;
    }
  }
  stopKeepAlive(removed);
}

void SessionRegistry::clear() {
  std::vector<std::pair<std::string, SessionEntry>> old;
  {
    std::lock_guard lock(mutex_);
    // Empties the list in one step, so new calls see no session while the old keep-alives are
    // being stopped.
    old.swap(entries_);
    current_.reset();
  }
  for (auto& [key, entry] : old) stopKeepAlive(entry.session);
}

std::optional<std::string> SessionRegistry::currentKey() const {
  std::lock_guard lock(mutex_);
  return current_;
}

std::vector<std::string> SessionRegistry::keys() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (auto& e : entries_) out.push_back(e.first);
  return out;
}

}  // namespace kavel::session
