// The native login functions against the simulated school over real HTTP on 127.0.0.1.
#include "session/native_auth.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

#include "../suite_setup.h"
#include "common/diagnostics.h"
#include "session/session_commands.h"
#include "session/token_keeper.h"
#include "sim/server.h"

namespace kavel::session {
namespace {

// One simulated server serves every test of the suite, while the registry, the manager and the
// captured log lines are built anew for each test. Sessions and diagnostics therefore can't leak
// from one test to the next, though whatever state the server keeps is shared.
class NativeAuthTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    kavel::test::suiteSetupOrExit([] {
      sim::ServerOptions o;
      // Must equal the password given for the "demonstration" account in
      // SeveralProfilesReconnectAtOnce.
      o.demoPassword = "pronotevs";
      server_ = new sim::SimServer(o);
      server_->start();
    });
  }
  static void TearDownTestSuite() {
    server_->stop();
    delete server_;
  }
  void SetUp() override {
    // The sink captures the fixture and can run on the threads of the parallel reconnect test,
    // hence the lock. Each line is copied into a string because a string_view doesn't own its
    // text.
    setDiagnosticSink([this](std::string_view line) {
      std::lock_guard lock(linesMutex_);
      lines_.emplace_back(line);
    });
  }
  void TearDown() override {
    // The sink goes first: it points into this fixture, whose lines_ and linesMutex_ are destroyed
    // before manager_, in reverse order of declaration.
    setDiagnosticSink({});
    manager_.logout();
  }
  std::string url() const { return server_->origin() + "/pronote/"; }
  // Returns a snapshot, so lines logged later need a new call.
  std::string allLines() {
    std::lock_guard lock(linesMutex_);
    std::string out;
    for (auto& l : lines_) out += l + "\n";
    return out;
  }

  // Static because SetUpTestSuite runs before a fixture object exists; TearDownTestSuite deletes
  // it.
  static sim::SimServer* server_;
  // Declared before manager_, whose initializer takes it.
  SessionRegistry registry_;
  SessionManager manager_{registry_, &makeSessionFetcher};
  std::mutex linesMutex_;
  std::vector<std::string> lines_;
};
sim::SimServer* NativeAuthTest::server_ = nullptr;

TEST_F(NativeAuthTest, PasswordLoginRegistersUnderDefaultWithKeepAlive) {
  auto outcome = manager_.loginCredentials(url(), "jdupont", "Tilleuls2024", std::nullopt);
  EXPECT_EQ(outcome.userName, "DUPONT Jean");
  // ASSERT stops the test here, since the lines below dereference the optional.
  ASSERT_TRUE(outcome.refreshInfo.has_value());
  EXPECT_FALSE(outcome.refreshInfo->token.empty());
  EXPECT_EQ(outcome.refreshInfo->username, "jdupont");
  EXPECT_EQ(registry_.currentKey(), kDefaultKey);
  EXPECT_TRUE(outcome.session->hasPresence());

  const std::string log = allLines();
  EXPECT_NE(log.find("[nativeAuth] loginCredentials (web session) for " + url() + " (new device)"),
            std::string::npos);
  // No secret ever reaches a diagnostic line.
  EXPECT_EQ(log.find("Tilleuls2024"), std::string::npos);
  EXPECT_EQ(log.find(outcome.refreshInfo->token), std::string::npos);

  // The token of that login reconnects the profile on the same device.
  manager_.reconnectToken(url(), "jdupont", outcome.refreshInfo->token,
                          outcome.refreshInfo->deviceUUID, "profile-1");
  EXPECT_EQ(registry_.currentKey(), "profile-1");
  // The log is read again because the earlier snapshot ends before the reconnect.
  EXPECT_EQ(allLines().find(outcome.refreshInfo->token), std::string::npos);
}

