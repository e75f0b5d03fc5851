// Reconnection tokens in a real Secret Service (gnome-keyring on a private session bus, see
// run_with_keyring.sh), as the core's TokenKeeper uses it.
#include "secrets/credential_store.h"

#include <gtest/gtest.h>

#include "common/error.h"

namespace kavel::host {
namespace {

TEST(CredentialStore, StoreLookupReplaceClearPerAccount) {
  CredentialStore store;
  EXPECT_FALSE(store.lookup("profile-a").has_value());
  store.store("profile-a", "jeton-A-1");
  store.store("profile-b", "jeton-B");
  store.store("profile-a", "jeton-A-2");  // replaces
  EXPECT_EQ(store.lookup("profile-a"), "jeton-A-2");
  EXPECT_EQ(store.lookup("profile-b"), "jeton-B");

  store.clear("profile-a");
  EXPECT_FALSE(store.lookup("profile-a").has_value());
  EXPECT_EQ(store.lookup("profile-b"), "jeton-B");
  store.clear("profile-a");  // clearing twice is harmless

  EXPECT_THROW(store.store("", "x"), Error);
}

TEST(CredentialStore, TheKeeperReadsBackWhatAnEarlierRunKept) {
  CredentialStore store;
  {
    session::TokenKeeper earlier(&store);
    EXPECT_TRUE(earlier.keep("profile-c", "jeton-C"));
  }
  session::TokenKeeper later(&store);
  EXPECT_EQ(later.find("profile-c"), "jeton-C");
  EXPECT_EQ(later.present({"profile-c", "profile-z"}), std::vector<std::string>{"profile-c"});
  later.forget("profile-c");
  EXPECT_FALSE(store.lookup("profile-c").has_value());
  EXPECT_FALSE(later.takeNotice().has_value());
}

}  // namespace
}  // namespace kavel::host
