// The speech commands on a real Speech Dispatcher (a private daemon per test process, see
// speech_daemon.h): French voices listed, French text turned into sound, the events' order,
// stopping and replacing, and the typed error when the service cannot be reached.
#include "speech/speech_commands.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "../suite_setup.h"
#include "speech/speechd_output.h"
#include "speech_daemon.h"

namespace {
using namespace kavel::host;
using kavel::Json;
using namespace std::chrono_literals;

// Has to be long enough to be still in progress when a test stops or replaces it after its start
// event. With a short text the end could arrive first, with interrupted false.
constexpr const char* kLongText =
    "Emploi du temps. Lundi 2 septembre, quatre cours. Huit heures à neuf heures, "
    "mathématiques, quatrième B, salle 12. Neuf heures à dix heures, français, cinquième A, "
    "salle 4. Dix heures à onze heures, histoire-géographie, sixième C, salle 7.";

// The events the page would receive, in order.
class EventLog {
 public:
  // Events may arrive on another thread than the test's, hence the lock. The waiter is woken for
  // every event and decides itself whether it was the one it wanted.
  void add(const std::string& event, const Json& payload) {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back({{"event", event}, {"payload", payload}});
    changed_.notify_all();
  }
  // Waits until an event with that name and id arrived; returns all events so far.
  std::vector<Json> waitFor(const std::string& event, const std::string& id,
                            std::chrono::seconds limit = 30s) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The search covers the whole log and not only new events, so an event that arrived before the
    // wait began is found at once.
    bool seen = changed_.wait_for(lock, limit, [&] {
      for (auto& e : events_)
        if (e["event"] == event && e["payload"]["id"] == id) return true;
      return false;
    });
    // A timeout is recorded as a failure but does not end the test. The caller still gets the
    // events so far, and its own comparison then shows what did arrive.
    EXPECT_TRUE(seen) << "no " << event << " for " << id;
    return events_;
  }
  // Does not wait, so it suits only events that must already be there when a command has returned,
  // or the check that there are none.
  std::vector<Json> all() {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Json> events_;
};

// These two build events in the shape EventLog stores, so whole lists can be compared with ==.
Json start(const std::string& id) { return {{"event", "speech-start"}, {"payload", {{"id", id}}}}; }
Json end(const std::string& id, bool interrupted) {
  return {{"event", "speech-end"}, {"payload", {{"id", id}, {"interrupted", interrupted}}}};
}

// The daemon is shared by the suite, while the command table and the event log are new for each
// test. Events can therefore be compared from the start of the log, but sound has to be measured
// against a mark taken beforehand.
class SpeechCommandsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    kavel::test::suiteSetupOrExit([] { daemon_ = new kavel::test::SpeechDaemon(); });
  }
  static void TearDownTestSuite() {
    delete daemon_;
    daemon_ = nullptr;
  }

  // Registers the commands on an output connected to the private daemon, with the event log in the
  // place of the page.
  SpeechCommandsTest() {
    SpeechDispatcherOptions options{daemon_->address(), false};
    registerSpeechCommands(
        table_,
        [options](SpeechProgressSink sink) {
          // The options are captured by copy, because this factory may be called after the
          // constructor has returned.
          return makeSpeechDispatcherOutput(std::move(sink), options);
        },
        [this](const std::string& event, const Json& payload) { events_.add(event, payload); });
  }

  // Runs a command directly on the test's thread and lets its exception through, which the
  // argument checks rely on.
  Json call(const std::string& name, const Json& args = Json::object()) {
    const kavel::CommandFn* fn = table_.find(name);
    EXPECT_NE(fn, nullptr) << name;
    return (*fn)(args);
  }

  static kavel::test::SpeechDaemon* daemon_;
  EventLog events_;
  kavel::CommandTable table_;  // last: its commands go before the log they write to
};
kavel::test::SpeechDaemon* SpeechCommandsTest::daemon_ = nullptr;

