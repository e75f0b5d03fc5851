#pragma once
// The browser sessions of kavel-web: each sign-in gets an opaque random bearer token (never the
// Pronote token) mapped to one Pronote session with its own command table. Requests of one token
// run one at a time, since a Pronote session's requests are ordered.
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "bridge/command_table.h"
#include "session/native_auth.h"

namespace kavel::web {

struct WebSession {
  session::SessionRegistry registry;
  session::SessionManager manager;
  CommandTable commands;
  std::mutex busy;  // held while a request of this token runs

  WebSession();
};

class WebSessions {
 public:
  // A fresh session, not yet reachable by any token.
  static std::shared_ptr<WebSession> create();
  // Makes `session` reachable and returns its new bearer token.
  std::string add(std::shared_ptr<WebSession> session);
  // The session of `token`, or null when the token is unknown.
  std::shared_ptr<WebSession> find(const std::string& token) const;
  // Forgets the token and closes its Pronote session; false when the token was unknown.
  bool remove(const std::string& token);
  // Closes every Pronote session (shutdown).
  void clear();

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::shared_ptr<WebSession>> byToken_;
};

}  // namespace kavel::web
