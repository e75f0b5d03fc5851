#include "web_server.h"

#include <httplib.h>

#include "asset_routes.h"
#include "common/config.h"
#include "common/error.h"
#include "common/json.h"
#include "http_reply.h"
#include "page/assets.h"

namespace kavel::web {
namespace {
constexpr size_t kWorkers = 32;
}  // namespace

std::string browserContentPolicy() {
  return page::basePolicy(DeploymentConfig{}, page::PageSetting::Browser);
}

WebServer::WebServer(WebOptions options)
    : options_(std::move(options)),
      http_(std::make_unique<httplib::Server>()),
      sessions_(options_.limits),
      limiter_(options_.maxSignInFailures, options_.signInWindow),
      labels_(options_.labelsFile),
      context_{sessions_, limiter_, labels_} {
  routes();
  sweeper_ = std::thread([this] { sweepLoop(); });
}

WebServer::~WebServer() {
  stop();
  {
    std::lock_guard lock(sweepMutex_);
    stopping_ = true;
  }
  sweepWake_.notify_all();
  if (sweeper_.joinable()) sweeper_.join();
}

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

void WebServer::sweepLoop() {
  std::unique_lock lock(sweepMutex_);
  while (!stopping_) {
    sweepWake_.wait_for(lock, options_.sweepInterval, [this] { return stopping_; });
    if (stopping_) break;
    lock.unlock();
    sessions_.sweep();
    lock.lock();
  }
}

void WebServer::routes() {
  auto& s = *http_;
  // A request waits on the school's server (the pending list reads many sheets): enough
  // workers that slow schools do not hold up everyone else.
  s.new_task_queue = [] { return new httplib::ThreadPool(kWorkers); };
  // A diary attachment or a photo is small; nothing the service accepts is larger.
  s.set_payload_max_length(16 * 1024 * 1024);
  s.set_post_routing_handler([](const httplib::Request&, httplib::Response& res) {
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_header("Referrer-Policy", "no-referrer");
    // Files (attachments, report cards) are shown by the browser's own viewers.
    if (!res.has_header("Content-Disposition") && !res.has_header("Content-Security-Policy"))
      res.set_header("Content-Security-Policy", browserContentPolicy());
  });

  s.Get("/api/health", [this](const httplib::Request&, httplib::Response& res) {
    sendJson(res, 200, Json{{"status", "ok"}, {"sessions", sessions_.accountCount()}});
  });

  registerAuthRoutes(s, context_);
  registerDataRoutes(s, context_);
  registerFileRoutes(s, context_);
  registerLabelRoutes(s, context_);
  registerUnavailableRoutes(s, context_);
  if (options_.assets) registerAssetRoutes(s, *options_.assets);
  // Any other API path is not one of ours.
  s.set_error_handler([](const httplib::Request& req, httplib::Response& res) {
    if (res.status == 404 && req.path.rfind("/api/", 0) == 0)
      sendError(res, 404, "NotFound", "Adresse inconnue du service Kavel.");
  });
}

}  // namespace kavel::web
