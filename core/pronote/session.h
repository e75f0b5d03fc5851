#pragma once
// One live Pronote session and the request call through which every Pronote function is sent.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "common/json.h"
#include "http/fetch.h"
#include "pronote/envelope.h"
#include "pronote/types.h"

namespace kavel::pronote {

// First-in first-out serialisation of a session's requests: tasks run one at a time, in the
// order in which they were queued; a failing task releases the queue like a successful one.
// Tasks run synchronously on the calling thread (which waits for its turn).
class RequestQueue {
 public:
  template <class F>
  auto run(F&& task) -> decltype(task()) {
    Turn turn(*this);
    return task();
  }
  // Number of tasks queued or running (for tests and diagnostics).
  std::size_t pending() const;

 private:
  class Turn {
   public:
    explicit Turn(RequestQueue& q);
    ~Turn();
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;

   private:
    RequestQueue& q_;
  };
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::uint64_t nextTicket_ = 0;
  std::uint64_t serving_ = 0;
};

class PresenceTimer;

// A live session: filled by the bootstrap (information, then instance) and the login (aesKey,
// user, userResource). Not copyable; shared through std::shared_ptr.
class SessionHandle {
 public:
  explicit SessionHandle(http::Fetcher fetcher);
  ~SessionHandle();
  SessionHandle(const SessionHandle&) = delete;
  SessionHandle& operator=(const SessionHandle&) = delete;

  std::optional<SessionInformation> information;
  std::optional<InstanceParameters> instance;
  std::optional<UserParameters> user;
  std::optional<Resource> userResource;
  RequestQueue queue;
  http::Fetcher fetcher;

  // True once a sent request went unanswered (time limit or transport failure): the order counter
  // no longer matches the server's, so every later call fails with SessionUnusableError.
  bool unusable() const { return unusable_.load(); }
  void markUnusable() { unusable_.store(true); }

  // Keep-alive timer (see startPresenceInterval); true while one runs.
  bool hasPresence() const;

 private:
  friend void startPresenceInterval(SessionHandle&, std::chrono::milliseconds);
  friend void clearPresenceInterval(SessionHandle&);
  std::atomic<bool> unusable_{false};
  mutable std::mutex presenceMutex_;
  std::unique_ptr<PresenceTimer> presence_;
};

using Session = std::shared_ptr<SessionHandle>;

// A new empty session using `fetcher` for every HTTP exchange.
Session createSessionHandle(http::Fetcher fetcher);
// Same with the plain fetch: a client of the session's own (connection reuse, time limits),
// without cookie jar.
Session createSessionHandle();
// The plain fetch on a new client of its own.
http::Fetcher plainFetcher();

// The envelope values of the session (throws when the session has no information yet).
EnvelopeContext envelopeContext(const SessionHandle& session);
// Member names for the session's current server version (instance.version).
EnvelopeKeys envelopeKeys(const SessionHandle& session);

struct SessionKeys {
  std::string key;
  std::string iv;
};
// Key text and IV bytes: the IV is empty for the first request of a session.
SessionKeys sessionKeys(const SessionHandle& session, bool firstRequest);

// Sends one Pronote function through the session's queue and returns the opened reply.
// `payload` null means an absent payload. Failures: the Pronote error kinds, the transport's
// own failure, or SessionUnusableError for a session whose earlier request went unanswered.
// A transport failure that provably came before sending (see http::failedBeforeSending)
// takes its order number back and leaves the session usable.
Json request(SessionHandle& session, std::string_view functionName, const Json* payload);
inline Json request(SessionHandle& session, std::string_view functionName, const Json& payload) {
  return request(session, functionName, &payload);
}

// Same call in the shape the services know: RequestFN(session, name, payload).send().data
struct ResponseFN {
  Json data;
};
class RequestFN {
 public:
  RequestFN(SessionHandle& session, std::string functionName, Json payload = Json())
      : session_(session), name_(std::move(functionName)), payload_(std::move(payload)) {}
  ResponseFN send() { return {request(session_, name_, payload_.is_null() ? nullptr : &payload_)}; }

 private:
  SessionHandle& session_;
  std::string name_;
  Json payload_;
};

// The data member of an opened reply ("data"/"donnees" per version, falling back to the
// other name), or an empty object.
Json replyData(const SessionHandle& session, const Json& reply);

// Selects the resource at `index` of user.resources as userResource.
void use(SessionHandle& session, std::size_t index);

// Attachment links of this session (see decoders.h).
Attachment decodeAttachment(const Json& entry, const SessionHandle& session,
                            const Json& extra = Json::object());

// --- Keep-alive ----------------------------------------------------------------------------
inline constexpr std::chrono::milliseconds kPresenceInterval{120000};
// One keep-alive request ("Navigation" from 2024.3.9 on, "Presence" before), on a new
// connection so that a network drop makes it fail before sending.
void presence(SessionHandle& session);
// Replaces any running keep-alive of the session with one that fires every `interval`
// (first one interval after the start). Failures are ignored; the timer keeps running.
void startPresenceInterval(SessionHandle& session,
                           std::chrono::milliseconds interval = kPresenceInterval);
// Stops the keep-alive when there is one (waits for a keep-alive in flight).
void clearPresenceInterval(SessionHandle& session);

}  // namespace kavel::pronote
