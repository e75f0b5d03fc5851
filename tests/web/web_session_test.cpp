// kavel-web's sessions over real HTTP: the PIN step, sign-in by reconnection token, renewal of
// an expired Pronote session with "X-Refreshed-Token", expiry, sign-out, the attempt limit and
// the graceful shutdown.
#include "session/native_auth.h"
#include "session/session_commands.h"
#include "web_fixture.h"

namespace kavel::webtest {
namespace {

httplib::Result completePin(WebUnderTest& web, const std::string& pendingId,
                            const std::string& pin) {
  return postJson(web.client(), "/api/auth/complete-security",
                  Json{{"pendingSessionId", pendingId}, {"pronotePin", pin}});
}

void expireEverySchoolSession() {
  httplib::Client sim("127.0.0.1", school().port());
  auto r = sim.Post("/__sim/expire", "", "text/plain");
  ASSERT_TRUE(r && r->status == 200);
}

TEST(WebPin, PendingSignInCompletedWithThePin) {
  WebUnderTest web;
  auto first = postJson(web.client(), "/api/auth/login", loginBody("sbernard", "Bernard2024"));
  ASSERT_TRUE(first);
  ASSERT_EQ(first->status, 401) << first->body;
  Json stop = parsed(first);
  EXPECT_EQ(stop["error"], "PRONOTE_PIN_REQUIRED");
  const std::string pending = stop.value("pendingSessionId", "");
  ASSERT_EQ(pending.size(), 64u);
  EXPECT_FALSE(stop.contains("token"));

  struct Case {
    const char* what;
    std::string id;
    std::string pin;
    int status;
  } refused[] = {
      {"wrong PIN", pending, "0000", 401},
      {"unknown pending id", std::string(64, 'b'), "1234", 404},
      {"no PIN", pending, "", 400},
  };
  for (const Case& c : refused) {
    auto r = completePin(web, c.id, c.pin);
    ASSERT_TRUE(r) << c.what;
    EXPECT_EQ(r->status, c.status) << c.what << ": " << r->body;
    EXPECT_FALSE(parsed(r).value("error", "").empty()) << c.what;
    EXPECT_FALSE(parsed(r).contains("token")) << c.what;
  }

  // The wrong PIN kept the pending sign-in: the right one completes it.
  auto done = completePin(web, pending, "1234");
  ASSERT_TRUE(done);
  ASSERT_EQ(done->status, 200) << done->body;
  Json j = parsed(done);
  const std::string token = j.value("token", "");
  EXPECT_EQ(token.size(), 64u);
  EXPECT_FALSE(j["user"].value("name", "").empty());
  auto data = getWith(web.client(), "/api/gradebook/classes", token);
  ASSERT_TRUE(data);
  EXPECT_EQ(data->status, 200);

  // A completed pending sign-in cannot be used twice.
  auto again = completePin(web, pending, "1234");
  ASSERT_TRUE(again);
  EXPECT_EQ(again->status, 404);
}

TEST(WebPin, StepsWithoutAPinAreCompletedAtOnce) {
  WebUnderTest web;
  // tmoreau is only asked for a device name.
  auto r = postJson(web.client(), "/api/auth/login", loginBody("tmoreau", "Moreau2024"));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200) << r->body;
  EXPECT_EQ(parsed(r).value("token", "").size(), 64u);
}

TEST(WebPin, APinGivenWithTheSignInIsUsed) {
  WebUnderTest web;
  Json body = loginBody("sbernard", "Bernard2024");
  body["pronotePin"] = "1234";
  auto r = postJson(web.client(), "/api/auth/login", body);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200) << r->body;
}

TEST(WebToken, SignInByReconnectionToken) {
  // A reconnection token issued by Pronote to a device, as another client of the teacher
  // would hold it.
  session::SessionRegistry registry;
  session::SessionManager manager(registry, &session::makeSessionFetcher);
  auto first = manager.loginCredentials(pronoteUrl(), "jdupont", kPassword, std::nullopt);
  ASSERT_TRUE(first.refreshInfo && !first.refreshInfo->token.empty());
  manager.logout();

  WebUnderTest web;
  Json body{{"pronoteUrl", pronoteUrl()},
            {"username", "jdupont"},
            {"pronoteToken", first.refreshInfo->token},
            {"deviceUUID", first.refreshInfo->deviceUUID}};
  auto r = postJson(web.client(), "/api/auth/login", body);
  ASSERT_TRUE(r);
  ASSERT_EQ(r->status, 200) << r->body;
  const std::string token = parsed(r).value("token", "");
  auto data = getWith(web.client(), "/api/gradebook/classes", token);
  ASSERT_TRUE(data);
  EXPECT_EQ(data->status, 200);

  // Pronote rotated it: the old token is refused.
  auto stale = postJson(web.client(), "/api/auth/login", body);
  ASSERT_TRUE(stale);
  EXPECT_EQ(stale->status, 401) << stale->body;
}

