/*
 * Speaks through a Speech Dispatcher connection that is opened on demand and dropped when a
 * command on it fails. Calls run one at a time under mutex_, and progress comes back on
 * libspeechd's event thread, where the callbacks find the sink by client number. Closing waits for
 * that thread with mutex_ held, so a sink must not call back into the output.
 */
#include "speech/speechd_output.h"

#include <libspeechd.h>

#include <cstdlib>
#include <map>
#include <mutex>

#include "common/error.h"

namespace kavel::host {
namespace {

constexpr const char* kUnixPrefix = "unix_socket:";

// libspeechd's callbacks carry no user data, only the connection's client number: each live
// connection's sink is found here. Looked up and copied under the lock, called outside it.
std::mutex gSinksMutex;
std::map<std::size_t, std::shared_ptr<SpeechProgressSink>>& sinks() {
  // Never deleted, so a callback during program exit cannot find the map already destroyed.
  static auto* map = new std::map<std::size_t, std::shared_ptr<SpeechProgressSink>>();
  return *map;
}

void notify(std::size_t message, std::size_t client, SpeechProgress progress) {
  std::shared_ptr<SpeechProgressSink> sink;
  {
    std::lock_guard<std::mutex> lock(gSinksMutex);
    auto it = sinks().find(client);
    if (it != sinks().end()) sink = it->second;
  }
  if (sink && *sink) (*sink)(static_cast<long>(message), progress);
}

void onBegin(std::size_t message, std::size_t client, SPDNotificationType) {
  notify(message, client, SpeechProgress::Started);
}
void onEnd(std::size_t message, std::size_t client, SPDNotificationType) {
  notify(message, client, SpeechProgress::Finished);
}
void onCancel(std::size_t message, std::size_t client, SPDNotificationType) {
  notify(message, client, SpeechProgress::Cancelled);
}

Error unavailable(const std::string& why) {
  return Error(kSpeechUnavailable, "Speech Dispatcher is not available: " + why);
}

class SpeechDispatcherOutput final : public SpeechOutput {
 public:
  SpeechDispatcherOutput(SpeechProgressSink sink, SpeechDispatcherOptions options)
      : sink_(std::make_shared<SpeechProgressSink>(std::move(sink))),
        options_(std::move(options)) {}

  ~SpeechDispatcherOutput() override {
    std::lock_guard<std::mutex> lock(mutex_);
    disconnect();
  }

  long say(const SpeechRequest& request) override {
    std::lock_guard<std::mutex> lock(mutex_);
    // One retry on a fresh connection: the daemon may have quit since the last call (it
    // stops by itself when idle), which only shows when a command fails.
    for (int attempt = 0; attempt < 2; ++attempt) {
      // An exception from connect() ends the call at once; the second attempt is for a connection
      // that was open but then failed. Settings go out before each text, so a fresh connection
      // gets them too.
      connect();
      if (applySettings(request)) {
        int message = spd_say(connection_, SPD_TEXT, request.text.c_str());
        if (message > 0) return message;
      }
      disconnect();
    }
    throw unavailable("the service did not accept the text");
  }

  void cancel() override {
    std::lock_guard<std::mutex> lock(mutex_);
    // Without a connection there is nothing to cancel, so none is opened. A failed cancel drops
    // the connection and is not reported.
    if (connection_ && spd_cancel(connection_) != 0) disconnect();
  }

  std::vector<SpeechVoice> voices() override {
    std::lock_guard<std::mutex> lock(mutex_);
    for (int attempt = 0; attempt < 2; ++attempt) {
      connect();
      if (SPDVoice** list = spd_list_synthesis_voices(connection_)) {
        std::vector<SpeechVoice> result;
        // The list ends with a null pointer. Its strings are copied before free_spd_voices
        // releases them, and a null field becomes an empty string.
        for (SPDVoice** v = list; *v; ++v)
          result.push_back({(*v)->name ? (*v)->name : "", (*v)->language ? (*v)->language : "",
                            (*v)->variant ? (*v)->variant : ""});
        free_spd_voices(list);
        return result;
      }
      disconnect();
    }
    throw unavailable("the service did not list its voices");
  }

 private:
  // Caller holds mutex_.
  void connect() {
    if (connection_) return;
    SPDConnectionAddress address{};
    const bool explicitAddress = !options_.address.empty();
    // Declared outside the block because address points into it until spd_open2 returns. For
    // "unix_socket:/tmp/s" it holds "/tmp/s".
    std::string path;
    if (explicitAddress) {
      if (options_.address.rfind(kUnixPrefix, 0) != 0)
        throw unavailable("unsupported address " + options_.address);
      path = options_.address.substr(std::string(kUnixPrefix).size());
      address.method = SPD_METHOD_UNIX_SOCKET;
      address.unix_socket_name = path.data();
    }
    char* error = nullptr;
    SPDConnection* c = spd_open2("kavel", "speech", nullptr, SPD_MODE_THREADED,
                                 explicitAddress ? &address : nullptr, options_.autospawn, &error);
    if (!c) {
      std::string why = error ? error : "no connection";
      std::free(error);
      throw unavailable(why);
    }
    std::free(error);
    // The handlers are in place before notifications are switched on, so no event finds them
    // unset.
    c->callback_begin = onBegin;
    c->callback_end = onEnd;
    c->callback_cancel = onCancel;
    if (spd_set_notification_on(c, SPD_BEGIN) != 0 || spd_set_notification_on(c, SPD_END) != 0 ||
        spd_set_notification_on(c, SPD_CANCEL) != 0) {
      // connection_ is not set yet, so disconnect() would do nothing: the handle must be closed
      // here.
      spd_close(c);
      throw unavailable("the service refused progress notifications");
    }
    client_ = static_cast<std::size_t>(spd_get_client_id(c));
    {
      // Registered before connect() returns, and so before say() can send a text whose progress
      // needs the sink.
      std::lock_guard<std::mutex> lock(gSinksMutex);
      sinks()[client_] = sink_;
    }
    connection_ = c;
  }

  // Caller holds mutex_. spd_close waits for libspeechd's event thread, so no callback of
  // this connection runs afterwards.
  void disconnect() {
    if (!connection_) return;
    // Closing comes before taking gSinksMutex: the event thread may need that mutex in notify() to
    // finish, and holding it while waiting would deadlock.
    spd_close(connection_);
    connection_ = nullptr;
    std::lock_guard<std::mutex> lock(gSinksMutex);
    sinks().erase(client_);
  }

  // False makes say() drop the connection and, on its first attempt, try again, even when the
  // service merely refuses the voice. An empty voice sends no voice command.
  bool applySettings(const SpeechRequest& r) {
    if (spd_set_language(connection_, r.language.c_str()) != 0) return false;
    if (!r.voice.empty() && spd_set_synthesis_voice(connection_, r.voice.c_str()) != 0)
      return false;
    return spd_set_voice_rate(connection_, r.rate) == 0;
  }

  std::shared_ptr<SpeechProgressSink> sink_;
  SpeechDispatcherOptions options_;
  std::mutex mutex_;
  SPDConnection* connection_ = nullptr;
  // Key of this connection in sinks(), meaningful only while connection_ is set.
  std::size_t client_ = 0;
};

}  // namespace

std::unique_ptr<SpeechOutput> makeSpeechDispatcherOutput(SpeechProgressSink sink,
                                                         SpeechDispatcherOptions options) {
  return std::make_unique<SpeechDispatcherOutput>(std::move(sink), std::move(options));
}

}  // namespace kavel::host
