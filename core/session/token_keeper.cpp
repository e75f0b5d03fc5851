/*
 * Keeps reconnection tokens in two places: a map for this run and, when there is one, the
 * credential store. Reads try the map first, so a token survives a failed write until the program
 * ends. Store errors become a flag, which takeNotice turns into a single message.
 */
#include "session/token_keeper.h"

#include "common/diagnostics.h"
#include "common/error.h"

namespace kavel::session {

void TokenKeeper::storeFailed() {
  std::lock_guard lock(mutex_);
  failed_ = true;
}

bool TokenKeeper::keep(const std::string& profileId, const std::string& token) {
  if (profileId.empty() || token.empty()) return false;
  {
    std::lock_guard lock(mutex_);
    memory_[profileId] = token;
  }
  if (!vault_) {
    storeFailed();
    return false;
  }
  // The store is called with the mutex released: it may be slow, and storeFailed locks the same
  // non-recursive mutex.
  try {
    vault_->store(profileId, token);
    return true;
  } catch (const Error& e) {
    diag("[Tokens] credential store unavailable, token kept for this run only: " + e.name());
    storeFailed();
    return false;
  }
}

std::optional<std::string> TokenKeeper::find(const std::string& profileId) {
  {
    std::lock_guard lock(mutex_);
    if (auto it = memory_.find(profileId); it != memory_.end()) return it->second;
  }
  if (!vault_ || profileId.empty()) return std::nullopt;
  try {
    // A token found here is not copied into memory_, so later calls ask the store again.
    return vault_->lookup(profileId);
  } catch (const Error& e) {
    diag("[Tokens] credential store unavailable, no token read: " + e.name());
    storeFailed();
    return std::nullopt;
  }
}

std::vector<std::string> TokenKeeper::present(const std::vector<std::string>& profileIds) {
  std::vector<std::string> out;
  for (const auto& id : profileIds) {
    auto token = find(id);
    if (token && !token->empty()) out.push_back(id);
  }
  return out;
}

void TokenKeeper::forget(const std::string& profileId) {
  {
    std::lock_guard lock(mutex_);
    memory_.erase(profileId);
  }
  if (!vault_ || profileId.empty()) return;
  try {
    vault_->clear(profileId);
  } catch (const Error& e) {
    diag("[Tokens] credential store unavailable, token not removed: " + e.name());
    storeFailed();
  }
}

std::optional<std::string> TokenKeeper::takeNotice() {
  std::lock_guard lock(mutex_);
  // Once given, the notice stays silent even if the store fails again.
  if (!failed_ || noticeGiven_) return std::nullopt;
  noticeGiven_ = true;
  return std::string(kKeyringUnavailableNotice);
}

}  // namespace kavel::session
