#pragma once
// The system's speech service as the speech commands see it: say a text, cancel what is being
// said, list the installed voices. Speech Dispatcher in the program (speechd_output.h), a fake
// in tests. Implementations connect on first use and throw
// Error{"SpeechUnavailableError"} when the service cannot be reached, so that the page falls
// back to the web view's own speech.
#include <functional>
#include <string>
#include <vector>

namespace kavel::host {

inline constexpr const char* kSpeechUnavailable = "SpeechUnavailableError";

struct SpeechVoice {
  std::string name;
  std::string language;  // BCP 47 as the service gives it ("fr-FR")
  std::string variant;   // "none" for a language's own voice
};

struct SpeechRequest {
  std::string text;
  std::string language = "fr";
  std::string voice;  // empty: the service's voice for `language`
  int rate = 0;       // -100 (slowest) .. 100 (fastest), 0 the service's normal rate
};

enum class SpeechProgress { Started, Finished, Cancelled };

// Called from the service's own thread with the message number `say` returned.
using SpeechProgressSink = std::function<void(long message, SpeechProgress progress)>;

class SpeechOutput {
 public:
  virtual ~SpeechOutput() = default;
  // Queues the text and returns its message number; progress goes to the sink given at
  // construction, possibly before this returns.
  virtual long say(const SpeechRequest& request) = 0;
  // Cancels what this client is saying and has queued; nothing when never connected.
  virtual void cancel() = 0;
  // Every voice of the service's output module.
  virtual std::vector<SpeechVoice> voices() = 0;
};

}  // namespace kavel::host