TEST_F(NativeAuthTest, ThePageNeverSeesATokenAndReconnectsAProfileByItsId) {
  TokenKeeper tokens(nullptr);  // memory only: this run's tokens
  CommandTable table;
  registerSessionCommands(table, manager_, &tokens);
  // Dereferences the lookup directly, so the name must be a registered command.
  auto call = [&](const char* name, const Json& args) { return (*table.find(name))(args); };
  ASSERT_EQ(table.find("reconnect_token"), nullptr);  // no command takes a token any more

  const Json signedIn =
      call("login_credentials",
           {{"pronoteUrl", url()}, {"username", "jdupont"}, {"password", "Tilleuls2024"}});
  EXPECT_EQ(signedIn["refreshInfo"]["hasToken"], true);
  EXPECT_FALSE(signedIn["refreshInfo"].contains("token"));
  // The login has stored nothing under p1 yet; session_adopt_default below is what files the token
  // under that id.
  EXPECT_EQ(call("token_presence", {{"profileIds", {"p1"}}})["present"], Json::array());
  const Json adopted = call("session_adopt_default", {{"profileId", "p1"}});
  EXPECT_EQ(adopted["hasToken"], true);
  const auto token = tokens.find("p1");
  ASSERT_TRUE(token.has_value());
  // Searching the serialized text finds the token at whatever depth or under whatever key it might
  // appear.
  for (const Json& result : {signedIn, adopted})
    EXPECT_EQ(result.dump().find(*token), std::string::npos) << result.dump();
  // p2 is asked for but holds no token, so only p1 comes back.
  EXPECT_EQ(call("token_presence", {{"profileIds", {"p1", "p2"}}})["present"], Json({"p1"}));

  // Ends the session but leaves the separate keeper alone. The reconnect below passes an id and no
  // token, so it depends on what the keeper still holds for p1.
  manager_.logout();
  const Json reconnected =
      call("reconnect_profile", {{"profileId", "p1"},
                                 {"pronoteUrl", url()},
                                 {"username", "jdupont"},
                                 {"deviceUUID", signedIn["refreshInfo"]["deviceUUID"]}});
  EXPECT_EQ(reconnected["user"]["name"], "DUPONT Jean");
  EXPECT_EQ(registry_.currentKey(), "p1");
  // Looked up afresh, so the check covers the token held after the reconnect rather than the copy
  // taken before it.
  EXPECT_EQ(reconnected.dump().find(*tokens.find("p1")), std::string::npos);
  EXPECT_EQ(allLines().find(*tokens.find("p1")), std::string::npos);
  // The memory-only keeper tells the teacher once that nothing outlives this run.
  EXPECT_EQ(adopted["notice"], kKeyringUnavailableNotice);
  EXPECT_FALSE(reconnected.contains("notice"));

  try {
    call("reconnect_profile",
         {{"profileId", "p2"}, {"pronoteUrl", url()}, {"username", "x"}, {"deviceUUID", "d"}});
    FAIL() << "expected NO_TOKEN";
  } catch (const Error& e) {
    EXPECT_EQ(e.name(), "NoTokenError");
    EXPECT_STREQ(e.what(), "NO_TOKEN");
  }
  call("token_forget", {{"profileId", "p1"}});
  EXPECT_FALSE(tokens.find("p1").has_value());
}

TEST_F(NativeAuthTest, ServerDescriptionTellsWhetherTeachersSignInThroughAnEnt) {
  CommandTable table;
  // No keeper is passed here: describing a server involves no stored token.
  registerSessionCommands(table, manager_);
  auto describe = [&](const std::string& address) {
    return (*table.find("server_description"))({{"pronoteUrl", address}});
  };
  const Json ent = describe(server_->origin() + "/sim;ent=1/pronote/professeur.html");
  EXPECT_EQ(ent["casActif"], true);
  EXPECT_EQ(ent["casURL"], server_->origin() + "/cas/login");
  EXPECT_THROW(describe("pas une adresse"), Error);
}

