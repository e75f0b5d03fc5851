#pragma once
// The browser sessions of kavel-web. Each sign-in gets an opaque random bearer token (never
// the Pronote token) mapped to one account: a Pronote session with its own registry, session
// manager and command table, so that every endpoint runs the same native commands as the
// desktop. A token lives as long as its Pronote session: sign-out, an idle account closed by
// the sweep, or a Pronote session that expired and could not be renewed make it unknown (401).
// When the server renews a Pronote session with its reconnection token, the account gets a new
// bearer token (sent in "X-Refreshed-Token"); the old one keeps working for a short grace
// period, so requests already in flight are not signed out.
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "bridge/command_table.h"
#include "session/native_auth.h"

namespace kavel::web {

using Clock = std::chrono::steady_clock;

// One Pronote session with the core's registry, manager and native commands.
struct CoreSession {
  session::SessionRegistry registry;
  session::SessionManager manager;
  CommandTable commands;

  CoreSession();
  ~CoreSession();
  CoreSession(const CoreSession&) = delete;
  CoreSession& operator=(const CoreSession&) = delete;
};

// What the server needs to open a new Pronote session for the same teacher (kept in memory
// only; the token is a secret and never leaves the server).
struct Renewal {
  std::string url;
  std::string username;
  std::string token;
  std::string deviceUUID;
};

// A signed-in teacher: the current Pronote session, renewable when a reconnection token is
// known.
class WebAccount {
 public:
  WebAccount(std::shared_ptr<CoreSession> core, std::optional<Renewal> renewal);

  // The current Pronote session and its generation (moves on at each renewal).
  std::pair<std::shared_ptr<CoreSession>, unsigned> current() const;
  // Opens a new Pronote session when `seenGeneration` is still the current one (a concurrent
  // caller may have renewed it already: then true at once). False without a reconnection
  // token or when Pronote refused it.
  bool renew(unsigned seenGeneration);
  // Closes the Pronote session (sign-out, idle, shutdown).
  void close();
  // The teacher's key for the companion's own data (labels): server and user identifier.
  std::string teacherKey() const;

  // Files the browser opens by a plain link (the report card PDF): a random ticket per
  // Pronote file address, valid for kTicketLifetime.
  std::string ticketFor(const std::string& fileUrl);
  std::optional<std::string> fileOfTicket(const std::string& ticket);

  static constexpr std::chrono::minutes kTicketLifetime{10};

 private:
  mutable std::mutex mutex_;
  std::mutex renewMutex_;  // one renewal at a time
  std::shared_ptr<CoreSession> core_;
  unsigned generation_ = 0;
  std::optional<Renewal> renewal_;
  std::map<std::string, std::pair<std::string, Clock::time_point>> tickets_;
};

// A sign-in stopped by Pronote's double authentication, waiting for the PIN.
struct PendingSignIn {
  std::shared_ptr<CoreSession> core;
  std::string pendingId;  // the core's pending record
  std::string url;
  std::string username;
  std::string deviceUUID;
  Clock::time_point created;
};

struct SessionLimits {
  std::chrono::seconds idle{std::chrono::minutes(30)};     // an unused account is closed
  std::chrono::seconds grace{std::chrono::minutes(2)};     // old token after a renewal
  std::chrono::seconds pending{std::chrono::minutes(10)};  // waiting for a PIN
};

class WebSessions {
 public:
  explicit WebSessions(SessionLimits limits = {});

  // Makes `account` reachable and returns its new bearer token.
  std::string add(std::shared_ptr<WebAccount> account);

  struct Found {
    std::shared_ptr<WebAccount> account;
    std::string token;  // the account's current token (differs from the one sent after a renewal)
  };
  // The account of `token`; nullopt when unknown, expired or idle too long. Marks it used.
  std::optional<Found> find(const std::string& token);
  // The account's token for its Pronote session of `generation` (after a renewal): a new one
  // the first time that generation is asked for, the same one afterwards; the old one stays
  // valid for the grace period. Empty when `token` is unknown.
  std::string rotate(const std::string& token, unsigned generation);
  // Forgets every token of the account of `token` and closes it; false when unknown.
  bool remove(const std::string& token);

  // Double-authentication stops waiting for a PIN, by their own random identifier.
  std::string addPending(PendingSignIn pending);
  std::shared_ptr<PendingSignIn> findPending(const std::string& id);
  void removePending(const std::string& id);

  // Closes idle accounts and forgets stale tokens and pending sign-ins.
  void sweep();
  // Closes every account and pending sign-in (shutdown).
  void clear();
  size_t accountCount() const;
  // Every signed-in account (to find the one holding a file ticket).
  std::vector<std::shared_ptr<WebAccount>> accountsSnapshot() const;

 private:
  struct TokenEntry {
    std::shared_ptr<WebAccount> account;
    std::optional<std::string> successor;       // set once rotated
    std::optional<Clock::time_point> deadline;  // end of the grace period
    unsigned generation = 0;                    // the account's session it was issued for
  };
  struct AccountUse {
    Clock::time_point lastUse;
  };
  std::optional<Found> findLocked(const std::string& token, Clock::time_point now);
  void dropAccountLocked(const std::shared_ptr<WebAccount>& account,
                         std::vector<std::shared_ptr<WebAccount>>& closed);

  SessionLimits limits_;
  mutable std::mutex mutex_;
  std::map<std::string, TokenEntry> byToken_;
  std::map<WebAccount*, AccountUse> uses_;
  std::map<std::string, std::shared_ptr<PendingSignIn>> pending_;
};

// A random opaque identifier: 64 hexadecimal digits from the cryptographic random source.
std::string newOpaqueToken();

}  // namespace kavel::web
