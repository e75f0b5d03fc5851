#pragma once
// kavel-web's HTTP server: the front end's built assets, the health endpoint, browser sign-in
// and sign-out, and the data endpoints, each run through the native core's local functions.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "attempt_limiter.h"
#include "label_store.h"
#include "page/asset_table.h"
#include "routes.h"
#include "web_sessions.h"

namespace httplib {
class Server;
}

namespace kavel::web {

struct WebOptions {
  std::string host = "127.0.0.1";
  int port = 0;                               // 0: an ephemeral port
  const page::AssetBundle* assets = nullptr;  // the front end; none: the API only
  std::string labelsFile = ":memory:";        // SQLite file of the teachers' labels
  SessionLimits limits;
  int maxSignInFailures = 10;  // per client address within the window
  std::chrono::seconds signInWindow{std::chrono::minutes(15)};
  std::chrono::seconds sweepInterval{std::chrono::minutes(1)};
};

class WebServer {
 public:
  explicit WebServer(WebOptions options);
  ~WebServer();
  // Binds the address; throws an Error when it cannot. Returns the port bound.
  int bind();
  // Serves until stop() (blocking).
  void listen();
  // Stops serving and closes every Pronote session (graceful shutdown).
  void stop();
  int port() const { return port_; }
  WebSessions& sessions() { return sessions_; }

 private:
  void routes();
  void sweepLoop();
  WebOptions options_;
  std::unique_ptr<httplib::Server> http_;
  WebSessions sessions_;
  AttemptLimiter limiter_;
  LabelStore labels_;
  RouteContext context_;
  int port_ = 0;
  std::mutex sweepMutex_;
  std::condition_variable sweepWake_;
  bool stopping_ = false;
  std::thread sweeper_;
};

// The content policy of the page served to a browser: everything from its own origin only.
std::string browserContentPolicy();

}  // namespace kavel::web
