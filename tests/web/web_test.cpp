// kavel-web's endpoints over real HTTP, signed in to the simulated school.
#include <gtest/gtest.h>
#include <httplib.h>

#include <functional>
#include <thread>

#include "common/json.h"
#include "sim/server.h"
#include "web_server.h"

namespace {

using kavel::Json;

class WebTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    kavel::sim::ServerOptions o;
    sim_ = new kavel::sim::SimServer(o);
    sim_->start();
    web_ = new kavel::web::WebServer(kavel::web::WebOptions{});
    web_->bind();
    thread_ = new std::thread([] { web_->listen(); });
  }
  static void TearDownTestSuite() {
    web_->stop();
    thread_->join();
    delete thread_;
    delete web_;
    sim_->stop();
    delete sim_;
  }

  static httplib::Client client() {
    httplib::Client c("127.0.0.1", web_->port());
    c.set_read_timeout(60);
    return c;
  }
  static std::string pronoteUrl() { return sim_->origin() + "/pronote/"; }

  static httplib::Result login(const std::string& password) {
    Json body{{"pronoteUrl", pronoteUrl()}, {"username", "jdupont"}, {"password", password}};
    return client().Post("/api/auth/login", body.dump(), "application/json");
  }
  // A signed-in bearer token.
  static std::string signIn() {
    auto r = login("Tilleuls2024");
    EXPECT_TRUE(r);
    EXPECT_EQ(r->status, 200) << r->body;
    return Json::parse(r->body).at("token").get<std::string>();
  }
  static httplib::Result get(const std::string& path, const std::string& token) {
    return client().Get(path, {{"Authorization", "Bearer " + token}});
  }

  static kavel::sim::SimServer* sim_;
  static kavel::web::WebServer* web_;
  static std::thread* thread_;
};
kavel::sim::SimServer* WebTest::sim_ = nullptr;
kavel::web::WebServer* WebTest::web_ = nullptr;
std::thread* WebTest::thread_ = nullptr;

TEST_F(WebTest, HealthAnswersWithTheBrowserContentPolicy) {
  auto r = client().Get("/api/health");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(Json::parse(r->body)["status"], "ok");
  EXPECT_EQ(r->get_header_value("Content-Security-Policy"), kavel::web::browserContentPolicy());
}

TEST_F(WebTest, SignInGivesAnOpaqueTokenAndTheUser) {
  auto r = login("Tilleuls2024");
  ASSERT_TRUE(r);
  ASSERT_EQ(r->status, 200) << r->body;
  Json j = Json::parse(r->body);
  EXPECT_EQ(j["user"]["name"], "DUPONT Jean");
  const std::string token = j["token"];
  EXPECT_EQ(token.size(), 64u);
  // The bearer token is the service's own, never Pronote's reconnection token.
  if (j.contains("refreshInfo")) {
    EXPECT_NE(j["refreshInfo"].value("token", ""), token);
  }
}

TEST_F(WebTest, SignInFailuresAnswerWithAStatusAndAFrenchError) {
  auto wrong = login("mauvais");
  ASSERT_TRUE(wrong);
  EXPECT_EQ(wrong->status, 401);
  Json j = Json::parse(wrong->body);
  EXPECT_FALSE(j["error"].get<std::string>().empty());
  EXPECT_FALSE(j.contains("token"));

  auto missing = client().Post("/api/auth/login", "{}", "application/json");
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 400);
  EXPECT_FALSE(Json::parse(missing->body)["error"].get<std::string>().empty());
}

TEST_F(WebTest, DataEndpointsNeedAKnownBearerToken) {
  for (const char* token : {"", "inconnu"}) {
    auto r = get("/api/timetable", token);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 401) << token;
  }
  auto none = client().Get("/api/timetable");
  ASSERT_TRUE(none);
  EXPECT_EQ(none->status, 401);
}

TEST_F(WebTest, DataEndpointsAnswerWithTheCoreRecords) {
  const std::string token = signIn();
  struct Case {
    std::string path;
    std::function<void(const Json&)> check;
  } cases[] = {
      {"/api/timetable?date=2026-12-14",
       [](const Json& j) { EXPECT_EQ(j["classes"][0]["weekNumber"], 16); }},
      {"/api/gradebook/classes", [](const Json& j) { EXPECT_EQ(j[0]["name"], "4B"); }},
      {"/api/gradebook/periods", [](const Json& j) { EXPECT_EQ(j[0]["name"], "Trimestre 1"); }},
      {"/api/gradebook/services?class=4B", [](const Json& j) { EXPECT_EQ(j.size(), 2u); }},
      {"/api/gradebook/grades?class=4B&service=MATHEMATIQUES&period=Trimestre%201",
       [](const Json& j) { EXPECT_EQ(j["assignments"][0]["name"], "Fractions"); }},
  };
  for (const Case& c : cases) {
    auto r = get(c.path, token);
    ASSERT_TRUE(r) << c.path;
    ASSERT_EQ(r->status, 200) << c.path << ": " << r->body;
    c.check(Json::parse(r->body));
  }
}

TEST_F(WebTest, CoreErrorsKeepTheirNameAndFrenchMessage) {
  const std::string token = signIn();
  auto r = get("/api/gradebook/services", token);  // no class given
  ASSERT_TRUE(r);
  EXPECT_GE(r->status, 400);
  Json j = Json::parse(r->body);
  EXPECT_FALSE(j["name"].get<std::string>().empty());
  EXPECT_FALSE(j["error"].get<std::string>().empty());
}

TEST_F(WebTest, SignOutForgetsTheToken) {
  const std::string token = signIn();
  auto out = client().Post("/api/auth/logout", {{"Authorization", "Bearer " + token}}, "",
                           "application/json");
  ASSERT_TRUE(out);
  EXPECT_EQ(out->status, 200);
  auto after = get("/api/gradebook/classes", token);
  ASSERT_TRUE(after);
  EXPECT_EQ(after->status, 401);
  auto again = client().Post("/api/auth/logout", {{"Authorization", "Bearer " + token}}, "",
                             "application/json");
  ASSERT_TRUE(again);
  EXPECT_EQ(again->status, 401);
}

}  // namespace