// An empty list would pass the loop unnoticed, so it is ruled out first. Each voice must be
// French, and at least one must be exactly fr-FR.
TEST_F(SpeechCommandsTest, ListsFrenchVoicesOnly) {
  Json voices = call("speech_voices");
  ASSERT_TRUE(voices.is_array());
  ASSERT_FALSE(voices.empty());
  bool france = false;
  for (auto& v : voices) {
    const std::string language = v["language"];
    EXPECT_EQ(language.substr(0, 2), "fr") << v.dump();
    EXPECT_FALSE(v["name"].get<std::string>().empty());
    france = france || language == "fr-FR";
  }
  EXPECT_TRUE(france) << "no voice of France among " << voices.size();
}

TEST_F(SpeechCommandsTest, FrenchTextBecomesSoundBetweenStartAndEnd) {
  // The mark is taken before speaking, so sound from earlier tests on the same daemon is not
  // counted.
  const auto before = daemon_->audioBytes();
  EXPECT_TRUE(call("speech_speak",
                   {{"id", "u1"}, {"text", "Bonjour. Un, deux, trois, quatre."}, {"rate", 1.05}})
                  .is_null());
  // Comparing the full list, and not only looking for the end event, also rules out repeated or
  // misplaced events.
  auto events = events_.waitFor("speech-end", "u1");
  EXPECT_EQ(events, (std::vector<Json>{start("u1"), end("u1", false)}));
  // A second of speech at the module's rate is thousands of samples.
  EXPECT_GT(daemon_->audibleSamplesSince(before), 4000u);
}

TEST_F(SpeechCommandsTest, StopEndsTheTextAsInterrupted) {
  call("speech_speak", {{"id", "long"}, {"text", kLongText}});
  // Waiting for the start makes sure that there is something to interrupt. Otherwise the stop
  // could arrive before the text was being said.
  events_.waitFor("speech-start", "long");
  call("speech_stop");
  EXPECT_EQ(events_.waitFor("speech-end", "long"),
            (std::vector<Json>{start("long"), end("long", true)}));
  // Stopping again, with nothing being said, is harmless.
  EXPECT_TRUE(call("speech_stop").is_null());
}

TEST_F(SpeechCommandsTest, ANewTextReplacesTheOneBeingSaid) {
  call("speech_speak", {{"id", "first"}, {"text", kLongText}});
  events_.waitFor("speech-start", "first");
  call("speech_speak", {{"id", "second"}, {"text", "Notes."}});
  // The end of the second text is the last event expected, so by then the list is complete. The
  // first text must be reported as interrupted before the second one starts.
  EXPECT_EQ(events_.waitFor("speech-end", "second"),
            (std::vector<Json>{start("first"), end("first", true), start("second"),
                               end("second", false)}));
}

// Whatever the voice name, the text has to be spoken to its end. A name that is not in the list
// leads to neither an error nor silence.
TEST_F(SpeechCommandsTest, ChosenVoiceSpeaksAndUnknownNamesFallBackToFrench) {
  Json voices = call("speech_voices");
  std::string chosen;
  // There is no break, so the last voice with a variant is taken. Such a voice is a stricter test
  // of the choice than a plain one.
  for (auto& v : voices)
    if (v["variant"] != "none") chosen = v["name"];
  ASSERT_FALSE(chosen.empty());
  struct Case {
    std::string id;
    std::string voice;
  } cases[] = {
      {"listed", chosen},
      {"web-voice", "Amelie (Francais, femme) - Naturelle"},
      // Never passed on to the service: it would read the line break as a second command.
      {"forged", "French (France)\r\nQUIT"},
  };
  // The log keeps growing over the cases, so only its last event is compared. The distinct ids
  // keep waitFor from matching an earlier case.
  for (const auto& c : cases) {
    const auto before = daemon_->audioBytes();
    call("speech_speak", {{"id", c.id}, {"text", "Cahier de textes."}, {"voice", c.voice}});
    auto events = events_.waitFor("speech-end", c.id);
    EXPECT_EQ(events.back(), end(c.id, false)) << c.id;
    EXPECT_GT(daemon_->audibleSamplesSince(before), 1000u) << c.id;
  }
}

