// Reconnection tokens kept natively: by profile id, in the credential store when it works, in
// memory for the run when it does not, with the French notice handed out once.
#include "session/token_keeper.h"

#include <gtest/gtest.h>

#include <map>

#include "common/error.h"

namespace kavel::session {
namespace {

class FakeVault : public TokenVault {
 public:
  void store(const std::string& id, const std::string& token) override {
    if (broken) throw Error("CredentialStoreError", "Le trousseau du système est inaccessible");
    items[id] = token;
  }
  std::optional<std::string> lookup(const std::string& id) override {
    if (broken) throw Error("CredentialStoreError", "Le trousseau du système est inaccessible");
    auto it = items.find(id);
    return it == items.end() ? std::nullopt : std::optional<std::string>(it->second);
  }
  void clear(const std::string& id) override {
    if (broken) throw Error("CredentialStoreError", "Le trousseau du système est inaccessible");
    items.erase(id);
  }
  std::map<std::string, std::string> items;
  bool broken = false;
};

TEST(TokenKeeper, KeepsTokensInTheStoreByProfile) {
  FakeVault vault;
  TokenKeeper keeper(&vault);
  EXPECT_TRUE(keeper.keep("p1", "jeton-1"));
  EXPECT_TRUE(keeper.keep("p1", "jeton-2"));  // a reconnection renews it
  EXPECT_EQ(vault.items.at("p1"), "jeton-2");
  vault.items["p2"] = "jeton-de-la-veille";  // kept by an earlier run
  EXPECT_EQ(keeper.find("p2"), "jeton-de-la-veille");
  EXPECT_EQ(keeper.present({"p1", "p2", "p3"}), (std::vector<std::string>{"p1", "p2"}));
  keeper.forget("p1");
  EXPECT_FALSE(keeper.find("p1").has_value());
  EXPECT_EQ(vault.items.count("p1"), 0u);
  EXPECT_FALSE(keeper.keep("", "x"));
  EXPECT_FALSE(keeper.keep("p4", ""));
  EXPECT_FALSE(keeper.takeNotice().has_value());
}

TEST(TokenKeeper, WithoutAUsableStoreTokensLastTheRunAndTheTeacherIsToldOnce) {
  FakeVault vault;
  vault.broken = true;
  TokenKeeper keeper(&vault);
  EXPECT_FALSE(keeper.keep("p1", "jeton-1"));
  EXPECT_EQ(keeper.find("p1"), "jeton-1");  // switching accounts still works this run
  auto notice = keeper.takeNotice();
  ASSERT_TRUE(notice.has_value());
  EXPECT_EQ(*notice,
            "Le trousseau du système est inaccessible : vos comptes ne pourront pas se "
            "reconnecter automatiquement au prochain démarrage de Kavel.");
  EXPECT_FALSE(keeper.keep("p2", "jeton-2"));
  EXPECT_FALSE(keeper.takeNotice().has_value());  // once

  // A store that cannot be read at start-up is told the same way.
  TokenKeeper atStart(&vault);
  EXPECT_TRUE(atStart.present({"p1"}).empty());
  EXPECT_TRUE(atStart.takeNotice().has_value());
  TokenKeeper none(nullptr);
  EXPECT_FALSE(none.keep("p1", "jeton"));
  EXPECT_EQ(none.find("p1"), "jeton");
  EXPECT_TRUE(none.takeNotice().has_value());
}

}  // namespace
}  // namespace kavel::session
