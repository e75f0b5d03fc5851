/*
 * Checks the request queue, the numbered request exchange and the keep-alive timer against an
 * in-process fake server. A test registers handlers by function name on the fake, gets a session
 * wired to the fake's fetcher, then calls it through the queue and compares replies with the order
 * counter. That counter is the shared state to watch: an answered exchange moves it by two, one
 * number for the request and one for the reply. Sessions are declared after the fake and the data
 * their handlers capture, so they are destroyed first and a running timer can't touch freed
 * objects.
 */
#include "pronote/session.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "common/diagnostics.h"
#include "failures.h"
#include "fake_pronote.h"
#include "pronote/crypto.h"

using namespace kavel;
using namespace kavel::pronote;
using kavel::test::errorName;
using namespace std::chrono_literals;

namespace {

// Polls every 5 ms for up to 2000 rounds, so about 10 seconds. The condition is evaluated once
// more at the end, so it must stay true once reached. A failed ASSERT here returns from this
// helper but not from the calling test.
void waitUntil(const std::function<bool()>& cond) {
  for (int i = 0; i < 2000 && !cond(); ++i) std::this_thread::sleep_for(5ms);
  ASSERT_TRUE(cond());
}

// A session already past bootstrap, talking to `fake` (IV known to both sides).
Session sessionFor(test::FakePronote& fake, Version version = {2025, 1, 3}) {
  Session s = createSessionHandle(fake.fetcher());
  SessionInformation info;
  info.url = fake.ctx.url;
  info.id = fake.ctx.sessionId;
  info.accountKind = fake.ctx.accountKind;
  info.aesIV = randomBytes(16);
  s->information = info;
  InstanceParameters instance;
  instance.version = version;
  s->instance = instance;
  // The IV is random on each call, so the fake has to be given the same one, along with the same
  // version.
  fake.ctx.aesIV = info.aesIV;
  fake.ctx.version = version;
  return s;
}

}  // namespace

TEST(PronoteRequestQueue, RunsTasksInArrivalOrder) {
  RequestQueue q;
  std::promise<void> release;
  // Holds the first task inside the queue so that the five later ones pile up behind it in a known
  // order.
  std::shared_future<void> gate = release.get_future().share();
  std::vector<int> order;
  std::mutex m;
  std::thread first([&] {
    q.run([&] {
      gate.wait();
      std::lock_guard l(m);
      order.push_back(0);
    });
  });
  // The count includes the task that is running: the blocked one alone gives 1, and with task 1
  // waiting behind it the count is 2.
  waitUntil([&] { return q.pending() == 1; });
  std::vector<std::thread> others;
  for (int i = 1; i <= 5; ++i) {
    others.emplace_back([&, i] {
      try {
        q.run([&, i] {
          std::lock_guard l(m);
          order.push_back(i);
          // Thrown after the push, so 2 still appears in the order. The exception must come out of
          // this caller's run() while tasks 3 to 5 go on.
          if (i == 2) throw std::runtime_error("task 2 fails");
        });
      } catch (const std::runtime_error&) {
        EXPECT_EQ(i, 2);
      }
    });
    // Each task takes its place in the queue before the next one is queued.
    waitUntil([&] { return q.pending() == static_cast<std::size_t>(i + 1); });
  }
  release.set_value();
  first.join();
  for (auto& t : others) t.join();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(q.pending(), 0u);
}

TEST(PronoteRequestQueue, FailedTaskPassesItsFailureAndReleasesTheQueue) {
  RequestQueue q;
  EXPECT_THROW(q.run([]() -> int { throw Error("X", "boom"); }), Error);
  EXPECT_EQ(q.run([] { return 42; }), 42);
}

