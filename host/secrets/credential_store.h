#pragma once
// Reconnection tokens in the operating system's protected credential storage (the Secret
// Service through libsecret on Linux), one item per profile. Tokens never go to the store
// file; the page only names the account (the profile identifier).
#include <optional>
#include <string>

#include "bridge/command_table.h"

namespace kavel::host {

class CredentialStore {
 public:
  // Throws Error{"CredentialStoreError"} with a French text when the keyring cannot be used
  // (locked collection, no session bus...).
  void store(const std::string& account, const std::string& secret);
  std::optional<std::string> lookup(const std::string& account);
  void clear(const std::string& account);
};

// secret_store {account, secret}, secret_lookup {account} -> text or null, secret_clear {account}
void registerCredentialCommands(CommandTable& table, CredentialStore& store);

}  // namespace kavel::host
