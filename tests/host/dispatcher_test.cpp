// The command bridge without a web view: exact names, permissions per window, malformed
// calls, failures carried as {name, message, ...extra}, and commands off the caller's thread.
#include "bridge/dispatcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

namespace {
using namespace kavel::host;
using kavel::Json;

// What the reply callback received, with the thread it ran on, so that a test can tell a pool
// thread from its own.
struct Reply {
  bool ok;
  Json value;
  std::thread::id thread;
};

// The handlers are added in the constructor's body, after dispatcher_ has been built from table_,
// so these tests rely on the dispatcher seeing commands that are added later.
class DispatcherTest : public ::testing::Test {
 protected:
  DispatcherTest() {
    // Makes a handler that echoes its command name and arguments, which shows what reached it. The
    // name is kept as a pointer, so it must be a string literal or live as long as the table.
    auto record = [](const char* name) {
      return [name](const Json& args) -> Json { return Json{{"command", name}, {"args", args}}; };
    };
    table_.add("raw_fetch", record("raw_fetch"));
    table_.add("cas_webview_log", record("cas_webview_log"));
    table_.add("show_cas_webview", record("show_cas_webview"));
    table_.add("needs_url",
               [](const Json& args) -> Json { return kavel::requireString(args, "url"); });
    // The third argument of the error holds members that must reach the caller beside name and
    // message.
    table_.add("fails", [](const Json&) -> Json {
      throw kavel::Error("TwoFactorRequired", "PIN needed", Json{{"pendingId", "p-1"}});
    });
    // An exception that is not a kavel::Error, for the dispatcher's general failure path.
    table_.add("throws_std", [](const Json&) -> Json { throw std::runtime_error("boom"); });
  }

  // Turns the asynchronous dispatch into a blocking call. Without a frameKey the message needs no
  // key member; with one, the two must agree.
  Reply call(const std::string& window, const std::string& message,
             const std::string* frameKey = nullptr) {
    std::promise<Reply> promise;
    dispatcher_.dispatch(
        window, message,
        [&](bool ok, std::string json) {
          promise.set_value({ok, Json::parse(json), std::this_thread::get_id()});
        },
        frameKey);
    auto future = promise.get_future();
    // A reply later than ten seconds is recorded as a failure, but get() below still waits for it,
    // so the promise that the callback refers to stays alive until then.
    EXPECT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    return future.get();
  }

  // Members are built in this order and destroyed in reverse, so the table and the pool exist
  // before the dispatcher and outlast it.
  kavel::CommandTable table_;
  TaskPool pool_{2};
  Dispatcher dispatcher_{table_, WindowPermissions::hostDefaults(), pool_};
};

TEST_F(DispatcherTest, AcceptedCallsRunOnThePoolAndReturnTheirJson) {
  Reply r =
      call("main", R"({"command":"raw_fetch","args":{"url":"http://x/","maxRedirections":0}})");
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.value, (Json{{"command", "raw_fetch"},
                           {"args", {{"url", "http://x/"}, {"maxRedirections", 0}}}}));
  // The callback ran on another thread, so a caller that touches the user interface in it has to
  // hop back by itself.
  EXPECT_NE(r.thread, std::this_thread::get_id());
  // Missing or null arguments are an empty object.
  EXPECT_EQ(call("main", R"({"command":"show_cas_webview"})").value["args"], Json::object());
  EXPECT_EQ(call("main", R"({"command":"show_cas_webview","args":null})").value["args"],
            Json::object());
}

// The cases also fix the order of the checks. open_cas_webview is not in this table, yet cas-login
// gets a PermissionError for it, so permission is decided before the command is looked up. From
// main the same situation gives "unknown command".
TEST_F(DispatcherTest, RejectionsCarryANameAndAClearMessage) {
  struct Case {
    const char* window;
    const char* message;
    const char* name;
    const char* text;
  } cases[] = {
      {"main", R"({"command":"Raw_fetch","args":{}})", "CommandError", "unknown command Raw_fetch"},
      {"main", R"({"command":"RAW_FETCH"})", "CommandError", "unknown command RAW_FETCH"},
      {"main", R"({"command":"nope"})", "CommandError", "unknown command nope"},
      {"cas-login", R"({"command":"raw_fetch","args":{"url":"http://x/"}})", "PermissionError",
       "command raw_fetch is not allowed from window cas-login"},
      {"cas-login", R"({"command":"open_cas_webview","args":{}})", "PermissionError",
       "command open_cas_webview is not allowed from window cas-login"},
      {"elsewhere", R"({"command":"cas_webview_log","args":{}})", "PermissionError",
       "command cas_webview_log is not allowed from window elsewhere"},
      {"main", "not json", "CommandError", "malformed command call: not JSON"},
      {"main", "", "CommandError", "malformed command call: not JSON"},
      {"main", R"({"args":{}})", "CommandError", "malformed command call: no command name"},
      {"main", R"({"command":7})", "CommandError", "malformed command call: no command name"},
      {"main", R"({"command":"raw_fetch","args":[1,2]})", "CommandError",
       "arguments of command raw_fetch must be an object"},
      {"main", R"({"command":"needs_url","args":{"url":5}})", "CommandError",
       "argument 'url' must be a text"},
      {"main", R"({"command":"throws_std"})", "CommandError", "command throws_std failed: boom"},
  };
  for (const auto& c : cases) {
    Reply r = call(c.window, c.message);
    EXPECT_FALSE(r.ok) << c.message;
    // The whole object is compared, so a member added to the rejection by mistake fails the test
    // as well.
    EXPECT_EQ(r.value, (Json{{"name", c.name}, {"message", c.text}})) << c.message;
  }
}

// The extra members are merged at the top level: pendingId stands next to name and message, not
// inside a nested object.
TEST_F(DispatcherTest, ErrorExtraMembersTravelWithTheRejection) {
  Reply r = call("main", R"({"command":"fails"})");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.value,
            (Json{{"name", "TwoFactorRequired"}, {"message", "PIN needed"}, {"pendingId", "p-1"}}));
}

