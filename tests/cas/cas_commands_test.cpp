/*
 * Runs the CAS sign-in commands through the command table, with a fake window driver on one side
 * and a recorded list of events on the other. A test opens a window by command, then either sends
 * what the page's script would send or ends the window, and checks which events came out. The
 * central rule is that a sign-in gives one "cas-auth-result": a captured page, a captured ticket
 * or a cancellation. The other tests cover the login address, the replay guard, the cutting of
 * long messages and the window's permissions.
 */
#include "cas/cas_commands.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "bridge/dispatcher.h"
#include "common/error.h"

namespace kavel::host {
namespace {

// An entry stays in the list after its window ends, with its callback, so a test can still look at
// it or call the callback a second time.
struct FakeWindow {
  std::string url;
  bool incognito = false;
  std::string script;
  std::function<void()> onEnded;
  bool open = true;
};

// Stands for the GTK window: records what was asked, and lets a test end a window.
class FakeDriver : public CasWindowDriver {
 public:
  void open(const std::string& url, bool incognito, const std::string& initScript,
            std::function<void()> onEnded) override {
    // Thrown before anything else changes, so a failed open neither ends the current window nor
    // adds a new one.
    if (failOpen) throw Error("CasWebViewError", "window build failed");
    // The old window ends before the new one is added, so its callback runs while the replacement
    // is still being opened.
    if (!windows.empty() && windows.back().open) end(windows.size() - 1);
    windows.push_back({url, incognito, initScript, std::move(onEnded)});
  }
  void show() override { ++shows; }
  void close() override {
    if (!windows.empty() && windows.back().open) end(windows.size() - 1);
  }
  // The window goes away (closed by the teacher, replaced, or closed by the host).
  void end(size_t index) {
    // Cleared before the callback runs: if the callback leads to close(), that finds no open
    // window and does not end this one twice.
    windows[index].open = false;
    windows[index].onEnded();
  }

  std::vector<FakeWindow> windows;
  int shows = 0;
  bool failOpen = false;
};

class CasCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    driver = std::make_shared<FakeDriver>();
    // The sink keeps events in the order they are emitted, and the tests rely on that order when
    // they index the list.
    registerCasCommands(table, driver, [this](const std::string& event, const Json& payload) {
      events.emplace_back(event, payload);
    });
  }
  Json call(const std::string& name, Json args = Json::object()) {
    // The name must be registered, as the lookup result is dereferenced directly. Errors from the
    // command pass through to the test.
    return (*table.find(name))(args);
  }
  void openWindow(const std::string& url = "https://0123456a.example.net/pronote/") {
    call("open_cas_webview", {{"pronoteUrl", url}, {"incognito", false}, {"initScript", "1;"}});
  }
  // Picks out the sign-in results alone, so log or form events do not disturb the counts.
  std::vector<Json> results() const {
    std::vector<Json> out;
    for (auto& [event, payload] : events)
      if (event == "cas-auth-result") out.push_back(payload);
    return out;
  }

  CommandTable table;
  std::shared_ptr<FakeDriver> driver;
  std::vector<std::pair<std::string, Json>> events;
};

TEST(CasLoginUrl, AppendsTheTeacherPageAfterRemovingTrailingSlashes) {
  EXPECT_EQ(casLoginUrl("https://x.example.net/pronote/"),
            "https://x.example.net/pronote/professeur.html");
  EXPECT_EQ(casLoginUrl("https://x.example.net/pronote"),
            "https://x.example.net/pronote/professeur.html");
  EXPECT_EQ(casLoginUrl("http://127.0.0.1:4300/pronote///"),
            "http://127.0.0.1:4300/pronote/professeur.html");
}

// Covers an empty address, plain text, a space in the host and two schemes other than http and
// https. Each must give the same error kind with a message that is not empty.
TEST(CasLoginUrl, RefusesWhatDoesNotParseAndOtherSchemes) {
  for (const char* bad : {"", "pas une adresse", "https://exa mple.fr/pronote/",
                          "file:///etc/pronote", "javascript:alert(1)//"}) {
    try {
      casLoginUrl(bad);
      ADD_FAILURE() << "accepted " << bad;
    } catch (const Error& e) {
      EXPECT_EQ(e.name(), "CasWebViewError");
      EXPECT_STRNE(e.what(), "");
    }
  }
}