// Read without waiting: with nothing to say, both events must have been delivered before the
// command returns.
TEST_F(SpeechCommandsTest, BlankTextStartsAndEndsAtOnce) {
  call("speech_speak", {{"id", "blank"}, {"text", "  \n"}});
  EXPECT_EQ(events_.all(), (std::vector<Json>{start("blank"), end("blank", false)}));
}

// The first text is finished before the daemon stops, so only the lost connection is tested. The
// output was given its address once, in the constructor, so the restarted daemon has to be
// reachable there and the next text has to connect anew.
TEST_F(SpeechCommandsTest, ADaemonThatQuitIsReachedAgain) {
  call("speech_speak", {{"id", "before"}, {"text", "Un."}});
  events_.waitFor("speech-end", "before");
  daemon_->stop();
  daemon_->start();
  call("speech_speak", {{"id", "after"}, {"text", "Deux."}});
  EXPECT_EQ(events_.waitFor("speech-end", "after").back(), end("after", false));
}

// The cases are a missing id, a missing text, a text that is a number and a rate that is a string.
// None may cause an event, so the page sees no start for a call that was rejected.
TEST_F(SpeechCommandsTest, ArgumentsAreCheckedFirst) {
  for (const Json& args : {Json{{"text", "x"}}, Json{{"id", "a"}}, Json{{"id", "a"}, {"text", 3}},
                           Json{{"id", "a"}, {"text", "x"}, {"rate", "vite"}}}) {
    try {
      call("speech_speak", args);
      // Reached only if the command accepted the arguments. It records the failure and lets the
      // loop go on to the remaining cases.
      ADD_FAILURE() << args.dump();
    } catch (const kavel::Error& e) {
      EXPECT_EQ(e.name(), "CommandError") << args.dump();
    }
  }
  EXPECT_TRUE(events_.all().empty());
}

// Registration happens outside the try block and must succeed without a service. The error belongs
// to the command that needs the connection.
TEST(SpeechUnavailable, EveryCommandButStopFailsWithATypedError) {
  kavel::CommandTable table;
  std::vector<std::string> events;
  registerSpeechCommands(
      table,
      [](SpeechProgressSink sink) {
        return makeSpeechDispatcherOutput(std::move(sink),
                                          {"unix_socket:/nonexistent/kavel/speechd.sock", false});
      },
      [&](const std::string& event, const Json&) { events.push_back(event); });
  // One command asks for information and the other speaks, and both must report the missing
  // service by the same error name.
  for (auto [name, args] : {std::pair{"speech_voices", Json::object()},
                            std::pair{"speech_speak", Json{{"id", "a"}, {"text", "Bonjour"}}}}) {
    try {
      (*table.find(name))(args);
      ADD_FAILURE() << name;
    } catch (const kavel::Error& e) {
      EXPECT_EQ(e.name(), "SpeechUnavailableError") << name;
      EXPECT_NE(std::string(e.what()).find("Speech Dispatcher is not available"),
                std::string::npos);
    }
  }
  // Stopping never connects, so it cannot fail.
  EXPECT_TRUE((*table.find("speech_stop"))(Json::object()).is_null());
  // The failed speak call reports through its exception alone, without a start or end event.
  EXPECT_TRUE(events.empty());
}

TEST(SpeechRules, RateMultiplierAndFrenchVoices) {
  struct {
    double multiplier;
    int rate;
  } rates[] = {{1.0, 0}, {1.05, 5}, {0.5, -50}, {2.0, 100}, {10.0, 100}, {0.1, -90}, {0.0, -100}};
  for (auto r : rates) EXPECT_EQ(speechRateFromMultiplier(r.multiplier), r.rate) << r.multiplier;
  // The language must be "fr" alone or followed by a hyphen or underscore, in either case of
  // letters. "fri" shows that the first two letters are not enough, and an empty language is not
  // French.
  struct {
    const char* language;
    bool french;
  } voices[] = {{"fr-FR", true}, {"fr", true},     {"FR-be", true}, {"fr_CA", true},
                {"fri", false},  {"en-US", false}, {"", false}};
  for (auto v : voices) EXPECT_EQ(isFrenchVoice({"x", v.language, "none"}), v.french) << v.language;
}

}  // namespace
