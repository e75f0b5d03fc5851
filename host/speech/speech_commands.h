#pragma once
// Speech commands of the main window: French speech through the system's speech service.
//
//   speech_voices {}                        -> [{name, language, variant}], French voices only
//   speech_speak  {id, text, voice?, rate?} -> null; cancels what was being said first
//   speech_stop   {}                        -> null
//
// Progress goes to the page as events carrying the page's own `id`: "speech-start" {id}, then
// "speech-end" {id, interrupted} (interrupted: stopped or replaced before its end). An empty
// text starts and ends at once. A service that cannot be reached fails the call with
// Error{"SpeechUnavailableError"}: the page then speaks with the web view's engine.
// `voice` must be one of the listed French voices, else the service's French voice speaks
// (names go to the service as they are, so only names it gave us are sent back); `rate` is the
// web speech multiplier (1 normal, 0.1 to 10).
#include <functional>
#include <memory>
#include <string>

#include "bridge/command_table.h"
#include "common/json.h"
#include "speech/speech_output.h"

namespace kavel::host {

using SpeechOutputFactory = std::function<std::unique_ptr<SpeechOutput>(SpeechProgressSink)>;
using SpeechEventEmitter = std::function<void(const std::string& event, const Json& payload)>;

// The service's rate (-100..100) for a web speech rate multiplier.
int speechRateFromMultiplier(double multiplier);

// Whether a voice speaks French (its language is "fr" or starts with "fr-").
bool isFrenchVoice(const SpeechVoice& voice);

// `makeOutput` is called once, here; the output it makes must not connect before its first use.
void registerSpeechCommands(CommandTable& table, const SpeechOutputFactory& makeOutput,
                            SpeechEventEmitter emit);

}  // namespace kavel::host
