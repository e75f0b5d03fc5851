#pragma once
// kavel-pronote-sim's HTTP server: the simulated school on 127.0.0.1, with its start pages,
// Pronote function endpoint, server description, ENT portal and the /__sim/ control pages
// (request statistics for benchmarks, session expiry and one-shot failures for tests).
#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/json.h"
#include "sim/functions.h"
#include "sim/scenario.h"
#include "sim/session.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace kavel::sim {

struct ServerOptions {
  int port = 0;                        // 0: an ephemeral port
  int delayMs = 0;                     // added before every answer (round-trip benchmarks)
  std::vector<std::string> hangPaths;  // exact paths that never answer
  int sessionTimeoutSeconds = 900;     // idle sessions expire (0: never) ("La page a expiré")
  std::string demoPassword;            // the demonstration account's password
  std::string builtInKeyPem;           // empty: the compiled-in test key
  std::string builtInModulusHex;       // configured modulus; checked against the key when set
  std::string schoolJson;              // empty: the compiled-in school
  bool verbose = false;                // one line per request on stderr (paths only)
  int threads = 48;
};

class SimServer {
 public:
  explicit SimServer(ServerOptions options);
  ~SimServer();
  SimServer(const SimServer&) = delete;
  SimServer& operator=(const SimServer&) = delete;

  // Binds 127.0.0.1 and serves on a background thread; returns the port. Throws
  // Error{"ServerError"} when the port cannot be bound.
  int start();
  // Releases requests held by hang scenarios, stops serving and joins the thread.
  void stop();
  // Blocks until stop() is called from elsewhere (the program's main thread).
  void wait();

  int port() const { return port_; }
  // "http://127.0.0.1:PORT"
  std::string origin() const;

  SchoolState& state() { return *state_; }
  FunctionRegistry& functions() { return functions_; }
  const ServerKeys& keys() const { return *keys_; }
  Json stats();
  void resetStats();

 private:
  class CountingQueue;
  void routes();
  void startPage(const httplib::Request& req, httplib::Response& res);
  void appelFonction(const httplib::Request& req, httplib::Response& res);
  void externalFile(const httplib::Request& req, httplib::Response& res);
  void infoMobileApp(const httplib::Request& req, httplib::Response& res);
  void casLoginForm(const httplib::Request& req, httplib::Response& res);
  void casLoginSubmit(const httplib::Request& req, httplib::Response& res);
  void hang();
  void countFunction(const std::string& name);

  ServerOptions options_;
  std::unique_ptr<SchoolState> state_;
  std::unique_ptr<ServerKeys> keys_;
  FunctionRegistry functions_;
  std::unique_ptr<httplib::Server> http_;
  std::thread thread_;
  int port_ = 0;

  std::mutex hangMutex_;
  std::condition_variable hangCv_;
  bool stopping_ = false;

  std::atomic<long long> connections_{0};
  std::atomic<long long> requests_{0};
  std::mutex statsMutex_;
  std::map<std::string, long long> functionCounts_;
  std::map<std::string, long long> portalPosts_;  // by path under /ent/
  long long pages_ = 0;

  // One-shot reply failures armed by POST /__sim/fail-next, by function name.
  std::mutex stagedMutex_;
  std::map<std::string, FailKind> stagedFailures_;
  std::optional<FailKind> takeStagedFailure(const std::string& function);
};

}  // namespace kavel::sim
