#pragma once
// A private Speech Dispatcher for one test process: its own configuration (espeak-ng, French
// by default), socket and log folder under a temporary folder, and ALSA's "file" output so
// that whatever it says lands in a raw sound file instead of a sound card.
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>

namespace kavel::test {

class SpeechDaemon {
 public:
  // Starts the daemon and waits for its socket; throws std::runtime_error when it cannot.
  SpeechDaemon();
  // Stops the daemon started here (by its process id) and removes the folder.
  ~SpeechDaemon();
  SpeechDaemon(const SpeechDaemon&) = delete;
  SpeechDaemon& operator=(const SpeechDaemon&) = delete;

  void stop();
  void start();

  // libspeechd's form of the socket address.
  std::string address() const { return "unix_socket:" + socket_.string(); }
  // Bytes of sound written so far (the output may keep its file open between texts, so the
  // file is never removed while the daemon runs: tests read what was added after a point).
  std::uintmax_t audioBytes() const;
  // 16-bit samples after `fromByte` that are not silence.
  std::size_t audibleSamplesSince(std::uintmax_t fromByte) const;

 private:
  std::filesystem::path dir_;
  std::filesystem::path socket_;
  std::filesystem::path audio_;
  pid_t pid_ = -1;
};

}  // namespace kavel::test
