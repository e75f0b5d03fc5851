// The Pronote client's flows against the simulated school over real HTTP: every version band,
// switch and key mode, case rules, Acces outcomes, PIN completion and token reconnection, ENT
// handover, failure pages, keep-alive, queue order and a server that never answers.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "../suite_setup.h"
#include "common/diagnostics.h"
#include "http/session_client.h"
#include "pronote/bootstrap.h"
#include "pronote/crypto.h"
#include "pronote/login.h"
#include "pronote/security.h"
#include "sim/server.h"

using namespace kavel;
using namespace kavel::pronote;

namespace {

// Fixture for one simulated server shared by the whole suite. Tests stay apart because each makes
// its own sessions and picks the server's behaviour through a scenario string in the URL, not
// through server settings.
class ClientSim : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    kavel::test::suiteSetupOrExit([] {
      sim::ServerOptions o;
      o.demoPassword = "pronotevs";
      // The server gets the modulus the client itself carries, so both sides agree on it in the
      // key=builtin scenarios.
      o.builtInModulusHex = pronoteConstants().rsaModulus;
      server_ = new sim::SimServer(o);
      server_->start();
    });
  }
  static void TearDownTestSuite() {
    server_->stop();
    delete server_;
  }

  // A session as the desktop program makes it: its own client and cookie jar.
  static Session newSession(NetworkLimits t = {}) {
    // The cookie layer wraps the native fetcher, which wraps the HTTP client. All three are new on
    // each call, so no cookie passes from one session to another.
    return createSessionHandle(
        http::makeCookieFetcher(http::makeNativeFetcher(std::make_shared<http::SessionClient>(t))));
  }
  // Puts the scenario in the path: "band=old" gives the origin followed by
  // /sim;band=old/pronote/professeur.html, and an empty scenario gives the origin followed by
  // /pronote/professeur.html.
  static std::string url(const std::string& scenario = "") {
    return server_->origin() + (scenario.empty() ? "" : "/sim;" + scenario) +
           "/pronote/professeur.html";
  }
  // Logs in on the caller's session, which stays usable for further calls. Failures are thrown, so
  // a test that expects one wraps this in kindOf or catches it.
  static LoginResult login(Session& s, const std::string& scenario, const std::string& user,
                           const std::string& password, const std::string& device = "") {
    CredentialsOptions o;
    o.url = url(scenario);
    o.username = user;
    o.password = password;
    o.deviceUUID = device;
    o.mobile = false;
    return loginCredentials(*s, o);
  }
  // Turns an outcome into a string for tables: the error's name, or "none" when the call returns.
  // Exceptions that aren't an Error pass through and fail the test.
  static std::string kindOf(const std::function<void()>& f) {
    try {
      f();
    } catch (const Error& e) {
      return e.name();
    }
    return "none";
  }

  static sim::SimServer* server_;
};
sim::SimServer* ClientSim::server_ = nullptr;

TEST_F(ClientSim, PasswordLoginInEveryBandSwitchAndKeyMode) {
  // Five bands, four skip settings and three key modes make 60 logins, each on a new session. The
  // trace names the combination that failed, for example band=old;skip=enc;key=page.
  for (const char* band : {"old", "mid", "mid-last", "new", "latest"})
    for (const char* skip : {"none", "enc", "comp", "enc,comp"})
      for (const char* key : {"key=page", "key=builtin;http=0", "key=builtin;http=1"}) {
        const std::string scenario = std::string("band=") + band + ";skip=" + skip + ";" + key;
        SCOPED_TRACE(scenario);
        Session s = newSession();
        const LoginResult r = login(s, scenario, "demonstration", "pronotevs");
        EXPECT_EQ(r.username, "demonstration");
        // Stops here when there is no user, since the next check dereferences it.
        ASSERT_TRUE(s->user);
        EXPECT_EQ(s->user->name, "MARTIN Claire");
        EXPECT_FALSE(s->instance->periods.empty());
        presence(*s);  // a call after login, under the new key
        // Five exchanges at two numbers each: login makes four and the keep-alive the fifth. The
        // total must be the same in all combinations.
        EXPECT_EQ(s->information->order, 10);
      }
}

TEST_F(ClientSim, QuotingStylesAndParametersFallbacks) {
  for (const char* scenario : {"quote=double", "quote=single-names", "params=periods-late"}) {
    Session s = newSession();
    EXPECT_EQ(login(s, scenario, "demonstration", "pronotevs").username, "demonstration")
        << scenario;
    EXPECT_FALSE(s->instance->periods.empty());
  }
  Session s = newSession();
  login(s, "params=nogeneral", "demonstration", "pronotevs");
  // Without that block the login still succeeds, and the version falls back to zeros instead of
  // raising an error.
  EXPECT_EQ(s->instance->version, (Version{0, 0, 0}));
}

