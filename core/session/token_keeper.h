#pragma once
// Reconnection tokens stay native: Pronote hands one out at sign-in, the core keeps it under
// the profile's identifier in the operating system's protected credential store (a
// TokenVault), and reads it back itself to reconnect that profile. The page only ever learns
// whether a profile has one.
//
// When the credential store cannot be used (locked keyring, no desktop session), tokens are
// kept in memory for this run only, never written in clear, and a French notice is handed out
// once so that the teacher knows the accounts will not reconnect at the next start.
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kavel::session {

class TokenVault {
 public:
  virtual ~TokenVault() = default;
  // Each throws kavel::Error (name "CredentialStoreError") when the store cannot be used.
  virtual void store(const std::string& profileId, const std::string& token) = 0;
  virtual std::optional<std::string> lookup(const std::string& profileId) = 0;
  virtual void clear(const std::string& profileId) = 0;
};

inline constexpr const char* kKeyringUnavailableNotice =
    "Le trousseau du système est inaccessible : vos comptes ne pourront pas se reconnecter "
    "automatiquement au prochain démarrage de Kavel.";

class TokenKeeper {
 public:
  // `vault` may be null (no credential store at all): memory only, with the notice.
  explicit TokenKeeper(TokenVault* vault) : vault_(vault) {}

  // Keeps a profile's new token. True when the credential store took it.
  bool keep(const std::string& profileId, const std::string& token);
  // The profile's token: this run's, else the credential store's.
  std::optional<std::string> find(const std::string& profileId);
  // Which of these profiles have a token.
  std::vector<std::string> present(const std::vector<std::string>& profileIds);
  // Drops a profile's token (the profile was removed).
  void forget(const std::string& profileId);
  // The notice, the first time it is asked for after the store failed; then never again.
  std::optional<std::string> takeNotice();

 private:
  void storeFailed();

  TokenVault* vault_;
  std::mutex mutex_;
  std::map<std::string, std::string> memory_;  // tokens of this run
  bool failed_ = false;
  bool noticeGiven_ = false;
};

}  // namespace kavel::session
