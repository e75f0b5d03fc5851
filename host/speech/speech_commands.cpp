/*
 * Speaks French text for the page and tells it when each text starts and ends. The commands share
 * one SpeechState: a speak call cancels the current speech, queues the new text and binds the
 * returned message number to the page's id. Progress arrives on the service's thread, is matched
 * to that id and leaves as an event.
 */
#include "speech/speech_commands.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "common/error.h"

namespace kavel::host {
namespace {

constexpr const char* kStartEvent = "speech-start";
constexpr const char* kEndEvent = "speech-end";

// The page's id of each message the service is saying. The service may report a message's
// progress before `say` has returned its number: such progress waits here until the number
// is bound to its id.
class Utterances {
  // Counts messages, not progress entries: with 64 messages waiting, the next unmatched progress
  // empties the map first.
  static constexpr std::size_t kEarlyLimit = 64;

 public:
  explicit Utterances(SpeechEventEmitter emit) : emit_(std::move(emit)) {}

  // Waiting progress is moved out under the lock and replayed after its release, because
  // progress() takes the same non-recursive mutex.
  void bind(long message, const std::string& id) {
    std::vector<SpeechProgress> early;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ids_[message] = id;
      if (auto it = early_.find(message); it != early_.end()) {
        early = std::move(it->second);
        early_.erase(it);
      }
    }
    for (SpeechProgress p : early) progress(message, p);
  }

  // Started keeps the id, since an end is still to come; Finished and Cancelled erase it. Events
  // are sent outside the lock, so a slow emitter does not hold up bind().
  void progress(long message, SpeechProgress p) {
    std::string id;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      auto it = ids_.find(message);
      if (it == ids_.end()) {
        // Stray progress (a message of a connection since closed) is not kept for ever.
        if (early_.size() >= kEarlyLimit) early_.clear();
        early_[message].push_back(p);
        return;
      }
      id = it->second;
      if (p != SpeechProgress::Started) ids_.erase(it);
    }
    if (p == SpeechProgress::Started)
      send(kStartEvent, Json{{"id", id}});
    else
      send(kEndEvent, Json{{"id", id}, {"interrupted", p == SpeechProgress::Cancelled}});
  }

  void send(const char* event, const Json& payload) {
    try {
      emit_(event, payload);
    } catch (...) {
      // No main window any more: nobody to tell.
    }
  }

 private:
  SpeechEventEmitter emit_;
  std::mutex mutex_;
  std::map<long, std::string> ids_;
  std::map<long, std::vector<SpeechProgress>> early_;
};

struct SpeechState {
  std::shared_ptr<Utterances> utterances;
  std::unique_ptr<SpeechOutput> output;
  // Cancel-then-say is one step: a stop cannot slip between them.
  std::mutex speaking;
  std::mutex voicesMutex;
  std::optional<std::vector<SpeechVoice>> frenchVoices;  // listed once

  // Returns a copy, so callers search it without the lock. If the service throws, frenchVoices
  // stays unset and the next call asks again; an empty list is kept like any other.
  std::vector<SpeechVoice> voices() {
    std::lock_guard<std::mutex> lock(voicesMutex);
    if (!frenchVoices) {
      std::vector<SpeechVoice> french;
      for (auto& v : output->voices())
        if (isFrenchVoice(v)) french.push_back(std::move(v));
      frenchVoices = std::move(french);
    }
    return *frenchVoices;
  }
};

double optionalNumber(const Json& args, const char* name, double fallback) {
  if (!args.contains(name) || args[name].is_null()) return fallback;
  if (!args[name].is_number())
    throw Error("CommandError", std::string("argument '") + name + "' must be a number");
  return args[name].get<double>();
}

}  // namespace

// 1.5 gives 50, 0.1 gives -90, and 10 gives 900, which is clamped to 100. NaN and infinity give
// the normal rate, 0.
int speechRateFromMultiplier(double multiplier) {
  if (!std::isfinite(multiplier)) return 0;
  return static_cast<int>(std::lround(std::clamp((multiplier - 1.0) * 100.0, -100.0, 100.0)));
}

// "fr", "FR-ca" and "fr_CA" match; "fro" does not, because a separator must follow the two
// letters.
bool isFrenchVoice(const SpeechVoice& voice) {
  const std::string& l = voice.language;
  if (l.size() < 2 || std::tolower(static_cast<unsigned char>(l[0])) != 'f' ||
      std::tolower(static_cast<unsigned char>(l[1])) != 'r')
    return false;
  return l.size() == 2 || l[2] == '-' || l[2] == '_';
}

void registerSpeechCommands(CommandTable& table, const SpeechOutputFactory& makeOutput,
                            SpeechEventEmitter emit) {
  auto state = std::make_shared<SpeechState>();
  state->utterances = std::make_shared<Utterances>(std::move(emit));
  std::weak_ptr<Utterances> weak = state->utterances;
  state->output = makeOutput([weak](long message, SpeechProgress p) {
    if (auto utterances = weak.lock()) utterances->progress(message, p);
  });

  table.add("speech_voices", [state](const Json&) -> Json {
    Json list = Json::array();
    for (const auto& v : state->voices())
      list.push_back({{"name", v.name}, {"language", v.language}, {"variant", v.variant}});
    return list;
  });

  table.add("speech_speak", [state](const Json& args) -> Json {
    const std::string id = requireString(args, "id");
    SpeechRequest request;
    request.text = requireString(args, "text");
    const std::string voice = optionalString(args, "voice").value_or("");
    request.rate = speechRateFromMultiplier(optionalNumber(args, "rate", 1.0));
    // An unlisted name leaves request.voice empty. This lookup, like the argument checks, runs
    // before cancel(), so a call that fails here leaves the current speech playing.
    if (!voice.empty()) {
      auto known = state->voices();
      if (std::any_of(known.begin(), known.end(), [&](auto& v) { return v.name == voice; }))
        request.voice = voice;
    }
    std::lock_guard<std::mutex> lock(state->speaking);
    state->output->cancel();
    // Blank text still replaces the current speech, but nothing goes to the service, so both
    // events are sent from here.
    if (request.text.find_first_not_of(" \t\r\n") == std::string::npos) {
      state->utterances->send(kStartEvent, Json{{"id", id}});
      state->utterances->send(kEndEvent, Json{{"id", id}, {"interrupted", false}});
      return nullptr;
    }
    state->utterances->bind(state->output->say(request), id);
    return nullptr;
  });

  // Sends no event itself: the interrupted end comes through the sink when the service reports the
  // cancel.
  table.add("speech_stop", [state](const Json&) -> Json {
    std::lock_guard<std::mutex> lock(state->speaking);
    state->output->cancel();
    return nullptr;
  });
}

}  // namespace kavel::host
