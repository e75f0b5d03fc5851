#pragma once
// SpeechOutput over Speech Dispatcher (libspeechd, threaded mode). Nothing happens at
// construction: the first call connects (starting the user's daemon when it is not running),
// on the worker thread that made the call, never at program start or on the GTK thread. A
// connection that broke (the daemon quit) is opened again once per call.
#include <memory>
#include <optional>
#include <string>

#include "speech/speech_output.h"

namespace kavel::host {

struct SpeechDispatcherOptions {
  // Where the daemon listens, in libspeechd's form ("unix_socket:/path"); empty: the
  // SPEECHD_ADDRESS variable, else the user's default socket.
  std::string address;
  bool autospawn = true;
};

std::unique_ptr<SpeechOutput> makeSpeechDispatcherOutput(SpeechProgressSink sink,
                                                         SpeechDispatcherOptions options = {});

}  // namespace kavel::host