TEST(WebExpiry, AnExpiredPronoteSessionIsRenewedWithANewBearerToken) {
  WebUnderTest web;
  const std::string token = signIn(web);
  expireEverySchoolSession();

  // The timetable is always read from Pronote (the class list may come from a cache).
  auto r = getWith(web.client(), "/api/timetable", token);
  ASSERT_TRUE(r);
  ASSERT_EQ(r->status, 200) << r->body;
  const std::string renewed = r->get_header_value("X-Refreshed-Token");
  ASSERT_EQ(renewed.size(), 64u);
  EXPECT_NE(renewed, token);

  // The new token works without a header; the old one works for a while and names the new.
  auto next = getWith(web.client(), "/api/timetable", renewed);
  ASSERT_TRUE(next);
  EXPECT_EQ(next->status, 200);
  EXPECT_FALSE(next->has_header("X-Refreshed-Token"));
  auto old = getWith(web.client(), "/api/timetable", token);
  ASSERT_TRUE(old);
  EXPECT_EQ(old->status, 200);
  EXPECT_EQ(old->get_header_value("X-Refreshed-Token"), renewed);
}

TEST(WebExpiry, WithoutAReconnectionTokenAnExpiredSessionSignsOut) {
  WebUnderTest web;
  // A device Pronote already knows gets no reconnection token: nothing to renew with.
  auto first = postJson(web.client(), "/api/auth/login", loginBody("jdupont", kPassword));
  ASSERT_TRUE(first && first->status == 200);
  Json body = loginBody("jdupont", kPassword);
  body["deviceUUID"] = parsed(first)["refreshInfo"]["deviceUUID"];
  auto second = postJson(web.client(), "/api/auth/login", body);
  ASSERT_TRUE(second && second->status == 200);
  const std::string token = parsed(second)["token"];
  expireEverySchoolSession();

  // The timetable is always read from Pronote (the class list may come from a cache).
  auto r = getWith(web.client(), "/api/timetable", token);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 401) << r->body;
  EXPECT_EQ(parsed(r)["error"], "Session expirée");
  auto after = getWith(web.client(), "/api/timetable", token);
  ASSERT_TRUE(after);
  EXPECT_EQ(after->status, 401);
}

TEST(WebExpiry, AnIdleAccountIsClosed) {
  web::WebOptions options;
  options.limits.idle = std::chrono::seconds(1);
  options.sweepInterval = std::chrono::seconds(1);
  WebUnderTest web(options);
  const std::string token = signIn(web);
  EXPECT_EQ(web.server().sessions().accountCount(), 1u);
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  auto r = getWith(web.client(), "/api/timetable", token);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 401);
  EXPECT_EQ(web.server().sessions().accountCount(), 0u);
}

TEST(WebSignOut, ForgetsTheTokenOnce) {
  WebUnderTest web;
  const std::string token = signIn(web);
  const int expected[] = {200, 401};
  for (int status : expected) {
    auto out = postJson(web.client(), "/api/auth/logout", Json(), token);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->status, status);
  }
  auto after = getWith(web.client(), "/api/gradebook/classes", token);
  ASSERT_TRUE(after);
  EXPECT_EQ(after->status, 401);
}

TEST(WebAttempts, RefusedSignInsAreLimitedPerAddress) {
  web::WebOptions options;
  options.maxSignInFailures = 3;
  WebUnderTest web(options);
  for (int i = 0; i < 3; ++i) {
    auto r = postJson(web.client(), "/api/auth/login", loginBody("jdupont", "mauvais"));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 401) << i;
  }
  // Even the right password is refused now, and so is the PIN step, without asking Pronote.
  struct Case {
    const char* path;
    Json body;
  } cases[] = {
      {"/api/auth/login", loginBody("jdupont", kPassword)},
      {"/api/auth/complete-security", Json{{"pendingSessionId", "x"}, {"pronotePin", "1234"}}},
  };
  for (const Case& c : cases) {
    auto r = postJson(web.client(), c.path, c.body);
    ASSERT_TRUE(r) << c.path;
    EXPECT_EQ(r->status, 429) << c.path;
    EXPECT_EQ(parsed(r)["error"].get<std::string>().rfind("Trop de tentatives", 0), 0u);
    EXPECT_FALSE(r->get_header_value("Retry-After").empty());
  }
}

TEST(WebAttempts, AnUnreachableSchoolIsNotCounted) {
  web::WebOptions options;
  options.maxSignInFailures = 2;
  WebUnderTest web(options);
  Json body{{"pronoteUrl", "http://127.0.0.1:9/pronote/"}, {"username", "a"}, {"password", "b"}};
  for (int i = 0; i < 3; ++i) {
    auto r = postJson(web.client(), "/api/auth/login", body);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 502) << i;
  }
}

TEST(WebShutdown, StoppingClosesEverySession) {
  auto web = std::make_unique<WebUnderTest>();
  const std::string a = signIn(*web);
  const std::string b = signIn(*web, "MLefevre", "Lefevre!2025");
  EXPECT_EQ(web->server().sessions().accountCount(), 2u);
  web->server().stop();
  EXPECT_EQ(web->server().sessions().accountCount(), 0u);
}

}  // namespace
}  // namespace kavel::webtest