TEST_F(DispatcherTest, SecondaryWindowMayCallOnlyItsScriptCommands) {
  EXPECT_TRUE(call("cas-login", R"({"command":"cas_webview_log","args":{"message":"hi"}})").ok);
  EXPECT_TRUE(call("cas-login", R"({"command":"show_cas_webview"})").ok);
  // The permissions are asked directly here, because most of these commands have no handler in the
  // fixture's table.
  auto p = WindowPermissions::hostDefaults();
  for (const char* allowed : {"cas_webview_log", "cas_form_captured", "cas_replay_failed",
                              "cas_ticket_captured", "cas_session_captured", "show_cas_webview"})
    EXPECT_TRUE(p.allowed("cas-login", allowed)) << allowed;
  // Speech belongs to the main window: a remote page must not talk through the teacher's
  // speakers.
  for (const char* refused : {"raw_fetch", "open_cas_webview", "store_get", "plugin_http_fetch",
                              "speech_speak", "speech_stop", "speech_voices"})
    EXPECT_FALSE(p.allowed("cas-login", refused)) << refused;
  EXPECT_TRUE(p.allowed("main", "raw_fetch"));
  EXPECT_TRUE(p.allowed("main", "speech_speak"));
}

TEST_F(DispatcherTest, OnlyTheBridgeHoldingTheWindowsKeyIsHeard) {
  const std::string key = "k-123";
  // A fragment without braces, so that each message below can be closed with the right key, a
  // wrong one or none.
  const char* log = R"("command":"cas_webview_log","args":{"message":"hi"})";
  EXPECT_TRUE(call("cas-login", std::string("{") + log + R"(,"key":"k-123"})", &key).ok);
  // A sub-frame posting to the message handler itself knows no key, or a wrong one.
  for (const std::string& message :
       {std::string("{") + log + "}", std::string("{") + log + R"(,"key":"k-12"})",
        std::string("{") + log + R"(,"key":null})"}) {
    // The three messages have no key, a key that is only the beginning of the right one (k-12
    // against k-123), and a null key. All get the same answer, which does not tell which of these
    // was wrong.
    Reply r = call("cas-login", message, &key);
    EXPECT_FALSE(r.ok) << message;
    EXPECT_EQ(r.value, (Json{{"name", "PermissionError"},
                             {"message", "calls are only accepted from the window's own page"}}));
  }
}

TEST_F(DispatcherTest, TheSignInWindowsCallsAreBounded) {
  // The padding alone is as long as the limit, so the JSON around it pushes the whole message
  // over.
  const std::string padding(kCasMessageLimit, 'x');
  Reply big =
      call("cas-login", R"({"command":"cas_webview_log","args":{"message":")" + padding + R"("}})");
  EXPECT_FALSE(big.ok);
  // Size is reported as a CommandError, although the command itself is allowed from this window.
  EXPECT_EQ(big.value, (Json{{"name", "CommandError"},
                             {"message", "command call too large from window cas-login"}}));
  // The main window sends files and pages of any size.
  EXPECT_TRUE(
      call("main", R"({"command":"cas_webview_log","args":{"message":")" + padding + R"("}})").ok);
}

}  // namespace

// Network commands stuck on silent servers fill their own lane; the local commands (store,
// keyring, windows) still run.
TEST(DispatcherLanes, NetworkCommandsThatWaitDoNotHoldUpLocalOnes) {
  kavel::CommandTable table;
  // The handler has to be copyable and several calls wait on the same event, so the future is
  // shared; a plain std::future can be neither copied nor waited on by several holders.
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  table.add(
      "raw_fetch",
      [released](const Json&) -> Json {
        released.wait();
        return Json();
      },
      kavel::CommandLane::Network);
  // No lane is given here; the check below shows that Local is the default.
  table.add("store_get", [](const Json&) -> Json { return "value"; });
  EXPECT_EQ(table.lane("raw_fetch"), kavel::CommandLane::Network);
  EXPECT_EQ(table.lane("store_get"), kavel::CommandLane::Local);

  TaskPool pool{2};
  Dispatcher dispatcher{table, WindowPermissions::hostDefaults(), pool};
  // Atomic because the callbacks increment it from pool threads while the test reads it.
  std::atomic<int> fetched{0};
  for (int i = 0; i < 4; ++i)  // more than the lane's workers: two run, two wait
    dispatcher.dispatch("main", R"({"command":"raw_fetch"})",
                        [&](bool, std::string) { ++fetched; });
  std::promise<std::string> stored;
  dispatcher.dispatch("main", R"({"command":"store_get"})",
                      [&](bool, std::string json) { stored.set_value(json); });
  auto answer = stored.get_future();
  ASSERT_EQ(answer.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(answer.get(), "\"value\"");
  // Still zero, so the local answer arrived while every fetch was blocked and not after one had
  // finished.
  EXPECT_EQ(fetched, 0);
  // Frees the waiting handlers. The loop that follows waits for all four callbacks, since they
  // refer to fetched, which is destroyed before the pool.
  release.set_value();
  while (fetched < 4) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}