TEST_F(CasCommandsTest, OpensHiddenWithTheScriptAndEndsWithOneCancellation) {
  call("open_cas_webview", {{"pronoteUrl", "https://x.example.net/pronote/"},
                            {"incognito", true},
                            {"initScript", "console.log(1);"}});
  ASSERT_EQ(driver->windows.size(), 1u);
  EXPECT_EQ(driver->windows[0].url, "https://x.example.net/pronote/professeur.html");
  EXPECT_TRUE(driver->windows[0].incognito);
  EXPECT_EQ(driver->windows[0].script, "console.log(1);");
  // Opening alone must not ask the driver to show the window; that takes a separate
  // show_cas_webview call.
  EXPECT_EQ(driver->shows, 0);
  EXPECT_TRUE(events.empty());

  driver->end(0);
  driver->windows[0].onEnded();  // a repeated destruction notice
  ASSERT_EQ(results().size(), 1u);
  // Comparing the dumped text also fixes the key order (html, ticket, error) and requires the
  // unused fields to be present as null.
  EXPECT_EQ(results()[0].dump(),
            R"({"html":null,"ticket":null,"error":"Authentification annulée"})");
}

// Opening the second window ends the first, whose callback must not report a cancellation, since
// the sign-in goes on in the new window. Ending the second one then gives the single result.
TEST_F(CasCommandsTest, AReplacedWindowEndsSilently) {
  openWindow();
  openWindow();
  ASSERT_EQ(driver->windows.size(), 2u);
  EXPECT_FALSE(driver->windows[0].open);
  EXPECT_TRUE(results().empty());
  driver->end(1);
  EXPECT_EQ(results().size(), 1u);
}

TEST_F(CasCommandsTest, CapturesTheSessionPageThenClosesWithoutCancellation) {
  openWindow();
  call("cas_session_captured", {{"html", "<html>Start({h:1})</html>"}});
  // The capture closes the window, which runs its end callback too. The count of one below shows
  // that this callback adds no cancellation after the success.
  EXPECT_FALSE(driver->windows[0].open);
  ASSERT_EQ(results().size(), 1u);
  EXPECT_EQ(results()[0].dump(),
            R"({"html":"<html>Start({h:1})</html>","ticket":null,"error":null})");

  // A second sign-in after a finished one must report again: the result already sent for the first
  // window does not block this one.
  openWindow();
  call("cas_ticket_captured", {{"ticket", "ST-1"}});
  ASSERT_EQ(results().size(), 2u);
  EXPECT_EQ(results()[1].dump(), R"({"html":null,"ticket":"ST-1","error":null})");
}

// No window is opened here, so the relays work without one. Text arrives as a bare JSON string and
// the step as the unchanged object, while show_cas_webview reaches the driver and emits no event.
TEST_F(CasCommandsTest, RelaysTheScriptMessagesAsEvents) {
  call("cas_webview_log", {{"message", "Page loaded: https://ent.example/"}});
  Json step = {{"type", "click"}, {"url", "https://ent.example/"}, {"signature", "click:Go"}};
  call("cas_form_captured", {{"step", step}});
  call("cas_replay_failed", {{"reason", "Missing fields for sig: a|b"}});
  call("show_cas_webview");
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0], std::make_pair(std::string("cas-webview-log"),
                                      Json("Page loaded: https://ent.example/")));
  EXPECT_EQ(events[1], std::make_pair(std::string("cas-form-captured"), step));
  EXPECT_EQ(events[2],
            std::make_pair(std::string("cas-replay-failed"), Json("Missing fields for sig: a|b")));
  EXPECT_EQ(driver->shows, 1);
  // No window: showing and capturing still succeed.
  EXPECT_NO_THROW(call("cas_session_captured", {{"html", "x"}}));
}