TEST_F(NativeAuthTest, PinStopKeepsPendingRecordUntilTheRightPin) {
  // Declared outside the try block so that the id outlives the exception that carries it.
  std::string pendingId;
  try {
    manager_.loginCredentials(url(), "sbernard", "Bernard2024", std::nullopt);
    FAIL() << "expected NativeSecurityError";
  } catch (const Error& e) {
    // ASSERT, because the extra fields read below are expected only on this kind of error.
    ASSERT_EQ(e.name(), kNativeSecurityErrorName);
    EXPECT_STREQ(e.what(), "Pronote demande un PIN de sécurité");
    EXPECT_TRUE(e.extra().at("shouldEnterPIN").get<bool>());
    EXPECT_TRUE(e.extra().at("isNewDevice").get<bool>());
    pendingId = e.extra().at("pendingId").get<std::string>();
  }
  EXPECT_FALSE(registry_.anySession());  // nothing is registered before completion

  // The wrong PIN comes first on purpose: the next call reuses the same id, which works only if a
  // failed try leaves the record in place.
  EXPECT_THROW(manager_.completeSecurity(pendingId, std::string("0000")), Error);
  auto outcome = manager_.completeSecurity(pendingId, std::string("1234"));
  EXPECT_EQ(outcome.userName, "BERNARD Sophie");
  ASSERT_TRUE(outcome.refreshInfo.has_value());
  EXPECT_FALSE(outcome.refreshInfo->token.empty());
  EXPECT_EQ(registry_.currentKey(), kDefaultKey);
  // A completed record is gone.
  EXPECT_THROW(manager_.completeSecurity(pendingId, std::string("1234")), Error);
  EXPECT_EQ(allLines().find("1234"), std::string::npos);
}

TEST_F(NativeAuthTest, SeveralProfilesReconnectAtOnce) {
  struct Account {
    std::string user, password, profile;
  };
  const std::vector<Account> accounts = {{"jdupont", "Tilleuls2024", "p1"},
                                         {"MLefevre", "Lefevre!2025", "p2"},
                                         {"demonstration", "pronotevs", "p3"}};
  std::vector<RefreshInfo> infos;
  for (auto& a : accounts) {
    auto o = manager_.loginCredentials(url(), a.user, a.password, std::nullopt);
    ASSERT_TRUE(o.refreshInfo.has_value()) << a.user;
    infos.push_back(*o.refreshInfo);
  }
  // Empties the registry, so the sessions found at the end can come only from the reconnects.
  manager_.logout();
  EXPECT_FALSE(registry_.anySession());

  std::vector<std::thread> threads;
  // Sized before the threads start, and each thread writes only its own element, so no lock is
  // needed.
  std::vector<std::string> failures(accounts.size());
  // The index is captured by value because the loop changes it; the rest is captured by reference
  // and stays alive until the joins.
  for (size_t i = 0; i < accounts.size(); ++i)
    threads.emplace_back([&, i] {
      // An exception escaping a thread would end the whole program, so it becomes text that the
      // main thread checks after joining.
      try {
        manager_.reconnectToken(url(), infos[i].username, infos[i].token, infos[i].deviceUUID,
                                accounts[i].profile);
      } catch (const Error& e) {
        failures[i] = e.name() + ": " + e.what();
      }
    });
  for (auto& t : threads) t.join();
  for (size_t i = 0; i < accounts.size(); ++i) EXPECT_EQ(failures[i], "") << accounts[i].user;
  for (auto& a : accounts) EXPECT_TRUE(registry_.hasSession(a.profile));
  // The threads finish in no fixed order, so the current session is chosen explicitly before it is
  // read.
  registry_.select("p2");
  EXPECT_EQ(registry_.currentEntry().userName, "LEFÈVRE Marie");
}

TEST_F(NativeAuthTest, FailuresPassThroughWithTheirKind) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"jdupont|wrong", "BadCredentialsError"},
      {"prousseau|Rousseau2024", "AccountDisabledError"},
      {"acces2|acces", "AccessDeniedError"},
  };
  for (auto& [cred, kind] : cases) {
    // Splits at the first bar: for "jdupont|wrong" bar is 7, giving "jdupont" and, from position
    // 8, "wrong". A user name can't contain a bar.
    auto bar = cred.find('|');
    try {
      manager_.loginCredentials(url(), cred.substr(0, bar), cred.substr(bar + 1), std::nullopt);
      // Unlike FAIL, this doesn't return, so the remaining cases still run.
      ADD_FAILURE() << cred << " signed in";
    } catch (const Error& e) {
      EXPECT_EQ(e.name(), kind) << cred;
    }
  }
  EXPECT_FALSE(registry_.anySession());
}

}  // namespace
}  // namespace kavel::session
