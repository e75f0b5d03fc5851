// Reconnection tokens in a real Secret Service (gnome-keyring on a private session bus, see
// run_with_keyring.sh).
#include "secrets/credential_store.h"

#include <gtest/gtest.h>

namespace kavel::host {
namespace {

TEST(CredentialStore, StoreLookupReplaceClearPerAccount) {
  CommandTable t;
  CredentialStore store;
  registerCredentialCommands(t, store);
  auto call = [&](const char* name, Json args) { return (*t.find(name))(args); };

  EXPECT_TRUE(call("secret_lookup", {{"account", "profile-a"}}).is_null());
  call("secret_store", {{"account", "profile-a"}, {"secret", "jeton-A-1"}});
  call("secret_store", {{"account", "profile-b"}, {"secret", "jeton-B"}});
  call("secret_store", {{"account", "profile-a"}, {"secret", "jeton-A-2"}});  // replaces
  EXPECT_EQ(call("secret_lookup", {{"account", "profile-a"}}), "jeton-A-2");
  EXPECT_EQ(call("secret_lookup", {{"account", "profile-b"}}), "jeton-B");

  call("secret_clear", {{"account", "profile-a"}});
  EXPECT_TRUE(call("secret_lookup", {{"account", "profile-a"}}).is_null());
  EXPECT_EQ(call("secret_lookup", {{"account", "profile-b"}}), "jeton-B");
  call("secret_clear", {{"account", "profile-a"}});  // clearing twice is harmless

  EXPECT_THROW(call("secret_store", {{"account", ""}, {"secret", "x"}}), Error);
  EXPECT_THROW(call("secret_store", {{"account", "p"}}), Error);
}

}  // namespace
}  // namespace kavel::host
