#pragma once
// An in-memory Pronote server behind a Fetcher, for flow tests without sockets: it serves a
// start page and answers function calls through the server-side envelope functions.
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "common/error.h"
#include "http/fetch.h"
#include "pronote/crypto.h"
#include "pronote/envelope_server.h"

namespace kavel::test {

class FakePronote {
 public:
  using Handler = std::function<Json(const Json& payload)>;

  std::string startPage;                     // served for every GET
  pronote::EnvelopeContext ctx;              // server view of the session
  std::map<std::string, Handler> handlers;   // by function name
  std::vector<std::string> calls;            // function names, in order
  std::vector<http::FetchRequest> requests;  // every request seen
  std::function<void()> beforeReply;         // e.g. to block or throw

  FakePronote() {
    ctx.url = "https://pronote.example.fr/pronote";
    ctx.accountKind = 8;
    ctx.sessionId = 4821937;
    ctx.version = {2025, 1, 3};
  }

  http::Fetcher fetcher() {
    return [this](const http::FetchRequest& r) { return handle(r); };
  }

  // The data member of a request payload / a reply with its data member, per version band.
  Json dataOf(const Json& payload) const {
    const std::string key = pronote::envelopeKeysFor(ctx.version).data;
    return payload.is_object() && payload.contains(key) ? payload.at(key) : Json();
  }
  Json wrap(Json data) const {
    Json reply = Json::object();
    reply[pronote::envelopeKeysFor(ctx.version).data] = std::move(data);
    return reply;
  }

  // Called after FonctionParametres opened: the IV announced in clear (built-in key, http off).
  void learnIV(const Json& payload) {
    ctx.aesIV = pronote::base64Decode(payload["data"]["Uuid"].get<std::string>());
  }

 private:
  http::FetchResponse handle(const http::FetchRequest& r) {
    std::unique_lock lock(mutex_);
    requests.push_back(r);
    http::FetchResponse resp;
    resp.status = 200;
    if (r.method != "POST") {
      resp.content = startPage;
      return resp;
    }
    const bool first = expectedOrder_ == 1;
    pronote::OpenedRequest req = pronote::openRequest(ctx, r.content, first);
    if (req.order != expectedOrder_)
      throw Error("TestError", "order " + std::to_string(req.order) + " expected " +
                                   std::to_string(expectedOrder_));
    expectedOrder_ += 2;
    calls.push_back(req.functionName);
    const Json payload = req.payload.value_or(Json());
    if (req.functionName == "FonctionParametres" && first) learnIV(payload);
    auto it = handlers.find(req.functionName);
    Json reply = it == handlers.end() ? Json::object() : it->second(payload);
    if (beforeReply) {
      auto hook = beforeReply;
      lock.unlock();
      hook();
      lock.lock();
    }
    if (reply.is_string()) {
      resp.content = reply.get<std::string>();  // raw text (error pages)
    } else {
      resp.content = pronote::sealReply(ctx, req.functionName, reply);
    }
    if (afterSeal_) {
      afterSeal_();
      afterSeal_ = nullptr;
    }
    return resp;
  }

 public:
  // Runs once after the next reply is sealed (e.g. switching to the new session key).
  void afterNextSeal(std::function<void()> f) { afterSeal_ = std::move(f); }

 private:
  std::mutex mutex_;
  long long expectedOrder_ = 1;
  std::function<void()> afterSeal_;
};

// A start page in the given style, for the fake or the parser tests.
inline std::string startPageHtml(const std::string& version, const std::string& startObject) {
  return "<!DOCTYPE html><html><head><title>PRONOTE</title></head><body>\n"
         "<script>\ntry {\n  Start ( " +
         startObject +
         " )\n} catch (e) { console.error(e) }\n</script>\n"
         "<div class=\"footer\">\n<span>PRONOTE " +
         version + " © Index Éducation</span>\n</div></body></html>";
}

}  // namespace kavel::test