TEST(PronoteRequest, OrderCounterAndDiagnostics) {
  test::FakePronote fake;
  fake.handlers["PageEmploiDuTemps"] = [](const Json& p) {
    return Json{{"data", {{"echo", p["data"]["numeroSemaine"]}}}};
  };
  Session s = sessionFor(fake);
  std::vector<std::string> lines;
  // The sink writes to a local vector by reference, so it is removed before the first ASSERT that
  // could leave the test early.
  setDiagnosticSink([&](std::string_view l) { lines.emplace_back(l); });
  // First request of a session: empty IV for the request, session IV for the reply.
  Json reply = request(*s, "PageEmploiDuTemps", Json{{"data", {{"numeroSemaine", 12}}}});
  EXPECT_EQ(reply["data"]["echo"], 12);
  // The request took number 1 and the reply number 2, so the next request is logged with 3 and
  // leaves the counter at 4.
  EXPECT_EQ(s->information->order, 2);
  reply = RequestFN(*s, "PageEmploiDuTemps", Json{{"data", {{"numeroSemaine", 13}}}}).send().data;
  EXPECT_EQ(reply["data"]["echo"], 13);
  EXPECT_EQ(s->information->order, 4);
  setDiagnosticSink(nullptr);
  // Guards the fixed indexes below: entry 0 belongs to the first request and entry 2 to the
  // second.
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0].substr(0, lines[0].find("appelfonction")),
            "[RequestFN] PageEmploiDuTemps → /pronote/");
  EXPECT_NE(lines[0].find(" (order: 1)"), std::string::npos);
  // The log line shows the path but must not contain the full address.
  EXPECT_EQ(lines[0].find(fake.ctx.url), std::string::npos);
  EXPECT_NE(lines[2].find(" (order: 3)"), std::string::npos);
  EXPECT_EQ(fake.requests.at(0).method, "POST");
}

TEST(PronoteRequest, ConcurrentCallsOfOneSessionAreSerialised) {
  test::FakePronote fake;
  std::atomic<int> inFlight{0};
  std::atomic<int> maxInFlight{0};
  fake.beforeReply = [&] {
    int now = ++inFlight;
    maxInFlight = std::max(maxInFlight.load(), now);
    // Keeps a call in flight long enough for an overlapping one to be counted.
    std::this_thread::sleep_for(2ms);
    --inFlight;
  };
  fake.handlers["F"] = [](const Json& p) { return Json{{"data", p["data"]}}; };
  Session s = sessionFor(fake);
  std::vector<std::thread> threads;
  std::atomic<int> ok{0};
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&, i] {
      // Each thread sends its own number, so a reply handed to the wrong caller would leave ok
      // below 8.
      if (request(*s, "F", Json{{"data", i}})["data"] == i) ++ok;
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(ok, 8);
  EXPECT_EQ(maxInFlight, 1);
  EXPECT_EQ(s->information->order, 16);
}

TEST(PronoteRequest, ReplyFailuresAreClassifiedAndTheQueueGoesOn) {
  test::FakePronote fake;
  // A bare string in place of an object; the failure is recognised from the page's text.
  fake.handlers["Expired"] = [](const Json&) { return Json("<html>La page a expiré</html>"); };
  fake.handlers["Fine"] = [](const Json&) { return Json{{"data", {{"ok", true}}}}; };
  Session s = sessionFor(fake);
  EXPECT_EQ(errorName([&] { request(*s, "Expired", Json::object()); }), "SessionExpiredError");
  EXPECT_EQ(request(*s, "Fine", Json::object())["data"]["ok"], true);
}

TEST(PronoteRequest, UnansweredRequestMakesTheSessionUnusable) {
  test::FakePronote fake;
  int calls = 0;
  Session s = sessionFor(fake);
  s->fetcher = [&](const http::FetchRequest&) -> http::FetchResponse {
    ++calls;
    // Carries no requestSent detail, so the client can't tell whether the server counted the
    // request. The order number can't be reused, and the session is given up.
    throw Error("TimeoutError", "Timeout was reached");
  };
  EXPECT_EQ(errorName([&] { request(*s, "F", Json::object()); }), "TimeoutError");
  EXPECT_TRUE(s->unusable());
  EXPECT_EQ(errorName([&] { request(*s, "F", Json::object()); }), "SessionUnusableError");
  // The second call was refused before it reached the fetcher.
  EXPECT_EQ(calls, 1);
}

