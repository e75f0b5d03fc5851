/*
 * Sends a session's function calls one at a time and keeps the state they share. Both user
 * requests and keep-alives pass through send, which waits for its turn in the queue, seals the
 * payload with the session's keys and an order number, posts it and opens the reply. The order
 * counter lives in s.information, and the queue keeps two calls from using it at once. A failure
 * that leaves the counter in doubt marks the session unusable, which later calls check first.
 */
#include "pronote/session.h"

#include "common/diagnostics.h"
#include "common/error.h"
#include "http/session_client.h"
#include "pronote/decoders.h"
#include "pronote/errors.h"
#include "pronote/json_read.h"

namespace kavel::pronote {

// --- RequestQueue ------------------------------------------------------------------------------

RequestQueue::Turn::Turn(RequestQueue& q) : q_(q) {
  // Tickets make the queue first come, first served: with ticket 3 being served and 5 next, a
  // newcomer takes 5 and waits for 3 and 4 to finish. A thread already holding a turn must not
  // take another, as it would wait for itself.
  std::unique_lock lock(q_.mutex_);
  const std::uint64_t mine = q_.nextTicket_++;
  q_.cv_.wait(lock, [&] { return q_.serving_ == mine; });
}

RequestQueue::Turn::~Turn() {
  {
    // Done in the destructor so that a call that throws still passes the turn on.
    std::lock_guard lock(q_.mutex_);
    ++q_.serving_;
  }
  // Wakes all waiters because each waits for its own number; waking a single one could pick the
  // wrong thread and leave the right one asleep.
  q_.cv_.notify_all();
}

std::size_t RequestQueue::pending() const {
  std::lock_guard lock(mutex_);
  // Counts the call in progress as well: next ticket 7 while serving 5 means one running and one
  // waiting.
  return static_cast<std::size_t>(nextTicket_ - serving_);
}

// --- Keep-alive timer ----------------------------------------------------------------------------

class PresenceTimer {
 public:
  PresenceTimer(SessionHandle* session, std::chrono::milliseconds interval)
      : thread_([this, session, interval] { loop(session, interval); }) {}
  ~PresenceTimer() {
    {
      // Set under the mutex so the change cannot slip between the loop's test of the flag and its
      // wait, which would cost a full interval.
      std::lock_guard lock(mutex_);
      stopped_ = true;
    }
    cv_.notify_all();
    if (thread_.joinable()) {
      if (thread_.get_id() == std::this_thread::get_id()) {
        thread_.detach();
      } else {
        // May block until a keep-alive in progress has ended.
        thread_.join();
      }
    }
  }

 private:
  void loop(SessionHandle* session, std::chrono::milliseconds interval) {
    for (;;) {
      {
        std::unique_lock lock(mutex_);
        // Returns true once stopped and false when the interval runs out, so the first keep-alive
        // comes after one full interval. The lock is released before the request, letting the
        // destructor set the flag meanwhile.
        if (cv_.wait_for(lock, interval, [&] { return stopped_; })) return;
      }
      try {
        presence(*session);
      } catch (...) {
        // A failing keep-alive is not reported; the next user request shows the error.
      }
    }
  }