TEST_F(CasCommandsTest, OpenFailuresRejectTheCall) {
  // Three ways to fail: an address that does not parse, a driver that throws, whose message must
  // reach the caller unchanged, and a call without its required argument.
  EXPECT_THROW(call("open_cas_webview", {{"pronoteUrl", "::"}}), Error);
  driver->failOpen = true;
  try {
    openWindow();
    FAIL();
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "window build failed");
  }
  EXPECT_THROW(call("cas_webview_log", Json::object()), Error);
}

TEST_F(CasCommandsTest, AFormComesBackAfterItsReplayIsNotReplayedAgain) {
  openWindow();
  // True tells the script to replay the form, false to leave it to the teacher. The answer depends
  // on host and signature together, and on the current window.
  auto begin = [&](const char* host, const char* signature) {
    return call("cas_replay_begin", {{"signature", signature}, {"host", host}});
  };
  EXPECT_EQ(begin("ent.example", "password|username"), Json(true));
  // The portal shows the same form again (wrong password): no second replay.
  EXPECT_EQ(begin("ent.example", "password|username"), Json(false));
  EXPECT_EQ(begin("ent.example", "password|username"), Json(false));
  // Another form, or the same fields on another host, are other steps.
  EXPECT_EQ(begin("ent.example", "otp"), Json(true));
  EXPECT_EQ(begin("idp.example", "password|username"), Json(true));
  // A new sign-in window starts afresh.
  openWindow();
  EXPECT_EQ(begin("ent.example", "password|username"), Json(true));
  EXPECT_THROW(call("cas_replay_begin", {{"signature", "x"}}), Error);
}

// Closing by command counts as giving up, so it produces the same cancellation as a window closed
// by hand, and a second close adds nothing.
TEST_F(CasCommandsTest, CancelClosesTheWindowAndEndsTheSignIn) {
  openWindow();
  call("close_cas_webview");
  EXPECT_FALSE(driver->windows[0].open);
  ASSERT_EQ(results().size(), 1u);
  EXPECT_EQ(results()[0]["error"], "Authentification annulée");
  EXPECT_NO_THROW(call("close_cas_webview"));  // no window: nothing to do
  EXPECT_EQ(results().size(), 1u);
}

TEST_F(CasCommandsTest, LongLinesFromThePageAreCut) {
  // The limit counts bytes. With limit - 1 letters in front, the two bytes of "é" straddle it, so
  // the cut must move back one byte and drop the whole character.
  call("cas_webview_log", {{"message", std::string(kCasLogLimit - 1, 'a') + "é" + "tail"}});
  call("cas_replay_failed", {{"reason", std::string(10 * kCasLogLimit, 'r')}});
  ASSERT_EQ(events.size(), 2u);
  const std::string line = events[0].second.get<std::string>();
  EXPECT_EQ(line, std::string(kCasLogLimit - 1, 'a') + "…");  // not half a character
  // The ellipsis comes on top of the limit: the full limit of letters is kept, then "…" is added.
  EXPECT_EQ(events[1].second.get<std::string>(), std::string(kCasLogLimit, 'r') + "…");
}

TEST(CasPermissions, TheSignInWindowMayOnlyCallItsOwnCommands) {
  WindowPermissions permissions = WindowPermissions::hostDefaults();
  for (const char* allowed :
       {"show_cas_webview", "cas_webview_log", "cas_form_captured", "cas_replay_failed",
        "cas_replay_begin", "cas_ticket_captured", "cas_session_captured"})
    EXPECT_TRUE(permissions.allowed(kCasWindowLabel, allowed)) << allowed;
  // Opening and closing belong to the host's side, so the sign-in page is refused them even though
  // they are CAS commands as well.
  for (const char* refused :
       {"open_cas_webview", "close_cas_webview", "raw_fetch", "store_get", "login_cas"})
    EXPECT_FALSE(permissions.allowed(kCasWindowLabel, refused)) << refused;
}

}  // namespace
}  // namespace kavel::host
