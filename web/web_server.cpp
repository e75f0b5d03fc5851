#include "web_server.h"

#include <httplib.h>

#include <vector>

#include "common/error.h"
#include "common/json.h"
#include "session/native_auth.h"

namespace kavel::web {
namespace {

// A data endpoint: GET path, native command, and query parameter -> command argument names.
struct Endpoint {
  const char* path;
  const char* command;
  std::vector<std::pair<const char*, const char*>> params;
};

const std::vector<Endpoint>& endpoints() {
  static const std::vector<Endpoint> list = {
      {"/api/timetable", "fetch_timetable", {{"date", "date"}}},
      {"/api/gradebook/classes", "fetch_classes", {}},
      {"/api/gradebook/periods", "fetch_periods", {}},
      {"/api/gradebook/services", "fetch_services", {{"class", "classKey"}, {"period", "period"}}},
      {"/api/gradebook/students", "fetch_students", {{"class", "classKey"}, {"period", "period"}}},
      {"/api/gradebook/grades",
       "fetch_grades",
       {{"class", "classKey"}, {"service", "service"}, {"period", "period"}}},
      {"/api/gradebook/bulletin",
       "fetch_bulletin",
       {{"student", "student"}, {"class", "classKey"}, {"period", "period"}}},
      {"/api/discussions", "fetch_discussions_list", {}},
  };
  return list;
}

void sendJson(httplib::Response& res, int status, const Json& body) {
  res.status = status;
  res.set_content(body.dump(), "application/json; charset=utf-8");
}

void sendError(httplib::Response& res, int status, const std::string& name,
               const std::string& message) {
  sendJson(res, status, Json{{"error", message}, {"name", name}, {"details", ""}});
}

std::string bearerToken(const httplib::Request& req) {
  const std::string header = req.get_header_value("Authorization");
  const std::string prefix = "Bearer ";
  return header.rfind(prefix, 0) == 0 ? header.substr(prefix.size()) : "";
}

Json parseBody(const httplib::Request& req) {
  Json j = Json::parse(req.body, nullptr, false);
  return j.is_object() ? j : Json::object();
}

std::string textField(const Json& body, const char* key) {
  auto it = body.find(key);
  return it != body.end() && it->is_string() ? it->get<std::string>() : "";
}

}  // namespace

std::string browserContentPolicy() {
  return "default-src 'self'; script-src 'self' 'unsafe-inline'; style-src 'self' "
         "'unsafe-inline'; connect-src 'self'; img-src 'self' data:; font-src 'self' data:; "
         "object-src 'none'; base-uri 'self'; frame-ancestors 'none'";
}

WebServer::WebServer(WebOptions options)
    : options_(std::move(options)), http_(std::make_unique<httplib::Server>()) {
  routes();
}

WebServer::~WebServer() { stop(); }

int WebServer::bind() {
  port_ = options_.port == 0
              ? http_->bind_to_any_port(options_.host)
              : (http_->bind_to_port(options_.host, options_.port) ? options_.port : -1);
  if (port_ <= 0)
    throw Error("WebError",
                "Impossible d'écouter sur " + options_.host + ":" + std::to_string(options_.port));
  return port_;
}

void WebServer::listen() { http_->listen_after_bind(); }

void WebServer::stop() {
  if (http_->is_running()) http_->stop();
  sessions_.clear();
}

void WebServer::routes() {
  auto& s = *http_;
  s.set_post_routing_handler([](const httplib::Request&, httplib::Response& res) {
    res.set_header("Content-Security-Policy", browserContentPolicy());
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_header("Referrer-Policy", "no-referrer");
  });
  if (!options_.assetsDir.empty()) s.set_mount_point("/", options_.assetsDir);

  s.Get("/api/health", [](const httplib::Request&, httplib::Response& res) {
    sendJson(res, 200, Json{{"status", "ok"}});
  });

  s.Post("/api/auth/login", [this](const httplib::Request& req, httplib::Response& res) {
    const Json body = parseBody(req);
    const std::string url = textField(body, "pronoteUrl");
    const std::string username = textField(body, "username");
    const std::string password = textField(body, "password");
    if (url.empty() || username.empty() || password.empty()) {
      sendError(res, 400, "ValidationError",
                "L'adresse Pronote, l'identifiant et le mot de passe sont requis");
      return;
    }
    auto session = WebSessions::create();
    try {
      std::optional<std::string> device;
      if (auto d = textField(body, "deviceUUID"); !d.empty()) device = d;
      session::LoginOutcome outcome =
          session->manager.loginCredentials(url, username, password, device);
      Json reply = outcome.toJson();
      reply["token"] = sessions_.add(session);
      sendJson(res, 200, reply);
    } catch (const Error& e) {
      // The double-authentication stop (PIN) is not offered by this first version.
      sendError(res, 401, e.name(), e.what());
    }
  });

  s.Post("/api/auth/logout", [this](const httplib::Request& req, httplib::Response& res) {
    if (!sessions_.remove(bearerToken(req))) {
      sendError(res, 401, "Unauthorized", "Session expirée");
      return;
    }
    sendJson(res, 200, Json{{"success", true}});
  });

  for (const Endpoint& endpoint : endpoints()) {
    s.Get(endpoint.path, [this, &endpoint](const httplib::Request& req, httplib::Response& res) {
      auto session = sessions_.find(bearerToken(req));
      if (!session) {
        sendError(res, 401, "Unauthorized", "Session expirée");
        return;
      }
      Json args = Json::object();
      for (const auto& [query, name] : endpoint.params)
        if (req.has_param(query)) args[name] = req.get_param_value(query);
      try {
        std::lock_guard busy(session->busy);
        const CommandFn* fn = session->commands.find(endpoint.command);
        if (!fn) throw Error("CommandError", "Commande inconnue");
        sendJson(res, 200, (*fn)(args));
      } catch (const Error& e) {
        sendError(res, 502, e.name(), e.what());
      }
    });
  }
}

}  // namespace kavel::web
