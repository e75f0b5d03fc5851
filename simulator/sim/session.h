#pragma once
// Server-side state of one simulated Pronote session (one visit of a start page) and the
// school-wide stores that outlive sessions: reconnection tokens, known devices, ENT tickets.
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/json.h"
#include "pronote/envelope.h"
#include "sim/scenario.h"
#include "sim/school.h"

namespace kavel::sim {

enum class Stage {
  PageServed,     // start page read; the first function must be "FonctionParametres"
  Announced,      // the client IV is known
  Identified,     // a challenge is outstanding
  Authenticated,  // new key in force; security steps may be pending
  Ready,          // "ParametresUtilisateur" answered: teacher functions are open
};
const char* stageName(Stage stage);

// What an ENT login handed to this session's start page (`e`, `f`).
struct EntHandover {
  std::string tokenNumber;  // `e`
  std::string tokenKey;     // `f` (one-time secret)
  std::string pronoteUser;
};

struct SimSession {
  long long id = 0;
  int space = 8;  // `a`: the teacher space
  Scenario scenario;
  pronote::Version version;  // wire version in force (0.0.0 after a reply without General)
  std::string aesIV;         // 16 bytes once announced
  std::string aesKey;        // empty until authenticated
  long long expectedOrder = 1;
  Stage stage = Stage::PageServed;
  std::string navigatorId;
  std::optional<EntHandover> ent;
  int parametersCalls = 0;

  // Login in progress.
  const Account* account = nullptr;  // null: unknown user (the challenge cannot be solved)
  std::string keyText;
  std::string challenge;  // plain challenge text
  std::string deviceUuid;
  bool wantsToken = false;  // demandeConnexionAppliMobile
  bool tokenLogin = false;  // enConnexionAppliMobile
  bool entLogin = false;
  bool securityPending = false;
  std::optional<std::string> tokenForSave;  // token handed out by the security save

  // Applied after the current reply is sealed (the reply itself uses the previous values).
  std::optional<std::string> nextKey;
  std::optional<pronote::Version> nextVersion;

  std::vector<std::string> calls;  // function names in order, for tests
  std::chrono::steady_clock::time_point lastUse = std::chrono::steady_clock::now();
  bool expired = false;
  std::mutex mutex;  // one request at a time, as the client's queue does

  pronote::EnvelopeContext envelope(const std::string& baseUrl) const;
};

// Stores shared by every session, each guarded by the store's mutex.
class SchoolState {
 public:
  explicit SchoolState(School school) : school_(std::move(school)) {}
  const School& school() const { return school_; }

  std::shared_ptr<SimSession> createSession(Scenario scenario);
  std::shared_ptr<SimSession> findSession(long long id);
  // Marks every session (or one) expired; returns how many were marked.
  int expireSessions(std::optional<long long> id = std::nullopt);
  Json sessionsSummary();
  size_t sessionCount();

  // Reconnection tokens: one per (account, device); issuing a new one replaces the old one.
  std::string issueToken(const std::string& username, const std::string& deviceUuid);
  std::optional<std::string> tokenFor(const std::string& username, const std::string& deviceUuid);
  int tokensIssued();

  // Devices and source names that completed the security steps of an account.
  void rememberDevice(const std::string& username, const std::string& deviceUuid,
                      const std::string& sourceName);
  bool deviceKnown(const std::string& username, const std::string& deviceUuid);
  bool sourceKnown(const std::string& username, const std::string& sourceName);

  // ENT tickets (one-time, short-lived) minted by the portal and spent by a start page.
  std::string mintTicket(const std::string& entLogin);
  std::optional<std::string> spendTicket(const std::string& ticket);

 private:
  School school_;
  std::mutex mutex_;
  std::map<long long, std::shared_ptr<SimSession>> sessions_;
  std::map<std::pair<std::string, std::string>, std::string> tokens_;
  int tokensIssued_ = 0;
  std::set<std::pair<std::string, std::string>> devices_;
  std::set<std::pair<std::string, std::string>> sources_;
  struct Ticket {
    std::string entLogin;
    std::chrono::steady_clock::time_point expires;
  };
  std::map<std::string, Ticket> tickets_;
};

}  // namespace kavel::sim
