#pragma once
// A kavel-web server on 127.0.0.1 in front of the simulated school, and the HTTP calls the
// browser build makes, for the endpoint tests.
#include <gtest/gtest.h>
#include <httplib.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/json.h"
#include "pronote/decoders.h"
#include "sim/server.h"
#include "web_server.h"

namespace kavel::webtest {

using kavel::Json;

inline constexpr const char* kPassword = "Tilleuls2024";

// One kavel-web server serving on a thread of its own.
class WebUnderTest {
 public:
  explicit WebUnderTest(web::WebOptions options = {}) : server_(std::move(options)) {
    server_.bind();
    thread_ = std::thread([this] { server_.listen(); });
  }
  ~WebUnderTest() {
    server_.stop();
    thread_.join();
  }
  web::WebServer& server() { return server_; }
  httplib::Client client() const {
    httplib::Client c("127.0.0.1", server_.port());
    c.set_read_timeout(60);
    return c;
  }

 private:
  web::WebServer server_;
  std::thread thread_;
};

// What the shared servers need at the end of the program, newest first (run by the test
// environment, while everything they use is still alive).
inline std::vector<std::function<void()>>& teardowns() {
  static std::vector<std::function<void()>> list;
  return list;
}

class SharedServersEnvironment : public ::testing::Environment {
 public:
  void TearDown() override {
    auto& list = teardowns();
    while (!list.empty()) {
      auto last = std::move(list.back());
      list.pop_back();
      last();
    }
  }
};

// The simulated school, shared by every test of a program (started once).
inline sim::SimServer& school() {
  static sim::SimServer* server = [] {
    auto* s = new sim::SimServer(sim::ServerOptions{});
    s->start();
    teardowns().push_back([s] { delete s; });
    return s;
  }();
  return *server;
}

// A kavel-web server shared by the tests that do not change its limits, one per `slot`.
inline WebUnderTest& sharedWeb(int slot) {
  static std::map<int, WebUnderTest*> servers;
  auto& web = servers[slot];
  if (!web) {
    school();
    web = new WebUnderTest();
    teardowns().push_back([slot] {
      delete servers[slot];
      servers[slot] = nullptr;
    });
  }
  return *web;
}

inline std::string pronoteUrl() { return school().origin() + "/pronote/"; }

inline Json parsed(const httplib::Result& r) {
  Json j = Json::parse(r->body, nullptr, false);
  return j.is_discarded() ? Json() : j;
}

inline httplib::Result postJson(const httplib::Client& cc, const std::string& path,
                                const Json& body, const std::string& token = "") {
  httplib::Client& c = const_cast<httplib::Client&>(cc);
  httplib::Headers headers;
  if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
  return c.Post(path.c_str(), headers, body.dump(), "application/json");
}

inline httplib::Result getWith(const httplib::Client& cc, const std::string& path,
                               const std::string& token) {
  httplib::Client& c = const_cast<httplib::Client&>(cc);
  return c.Get(path.c_str(), {{"Authorization", "Bearer " + token}});
}

inline Json loginBody(const std::string& username, const std::string& password) {
  return Json{{"pronoteUrl", pronoteUrl()}, {"username", username}, {"password", password}};
}

// A bearer token of a fresh sign-in (fails the test when refused).
inline std::string signIn(WebUnderTest& web, const std::string& username = "jdupont",
                          const std::string& password = kPassword) {
  auto r = postJson(web.client(), "/api/auth/login", loginBody(username, password));
  EXPECT_TRUE(r);
  if (!r) return "";
  EXPECT_EQ(r->status, 200) << r->body;
  return parsed(r).value("token", std::string());
}

}  // namespace kavel::webtest
