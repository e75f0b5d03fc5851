/*
 * Drives a SessionClient over real local sockets to check connection reuse, redirect handling, the
 * default user agent and the error kinds of failed fetches. Every route handler records the
 * client's remote port, so the count of distinct ports stands for the count of TCP connections
 * opened. The routes are registered before the server starts, and the timeout test swaps the
 * fixture for a listener that never replies.
 */
#include "http/session_client.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

#include "common/error.h"
#include "test_server.h"

namespace kavel::http {
namespace {

class SessionClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& r = server_.routes();
    r.Get("/connection", [this](const httplib::Request& req, httplib::Response& res) {
      remember(req);
      res.set_content(req.get_header_value("User-Agent"), "text/plain");
    });
    r.Post("/connection", [this](const httplib::Request& req, httplib::Response& res) {
      remember(req);
      res.set_content("posted " + req.body, "text/plain");
    });
    r.Get("/moved", [this](const httplib::Request& req, httplib::Response& res) {
      remember(req);
      res.status = 302;
      res.set_header("Location", "/connection");
    });
    server_.start();
  }

  // Handlers run on the server's own threads while the test thread reads the count, so both sides
  // take the mutex. A reused connection keeps its port, and the set then gains nothing.
  void remember(const httplib::Request& req) {
    std::lock_guard lock(mutex_);
    ports_.insert(req.remote_port);
  }
  size_t connections() {
    std::lock_guard lock(mutex_);
    return ports_.size();
  }

  test::TestServer server_;
  std::mutex mutex_;
  std::set<int> ports_;
};

TEST_F(SessionClientTest, ReusesItsConnection) {
  SessionClient client;
  for (const char* method : {"GET", "POST", "GET", "POST"}) {
    FetchRequest request;
    request.url = server_.url("/connection");
    request.method = method;
    request.content = "x";
    const FetchResponse response = client.fetch(request);
    EXPECT_EQ(response.status, 200);
    // The GET route echoes the User-Agent, so an empty body shows that the bare client sends none.
    EXPECT_EQ(response.content, std::string(method) == "POST" ? "posted x" : "");
  }
  EXPECT_EQ(connections(), 1u);
}

// A keep-alive after a network drop must not ride on a kept connection that may be dead.
TEST_F(SessionClientTest, FreshConnectionOnRequest) {
  SessionClient client;
  FetchRequest request;
  request.url = server_.url("/connection");
  client.fetch(request);
  client.fetch(request);
  EXPECT_EQ(connections(), 1u);
  // The first two fetches share one port; this flag must force a second, taking the count from 1
  // to 2.
  request.freshConnection = true;
  client.fetch(request);
  EXPECT_EQ(connections(), 2u);
}

TEST_F(SessionClientTest, RedirectModes) {
  SessionClient client;
  FetchRequest request;
  request.url = server_.url("/moved");
  const FetchResponse followed = client.fetch(request);
  EXPECT_EQ(followed.status, 200);
  request.manualRedirect = true;
  const FetchResponse manual = client.fetch(request);
  EXPECT_EQ(manual.status, 302);
  EXPECT_EQ(manual.get("Location"), "/connection");
}

TEST_F(SessionClientTest, NativeFetcherAddsTheDefaultUserAgentOnlyWhenMissing) {
  const Fetcher fetcher = makeNativeFetcher(std::make_shared<SessionClient>());
  FetchRequest request;
  request.url = server_.url("/connection");
  EXPECT_EQ(fetcher(request).content, kDefaultUserAgent);
  // The odd casing proves that header names are compared without regard to case before the default
  // is added.
  request.headers = {{"uSeR-aGeNt", "mine"}};
  EXPECT_EQ(fetcher(request).content, "mine");
}

TEST(SessionClientTimeout, ServerThatNeverAnswers) {
  test::SilentServer silent;
  SessionClient client(NetworkLimits{200, 1});
  FetchRequest request;
  request.url = silent.url("/");
  try {
    client.fetch(request);
    // The checks sit in the catch block, so a fetch that returned normally would pass unnoticed
    // without this line.
    ADD_FAILURE() << "no timeout";
  } catch (const Error& e) {
    EXPECT_EQ(e.name(), "TimeoutError");
    EXPECT_THAT(e.what(), ::testing::HasSubstr(silent.url("/")));
  }
  // A refused connection is a plain HTTP error, not a timeout.
  request.url = "http://127.0.0.1:1/";
  try {
    client.fetch(request);
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.name(), "HttpError");
  }
}

}  // namespace
}  // namespace kavel::http