TEST_F(ClientSim, CaseRulesAndAccesOutcomes) {
  // The outcome is compared with what kindOf returns, so "none" marks a login that must succeed
  // and other values are exact error names.
  struct Case {
    std::string user, password, outcome;
  } cases[] = {
      {"JDUPONT", "TILLEULS2024", "none"},  // both lower-cased by the server's modes
      {"MLefevre", "Lefevre!2025", "none"},
      {"mlefevre", "Lefevre!2025", "BadCredentialsError"},  // exact user name
      {"demonstration", "PRONOTEVS", "BadCredentialsError"},
      {"prousseau", "Rousseau2024", "AccountDisabledError"},
      {"acces1", "acces", "BadCredentialsError"},
      {"acces2", "acces", "AccessDeniedError"},
      {"acces8", "acces", "AccessDeniedError"},
      {"acces10", "acces", "AccountDisabledError"},
      {"acces9", "acces", "AuthenticateError"},
      {"acces9nt", "acces", "AuthenticateError"},
      {"acces9nm", "acces", "none"},
      {"acces11", "acces", "none"},
  };
  for (const auto& c : cases) {
    // A new session per row, so a refused login can't affect the next account.
    Session s = newSession();
    EXPECT_EQ(kindOf([&] { login(s, "", c.user, c.password); }), c.outcome) << c.user;
  }
}

TEST_F(ClientSim, PinCompletionThenTokenReconnection) {
  // The same device identifier must be used for the login, the PIN step and the token login.
  const std::string device = randomUuidV4();
  Session s = newSession();
  // Declared outside the try block because the handle is needed after the exception that carries
  // it is gone.
  std::optional<SecurityHandle> handle;
  try {
    login(s, "", "sbernard", "Bernard2024", device);
    // Reached when login returns without asking for a PIN. It ends the test, so the empty handle
    // is not dereferenced below.
    FAIL() << "no security stop";
  } catch (const SecurityError& e) {
    handle = e.handle;
  }
  ASSERT_TRUE(handle->shouldEnterPIN);
  // A wrong PIN fails; the same pending session then completes with the right one.
  EXPECT_NE(kindOf([&] { completeSecurity(*s, *handle, device, true, std::string("0000")); }),
            "none");
  const LoginResult r = completeSecurity(*s, *handle, device, true, std::string("1234"));
  ASSERT_TRUE(r.token);
  EXPECT_EQ(s->user->name.empty(), false);

  // Nothing is carried over from the first session except the user name, the token and the device
  // identifier.
  Session again = newSession();
  TokenOptions t;
  t.url = url();
  // Taken from the login result rather than from the name typed above, because it is the name
  // handed out together with the token.
  t.username = r.username;
  t.token = *r.token;
  t.deviceUUID = device;
  t.mobile = false;
  const LoginResult r2 = loginToken(*again, t);
  EXPECT_TRUE(again->user);
  EXPECT_TRUE(r2.token);  // rotated
}

TEST_F(ClientSim, EntTicketLogin) {
  // Plays the browser's part at the portal. This client doesn't follow redirects by default, so
  // the Location header can be read from the reply.
  httplib::Client portal("127.0.0.1", server_->port());
  auto res = portal.Post(
      "/cas/login", "username=jean.dupont&password=ent-Tilleuls&service=/pronote/professeur.html",
      "application/x-www-form-urlencoded");
  ASSERT_TRUE(res);
  const std::string location = res->get_header_value("Location");
  // Skips the 12 characters of "identifiant=" and takes the rest of the address, which relies on
  // the ticket being the last parameter.
  const std::string ticket = location.substr(location.find("identifiant=") + 12);
  Session s = newSession();
  CASOptions o;
  o.url = url();
  o.identifiant = ticket;
  o.deviceUUID = randomUuidV4();
  o.navigatorIdentifier = randomUuidV4();
  const LoginResult r = loginCAS(*s, o);
  EXPECT_EQ(s->user->name, "DUPONT Jean");
  EXPECT_EQ(s->information->accessKind, 3);
  EXPECT_FALSE(r.username.empty());
}