// A failure known to come before sending (no connection) takes the order number back: the
// server never saw it, so the next call carries it and the session goes on.
TEST(PronoteRequest, RequestThatNeverLeftKeepsTheSessionInStep) {
  test::FakePronote fake;
  fake.handlers["F"] = [](const Json&) { return Json{{"data", {{"ok", true}}}}; };
  Session s = sessionFor(fake);
  const http::Fetcher reachable = s->fetcher;
  EXPECT_EQ(request(*s, "F", Json::object())["data"]["ok"], true);
  EXPECT_EQ(s->information->order, 2);
  bool fresh = false;
  s->fetcher = [&](const http::FetchRequest& r) -> http::FetchResponse {
    fresh = r.freshConnection;
    // The requestSent flag set to false is what separates this failure from a timeout and lets the
    // order go back to 2.
    throw Error("HttpError", "Couldn't connect to server", Json{{"requestSent", false}});
  };
  EXPECT_EQ(errorName([&] { presence(*s); }), "HttpError");
  EXPECT_TRUE(fresh);  // keep-alives never ride on a connection that may have died
  EXPECT_FALSE(s->unusable());
  EXPECT_EQ(s->information->order, 2);
  s->fetcher = reachable;
  EXPECT_EQ(request(*s, "F", Json::object())["data"]["ok"], true);
  EXPECT_EQ(s->information->order, 4);
}

TEST(PronotePresence, FunctionFollowsTheVersionAndTheTimerRunsThroughTheQueue) {
  // Two versions on either side of the switch: 2024.3.8 still sends Presence, 2024.3.9 already
  // sends Navigation.
  for (Version v : {Version{2024, 3, 8}, Version{2024, 3, 9}}) {
    test::FakePronote fake;
    std::vector<Json> payloads;
    std::mutex m;
    for (const char* name : {"Presence", "Navigation"})
      fake.handlers[name] = [&](const Json& p) {
        std::lock_guard l(m);
        payloads.push_back(p);
        return Json::object();
      };
    Session s = sessionFor(fake, v);
    presence(*s);
    startPresenceInterval(*s, 10ms);
    startPresenceInterval(*s, 10ms);  // replaces, never doubles
    EXPECT_TRUE(s->hasPresence());
    // One payload comes from the direct call above, so three prove that the timer fired at least
    // twice.
    waitUntil([&] {
      std::lock_guard l(m);
      return payloads.size() >= 3;
    });
    clearPresenceInterval(*s);
    clearPresenceInterval(*s);  // no timer: nothing happens
    EXPECT_FALSE(s->hasPresence());
    std::lock_guard l(m);
    if (v < kVersion2024_3_9) {
      EXPECT_EQ(fake.calls.at(0), "Presence");
      EXPECT_EQ(payloads.at(0), Json::parse(R"({"_Signature_":{"onglet":7}})"));
    } else {
      EXPECT_EQ(fake.calls.at(0), "Navigation");
      EXPECT_EQ(payloads.at(0),
                Json::parse(R"({"Signature":{"onglet":7},"data":{"onglet":7,"ongletPrec":7}})"));
    }
    // Orders stay consistent: every keep-alive passed through the queue.
    EXPECT_EQ(s->information->order % 2, 0);
  }
}

TEST(PronotePresence, FailingKeepAliveKeepsTheTimerRunning) {
  test::FakePronote fake;
  std::atomic<int> count{0};
  fake.handlers["Navigation"] = [&](const Json&) {
    ++count;
    return Json("<html>La page a expiré</html>");
  };
  Session s = sessionFor(fake, {2025, 1, 3});
  startPresenceInterval(*s, 5ms);
  // A third call can only come if the timer survived the two failures before it.
  waitUntil([&] { return count >= 3; });
  s.reset();  // destroying the session stops its timer
}
