// Tokens that older versions wrote in clear in "credentials.json" leave the file as it is
// loaded, before the page can read it.
#include "secrets/token_migration.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "common/error.h"

namespace kavel::host {
namespace {

namespace fs = std::filesystem;

// Keeps the tokens in a plain map, so a test can compare everything that was stored. With broken
// set, store throws before it touches the map, while lookup and clear go on working.
class FakeVault : public session::TokenVault {
 public:
  void store(const std::string& id, const std::string& token) override {
    if (broken) throw Error("CredentialStoreError", "inaccessible");
    items[id] = token;
  }
  std::optional<std::string> lookup(const std::string& id) override {
    auto it = items.find(id);
    return it == items.end() ? std::nullopt : std::optional<std::string>(it->second);
  }
  void clear(const std::string& id) override { items.erase(id); }
  std::map<std::string, std::string> items;
  bool broken = false;
};

class TokenMigrationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's name is part of the path, so two tests of one run do not share a directory and
    // TearDown can remove it whole.
    dir_ = fs::temp_directory_path() /
           ("kavel-migration-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
            "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path file() const { return dir_ / "credentials.json"; }
  // The stream is a temporary, destroyed at the end of the statement. That flushes and closes the
  // file before load opens it.
  void write(const Json& content) { std::ofstream(file()) << content.dump(); }
  std::string onDisk() const {
    std::ifstream in(file());
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // What the page reads: the store's content once loaded through the hook.
  KvStore load(session::TokenKeeper& tokens) {
    KvStore store(file());
    store.load();
    // The store has to be loaded first, since the move works on its content. The fixed id makes a
    // newly created profile predictable.
    moveStoredTokens(store, tokens, [] { return std::string("new-id"); });
    return store;
  }

  fs::path dir_;
};

// The empty token of p2 is the edge case: it must not produce a vault entry, so three profiles
// give two stored tokens.
const Json kProfiles = Json::array(
    {{{"id", "p1"}, {"name", "Collège"}, {"pronoteToken", "jeton-clair-1"}, {"username", "a"}},
     {{"id", "p2"}, {"name", "Lycée"}, {"pronoteToken", ""}},
     {{"id", "p3"}, {"name", "École"}, {"pronoteToken", "jeton-clair-3"}}});

TEST_F(TokenMigrationTest, TokensMoveToTheCredentialStoreAndLeaveTheFile) {
  // A profile list is saved as a string that itself holds JSON. Hence the inner dump here, and the
  // second parse wherever a test reads the list back.
  write({{"kavel_profiles", kProfiles.dump()}, {"kavel_active_profile", "p1"}});
  FakeVault vault;
  session::TokenKeeper tokens(&vault);
  KvStore store = load(tokens);
  // Comparing the whole map also catches an extra entry, such as an empty one for p2.
  EXPECT_EQ(vault.items,
            (std::map<std::string, std::string>{{"p1", "jeton-clair-1"}, {"p3", "jeton-clair-3"}}));
  const std::string seen = store.get("kavel_profiles")->get<std::string>();
  EXPECT_EQ(seen.find("jeton-clair"), std::string::npos);
  EXPECT_EQ(Json::parse(seen)[0]["name"], "Collège");          // the rest is untouched
  EXPECT_EQ(onDisk().find("jeton-clair"), std::string::npos);  // rewritten at once
  EXPECT_NE(onDisk().find("Collège"), std::string::npos);
  EXPECT_FALSE(tokens.takeNotice().has_value());
}

TEST_F(TokenMigrationTest, WithoutACredentialStoreTheTokensServeThisRunAndTheTeacherIsTold) {
  write({{"kavel_profiles", kProfiles.dump()}});
  FakeVault vault;
  // Set before load, so that the migration's own calls to store are the ones that fail.
  vault.broken = true;
  session::TokenKeeper tokens(&vault);
  KvStore store = load(tokens);
  EXPECT_EQ(store.get("kavel_profiles")->get<std::string>().find("jeton-clair"),
            std::string::npos);  // never shown to the page
  // The vault holds nothing here because its store threw, so this value can only come from what
  // the keeper holds itself.
  EXPECT_EQ(tokens.find("p1"), "jeton-clair-1");
  EXPECT_TRUE(tokens.takeNotice().has_value());
  // The file is left as it was: nothing is lost before the page writes it again.
  EXPECT_NE(onDisk().find("jeton-clair-1"), std::string::npos);
}

TEST_F(TokenMigrationTest, TheSingleAccountRecordBecomesAProfileWhoseTokenStaysNative) {
  write({{"kavel_credentials", Json{{"pronoteUrl", "https://x/pronote/"},
                                    {"username", "jdupont"},
                                    {"pronoteToken", "jeton-ancien"},
                                    {"userName", "DUPONT Jean"}}
                                   .dump()},
         {"kavel_profiles", "[]"}});
  FakeVault vault;
  session::TokenKeeper tokens(&vault);
  KvStore store = load(tokens);
  EXPECT_FALSE(store.has("kavel_credentials"));
  const Json list = Json::parse(store.get("kavel_profiles")->get<std::string>());
  // An assertion rather than an expectation: the lines below index element 0, which an empty list
  // does not have.
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["id"], "new-id");
  EXPECT_EQ(list[0]["name"], "DUPONT Jean");
  EXPECT_EQ(list[0]["pronoteUrl"], "https://x/pronote/");
  EXPECT_EQ(list[0]["pronoteToken"], "");
  EXPECT_EQ(vault.items.at("new-id"), "jeton-ancien");
  EXPECT_EQ(onDisk().find("jeton-ancien"), std::string::npos);
}

TEST_F(TokenMigrationTest, AFileWithoutTokensIsNotRewritten) {
  write({{"kavel_profiles", Json::array({{{"id", "p1"}, {"pronoteToken", ""}}}).dump()}});
  // The time is taken after write and before load, so a rewrite shows even if it would produce the
  // same bytes.
  const auto before = fs::last_write_time(file());
  FakeVault vault;
  session::TokenKeeper tokens(&vault);
  load(tokens);
  EXPECT_EQ(fs::last_write_time(file()), before);
  EXPECT_TRUE(vault.items.empty());
}

}  // namespace
}  // namespace kavel::host