TEST_F(ClientSim, FailurePagesGiveTheirKinds) {
  // Several scenarios share one kind: five different pages all end as PageUnavailableError. The
  // failing scenario is printed, since the kind alone wouldn't identify the row.
  struct Case {
    const char* scenario;
    const char* kind;
  } cases[] = {
      {"fail=noversion", "PageUnavailableError"},
      {"fail=ip", "SuspendedIPError"},
      {"fail=closed", "PageUnavailableError"},
      {"fail=busy", "BusyPageError"},
      {"fail=garbled", "PageUnavailableError"},
      {"fail=expired@Identification", "SessionExpiredError"},
      {"fail=ip-reply", "SuspendedIPError"},
      {"fail=pagedem", "PageUnavailableError"},
      {"fail=impossible", "PageUnavailableError"},
      {"fail=ratelimit@Authentification", "RateLimitedError"},
      {"fail=refused", "AccessDeniedError"},
      {"fail=erreur", "ServerSideError"},
      {"fail=erreur-empty", "ServerSideError"},
  };
  for (const auto& c : cases) {
    Session s = newSession();
    EXPECT_EQ(kindOf([&] { login(s, c.scenario, "demonstration", "pronotevs"); }), c.kind)
        << c.scenario;
  }
}

TEST_F(ClientSim, KeepAliveFunctionPerVersionThroughTheQueue) {
  for (const char* band : {"old", "mid"}) {
    Session s = newSession();
    login(s, std::string("band=") + band, "demonstration", "pronotevs");
    // The sink is called from the timer and from the six user threads, so the list needs a lock.
    std::mutex m;
    std::vector<std::string> lines;
    setDiagnosticSink([&](std::string_view l) {
      std::lock_guard lock(m);
      lines.emplace_back(l);
    });
    startPresenceInterval(*s, std::chrono::milliseconds(20));
    // User calls interleave with the timer's on one queue; the server checks every order.
    std::vector<std::thread> threads;
    std::atomic<int> ok{0};
    for (int i = 0; i < 6; ++i)
      threads.emplace_back([&] {
        presence(*s);
        ++ok;
      });
    for (auto& t : threads) t.join();
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    // The timer stops before the sink is removed, and the threads are already joined, so the lines
    // can then be read without the lock.
    clearPresenceInterval(*s);
    setDiagnosticSink(nullptr);
    EXPECT_EQ(ok, 6);
    const std::string expected =
        std::string(band) == "old" ? "[RequestFN] Presence → " : "[RequestFN] Navigation → ";
    int sent = 0;
    // Searching backwards from position 0 matches only at the start of the line. The comparison
    // adds 1 for a match and 0 otherwise.
    for (const auto& l : lines) sent += l.rfind(expected, 0) == 0;
    // Six calls come from the threads, so a seventh shows that the timer sent at least one.
    EXPECT_GE(sent, 7) << band;
    presence(*s);  // still in step with the server
  }
}

TEST_F(ClientSim, SeveralSessionsAtOnce) {
  std::vector<std::thread> threads;
  std::atomic<int> ok{0};
  for (const char* band : {"old", "mid", "new", "latest"})
    threads.emplace_back([&, band] {
      Session s = newSession();
      login(s, std::string("band=") + band, "demonstration", "pronotevs");
      for (int i = 0; i < 3; ++i) presence(*s);
      // Reached after the login and three keep-alives have returned, so 4 means that all the
      // sessions got through side by side.
      ++ok;
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(ok, 4);
}

TEST_F(ClientSim, ServerThatNeverAnswersLeavesAnUnusableSession) {
  Session s = newSession({2000, 1});
  // Login completes because the hang is tied to Navigation, the function the keep-alive below
  // sends.
  login(s, "hang=Navigation", "demonstration", "pronotevs");
  EXPECT_EQ(kindOf([&] { presence(*s); }), "TimeoutError");
  EXPECT_TRUE(s->unusable());
  // A different error from the first one: the session now refuses the call instead of waiting for
  // another timeout.
  EXPECT_EQ(kindOf([&] { presence(*s); }), "SessionUnusableError");
}

// A keep-alive that fires while the network is down (here the school's address refuses
// connections) never left: once the network is back the session is still in step.
TEST_F(ClientSim, KeepAliveDuringANetworkDropKeepsTheSession) {
  Session s = newSession({300, 1});
  login(s, "", "demonstration", "pronotevs");
  const std::string address = s->information->url;
  // Only the address changes; the session keeps its client, cookies and order counter, so the
  // later call tests the counter and not a new login.
  s->information->url = "http://127.0.0.1:1/pronote";
  EXPECT_EQ(kindOf([&] { presence(*s); }), "HttpError");
  EXPECT_FALSE(s->unusable());
  s->information->url = address;
  EXPECT_EQ(kindOf([&] { presence(*s); }), "none");  // the server checks the order number
}

}  // namespace
