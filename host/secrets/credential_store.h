#pragma once
// Reconnection tokens in the operating system's protected credential storage (the Secret
// Service through libsecret on Linux), one item per profile. Tokens never go to the store
// file nor to the page: the core's TokenKeeper reads and writes them here by profile id.
#include <optional>
#include <string>

#include "session/token_keeper.h"

namespace kavel::host {

class CredentialStore : public session::TokenVault {
 public:
  // Each throws Error{"CredentialStoreError"} with a French text when the keyring cannot be
  // used (locked collection, no session bus...).
  void store(const std::string& account, const std::string& secret) override;
  std::optional<std::string> lookup(const std::string& account) override;
  void clear(const std::string& account) override;
};

}  // namespace kavel::host