  std::mutex mutex_;
  std::condition_variable cv_;
  bool stopped_ = false;
  std::thread thread_;  // last: starts once the members above exist
};

// --- SessionHandle -------------------------------------------------------------------------------

SessionHandle::SessionHandle(http::Fetcher f) : fetcher(std::move(f)) {}

// The timer thread holds a plain pointer to this session, so it is stopped before the members go
// away.
SessionHandle::~SessionHandle() { clearPresenceInterval(*this); }

bool SessionHandle::hasPresence() const {
  std::lock_guard lock(presenceMutex_);
  return presence_ != nullptr;
}

Session createSessionHandle(http::Fetcher fetcher) {
  return std::make_shared<SessionHandle>(std::move(fetcher));
}

http::Fetcher plainFetcher() {
  return http::makeNativeFetcher(std::make_shared<http::SessionClient>());
}

Session createSessionHandle() { return createSessionHandle(plainFetcher()); }

EnvelopeContext envelopeContext(const SessionHandle& s) {
  if (!s.information) throw Error("SessionStateError", "The Pronote session is not started");
  const SessionInformation& info = *s.information;
  EnvelopeContext ctx;
  ctx.url = info.url;
  ctx.accountKind = info.accountKind;
  ctx.sessionId = info.id;
  ctx.aesKey = info.aesKey;
  ctx.aesIV = info.aesIV;
  ctx.skipCompression = info.skipCompression;
  ctx.skipEncryption = info.skipEncryption;
  // Until the instance is known, a default Version stands in, as in envelopeKeys.
  ctx.version = s.instance ? s.instance->version : Version{};
  return ctx;
}

EnvelopeKeys envelopeKeys(const SessionHandle& s) {
  return envelopeKeysFor(s.instance ? s.instance->version : Version{});
}

SessionKeys sessionKeys(const SessionHandle& s, bool firstRequest) {
  if (!s.information) throw Error("SessionStateError", "The Pronote session is not started");
  return {s.information->aesKey, firstRequest ? std::string() : s.information->aesIV};
}

namespace {

// One function call through the queue. `freshConnection`: on a new connection rather than the
// kept one (keep-alives, see presence()).
Json send(SessionHandle& s, std::string_view functionName, const Json* payload,
          bool freshConnection) {
  return s.queue.run([&]() -> Json {
    // Tested inside the turn, so calls that were queued behind a failing one are refused too.
    if (s.unusable()) throw errors::sessionUnusable();
    if (!s.information) throw Error("SessionStateError", "The Pronote session is not started");
    SessionInformation& info = *s.information;
    // Request and reply each take a number: from 4, the request goes out as 5, its reply makes 6
    // and the next request is 7.
    info.order += 1;
    const SealedRequest sealed = sealRequest(envelopeContext(s), info.order, functionName, payload);
    diag("[RequestFN] " + std::string(functionName) + " → " + sealed.path +
         " (order: " + std::to_string(info.order) + ")");

    http::FetchRequest fr;
    fr.url = sealed.url;
    fr.method = "POST";
    fr.headers = sealed.headers;
    fr.content = sealed.body;
    fr.freshConnection = freshConnection;
    http::FetchResponse response;
    try {
      response = s.fetcher(fr);
    } catch (const Error& e) {
      diag("[RequestFN] " + std::string(functionName) + " failed: " + e.name());
      if (http::failedBeforeSending(e)) {
        // The server never saw this order number: take it back, the session stays usable.
        info.order -= 1;
        throw;
      }
      // The request may have reached the server: its order counter and ours now differ.
      s.markUnusable();
      throw;
    } catch (const std::exception& e) {
      // Such an exception does not tell whether anything was sent, so the worst is assumed.
      s.markUnusable();
      throw Error("HttpError", e.what());
    }
    diag("[RequestFN] " + std::string(functionName) + " ← " + std::to_string(response.status) +
         " (" + std::to_string(response.content.size()) + " bytes)");
    // Counted before the reply is opened, so a reply that opens with an error still leaves the
    // counter in step.
    info.order += 1;
    return openReply(envelopeContext(s), response.content);
  });
}

}  // namespace

Json request(SessionHandle& s, std::string_view functionName, const Json* payload) {
  return send(s, functionName, payload, false);
}

// Looks under the name for the session's version first, then under the other one. Null counts as
// absent, and with neither present the result is an empty object, so callers can look members up
// directly.
Json replyData(const SessionHandle& s, const Json& reply) {
  const EnvelopeKeys keys = envelopeKeys(s);
  if (const Json* d = jr::find(reply, keys.data); d && !d->is_null()) return *d;
  const char* other = keys.data == "data" ? "donnees" : "data";
  if (const Json* d = jr::find(reply, other); d && !d->is_null()) return *d;
  return Json::object();
}

void use(SessionHandle& s, std::size_t index) {
  if (!s.user || index >= s.user->resources.size())
    throw Error("SessionStateError", "No resource " + std::to_string(index) + " in this session");
  s.userResource = s.user->resources[index];
}

Attachment decodeAttachment(const Json& entry, const SessionHandle& s, const Json& extra) {
  return decodeAttachment(entry, envelopeContext(s), extra);
}

void presence(SessionHandle& s) {
  // On a new connection: after a network drop the kept one may be dead without anybody knowing,
  // and a keep-alive lost on it would leave the order counter in doubt; a new connection
  // fails before sending instead, and the session survives the drop.
  const Version v = s.instance ? s.instance->version : Version{};
  Json payload = Json::object();
  // The version decides the function name and the layout: from this one on, the tab goes in both
  // `Signature` and `data`; before it, only in `_Signature_`.
  if (v >= kVersion2024_3_9) {
    payload["Signature"] = {{"onglet", TabLocation::Presence}};
    payload["data"] = {{"onglet", TabLocation::Presence}, {"ongletPrec", TabLocation::Presence}};
    send(s, "Navigation", &payload, true);
  } else {
    payload["_Signature_"] = {{"onglet", TabLocation::Presence}};
    send(s, "Presence", &payload, true);
  }
}

void startPresenceInterval(SessionHandle& s, std::chrono::milliseconds interval) {
  // Ends the previous timer first, so that two never run for one session.
  clearPresenceInterval(s);
  auto timer = std::make_unique<PresenceTimer>(&s, interval);
  std::lock_guard lock(s.presenceMutex_);
  s.presence_ = std::move(timer);
}

void clearPresenceInterval(SessionHandle& s) {
  std::unique_ptr<PresenceTimer> timer;
  {
    std::lock_guard lock(s.presenceMutex_);
    // Only the pointer is moved out under the lock. Joining while holding it would block
    // hasPresence for as long as a keep-alive lasts. Without a timer the reset does nothing.
    timer = std::move(s.presence_);
  }
  timer.reset();  // stops and joins outside the lock
}

}  // namespace kavel::pronote
