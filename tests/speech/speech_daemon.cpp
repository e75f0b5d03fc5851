/*
 * Runs a private speech-dispatcher process inside a fresh temporary folder and measures the raw
 * sound written there. The constructor lays out the configuration and folders, then calls start,
 * which spawns the process and polls until its socket file appears. stop ends that process and
 * removes the socket file but keeps the folder, so start can follow it; the destructor does both
 * the stop and the clean-up. The two readers only look at the sound file, by size or from a byte
 * position the caller noted earlier.
 */
#include "speech_daemon.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <thread>
#include <vector>

extern char** environ;

namespace kavel::test {
namespace fs = std::filesystem;

namespace {

void writeFile(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

}  // namespace

SpeechDaemon::SpeechDaemon() {
  // mkdtemp overwrites the six X in place, so the pattern has to be a writable string, and dir_ is
  // taken from it only afterwards.
  std::string pattern = (fs::temp_directory_path() / "kavel-speech-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
  dir_ = pattern;
  socket_ = dir_ / "run" / "speechd.sock";
  audio_ = dir_ / "audio.raw";
  fs::create_directories(dir_ / "run");
  fs::create_directories(dir_ / "log");
  writeFile(dir_ / "conf" / "speechd.conf",
            "LogLevel 2\n"
            "AudioOutputMethod \"alsa\"\n"
            "AddModule \"espeak-ng\" \"sd_espeak-ng\" \"espeak-ng.conf\"\n"
            "DefaultModule espeak-ng\n"
            "DefaultLanguage \"fr\"\n");
  writeFile(dir_ / "conf" / "modules" / "espeak-ng.conf", "EspeakIndexing 1\n");
  // Sound to a file: 16-bit samples, whatever rate the module chose.
  writeFile(dir_ / "home" / ".asoundrc", "pcm.!default { type file; slave.pcm \"null\"; file \"" +
                                             audio_.string() + "\"; format \"raw\" }\n");
  start();
}

SpeechDaemon::~SpeechDaemon() {
  stop();
  std::error_code ignored;
  fs::remove_all(dir_, ignored);
}

void SpeechDaemon::start() {
  const std::string conf = (dir_ / "conf").string(), sock = socket_.string(),
                    pidFile = (dir_ / "run" / "pid").string(), logs = (dir_ / "log").string();
  // -s keeps the process in the foreground, so pid_ stays the daemon's own id for kill and
  // waitpid; -t 0 turns off its exit when no client is connected.
  std::vector<std::string> args = {
      "speech-dispatcher", "-s", "-t", "0", "-C", conf, "-S", sock, "-P", pidFile, "-L", logs};
  // The daemon and its module read ~/.asoundrc; its runtime files stay in the folder too.
  std::vector<std::string> env = {"HOME=" + (dir_ / "home").string(),
                                  "XDG_RUNTIME_DIR=" + (dir_ / "run").string(),
                                  "XDG_CONFIG_HOME=" + (dir_ / "home").string()};
  // rfind(prefix, 0) gives 0 when the variable starts with the prefix, so "HOME=/root" is dropped
  // and "PATH=/bin" is kept. The three names set above must not appear twice, and SPEECHD_
  // settings of the caller must not reach the daemon.
  for (char** e = environ; *e; ++e) {
    std::string var = *e;
    if (var.rfind("HOME=", 0) && var.rfind("XDG_RUNTIME_DIR=", 0) &&
        var.rfind("XDG_CONFIG_HOME=", 0) && var.rfind("SPEECHD_", 0))
      env.push_back(var);
  }
  // These point into the strings of args and env, which must stay unchanged until the spawn; both
  // arrays have to end with a null pointer.
  std::vector<char*> argv, envp;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  // Its own output (every voice it lists, among others) goes to a file of the folder.
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  const std::string output = logs + "/output.txt";
  posix_spawn_file_actions_addopen(&files, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  // Descriptor 1 is opened first, then copied to 2, so errors land in the same file.
  posix_spawn_file_actions_adddup2(&files, 1, 2);
  const int spawned =
      posix_spawnp(&pid_, "speech-dispatcher", &files, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&files);
  if (spawned != 0)
    throw std::runtime_error("speech-dispatcher cannot be started (is it installed?)");
  // At most 300 waits of 50 ms, about 15 seconds.
  for (int i = 0; i < 300 && !fs::exists(socket_); ++i) {
    int status = 0;
    // With WNOHANG the call returns 0 while the child runs. Once it has ended, this call reaps it,
    // so pid_ is cleared to keep stop from signalling an id that may be reused.
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      throw std::runtime_error("speech-dispatcher stopped at start; logs in " + logs);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (!fs::exists(socket_)) throw std::runtime_error("speech-dispatcher opened no socket");
}

void SpeechDaemon::stop() {
  // Makes a second stop harmless, and keeps kill from getting -1, which would signal every process
  // it may.
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
  std::error_code ignored;
  // start takes an existing socket file as the sign of readiness, so a leftover one would end its
  // wait at once.
  fs::remove(socket_, ignored);
}

std::uintmax_t SpeechDaemon::audioBytes() const {
  std::error_code missing;
  auto size = fs::file_size(audio_, missing);
  // Before any sound there may be no file, which counts as 0 bytes.
  return missing ? 0 : size;
}

std::size_t SpeechDaemon::audibleSamplesSince(std::uintmax_t fromByte) const {
  std::ifstream in(audio_, std::ios::binary);
  // Clears the lowest bit so that reads begin on a sample: 7 becomes 6.
  in.seekg(static_cast<std::streamoff>(fromByte & ~std::uintmax_t{1}));
  std::size_t count = 0;
  char sample[2];
  // A lone last byte makes the read fail and is not counted: 00 00 01 00 05 gives 1.
  while (in.read(sample, 2))
    if (sample[0] != 0 || sample[1] != 0) ++count;
  return count;
}

}  // namespace kavel::test
