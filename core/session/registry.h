#pragma once
// The registry of live Pronote sessions of this program run: one entry per profile (or
// "__default__" for a session not yet tied to a profile) and the key of the current one,
// which every teacher service uses. Commands run on a task pool, so it is guarded by a lock.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "pronote/session.h"
#include "services/caches.h"

namespace kavel::session {

inline constexpr const char* kDefaultKey = "__default__";

using services::AccountCaches;

struct SessionEntry {
  pronote::Session session;
  std::string userName;
  std::string establishment;
  std::shared_ptr<AccountCaches> caches;
};

class SessionRegistry {
 public:
  // Stores a new entry with fresh caches under `profileId`, or "__default__" without one. The
  // entry becomes current when there is no current key or when a profile identifier was given.
  void registerSession(pronote::Session session, std::string userName, std::string establishment,
                       const std::optional<std::string>& profileId = std::nullopt);
  // Moves a "__default__" entry under `profileId` (current follows it).
  void adoptDefault(const std::string& profileId);
  // Makes the entry current; throws "Pas de session pour le profil <id>".
  void select(const std::string& profileId);
  // The current session; throws NoActiveSessionError "Pas de session Pronote active".
  pronote::Session currentSession() const;
  // The current entry (session + caches); throws like currentSession().
  SessionEntry currentEntry() const;
  bool hasSession(const std::optional<std::string>& profileId = std::nullopt) const;
  bool anySession() const;
  // Stops the entry's keep-alive (failures ignored) and deletes it; when it was current, the
  // first remaining key (insertion order) becomes current.
  void remove(const std::string& profileId);
  // Stops every keep-alive and empties the registry.
  void clear();
  std::optional<std::string> currentKey() const;
  std::vector<std::string> keys() const;

 private:
  std::vector<std::pair<std::string, SessionEntry>>::iterator find(const std::string& key);
  std::vector<std::pair<std::string, SessionEntry>>::const_iterator find(
      const std::string& key) const;
  mutable std::mutex mutex_;
  std::vector<std::pair<std::string, SessionEntry>> entries_;  // insertion order
  std::optional<std::string> current_;
};

}  // namespace kavel::session
