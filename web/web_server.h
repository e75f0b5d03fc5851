#pragma once
// kavel-web's HTTP server: the front end's built assets, the health endpoint, browser sign-in
// and sign-out, and the data endpoints, each run through the native core's local functions.
#include <memory>
#include <string>

#include "web_sessions.h"

namespace httplib {
class Server;
}

namespace kavel::web {

struct WebOptions {
  std::string host = "127.0.0.1";
  int port = 0;           // 0: an ephemeral port
  std::string assetsDir;  // the front end's dist folder; empty: no assets served
};

class WebServer {
 public:
  explicit WebServer(WebOptions options);
  ~WebServer();
  // Binds the address; throws an Error when it cannot. Returns the port bound.
  int bind();
  // Serves until stop() (blocking).
  void listen();
  // Stops serving and closes every Pronote session.
  void stop();
  int port() const { return port_; }

 private:
  void routes();
  WebOptions options_;
  std::unique_ptr<httplib::Server> http_;
  WebSessions sessions_;
  int port_ = 0;
};

// The content policy of the page served to a browser: everything from its own origin only.
std::string browserContentPolicy();

}  // namespace kavel::web
