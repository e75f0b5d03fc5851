#include "web_sessions.h"

#include "pronote/crypto.h"
#include "session/native_commands.h"
#include "session/session_commands.h"

namespace kavel::web {
namespace {

std::string newToken() {
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned char c : pronote::randomBytes(32)) {
    out += hex[c >> 4];
    out += hex[c & 15];
  }
  return out;
}

}  // namespace

WebSession::WebSession() : manager(registry, &session::makeSessionFetcher) {
  session::registerNativeCommands(commands, manager);
}

std::shared_ptr<WebSession> WebSessions::create() { return std::make_shared<WebSession>(); }

std::string WebSessions::add(std::shared_ptr<WebSession> session) {
  std::string token = newToken();
  std::lock_guard lock(mutex_);
  byToken_[token] = std::move(session);
  return token;
}

std::shared_ptr<WebSession> WebSessions::find(const std::string& token) const {
  std::lock_guard lock(mutex_);
  auto it = byToken_.find(token);
  return it == byToken_.end() ? nullptr : it->second;
}

bool WebSessions::remove(const std::string& token) {
  std::shared_ptr<WebSession> session;
  {
    std::lock_guard lock(mutex_);
    auto it = byToken_.find(token);
    if (it == byToken_.end()) return false;
    session = std::move(it->second);
    byToken_.erase(it);
  }
  std::lock_guard busy(session->busy);
  session->manager.logout();
  return true;
}

void WebSessions::clear() {
  std::map<std::string, std::shared_ptr<WebSession>> all;
  {
    std::lock_guard lock(mutex_);
    all.swap(byToken_);
  }
  for (auto& [token, session] : all) {
    std::lock_guard busy(session->busy);
    session->manager.logout();
  }
}

}  // namespace kavel::web
