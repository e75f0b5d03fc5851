#pragma once
// The fictional school "Collège Simulé des Tilleuls": its teacher accounts, ENT accounts and
// calendar. Accounts come from the compiled-in data/school.json; the demonstration account's
// password is the deployment value demoPassword. The calendar follows today's date so that the
// current school year is always the simulated one.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "common/json.h"
#include "pronote/envelope.h"

namespace kavel::sim {

struct Account {
  std::string username;  // as stored by the school
  std::string password;
  std::string resourceId;    // entity N of the teacher
  std::string resourceName;  // entity L, "NOM Prénom"
  int modeCompLog = 1;       // 1: user name compared without case
  int modeCompMdp = 0;       // 1: password compared without case
  int acces = 0;             // Acces outcome after a solved challenge (0: success)
  std::optional<Json> accesMessage;
  std::vector<int> securityActions;  // actionsDoubleAuth, empty when none are asked
  std::string pin;                   // expected PIN when action 3 is asked
  bool tokenWithSave = false;        // reconnection token given by the security save
  // Discussions this account has already read when the server starts.
  std::vector<std::string> readDiscussions;
};

struct EntAccount {
  std::string login;
  std::string password;
  std::string pronoteUser;
};

class School {
 public:
  // `schoolJson` empty: the compiled-in data. `today` empty: the system date.
  explicit School(std::string demoPassword, std::string schoolJson = {},
                  std::optional<std::chrono::sys_days> today = std::nullopt);

  const std::string& name() const { return name_; }
  const std::string& id() const { return id_; }
  const std::vector<Account>& accounts() const { return accounts_; }
  const std::vector<EntAccount>& entAccounts() const { return entAccounts_; }

  // Exact match first, then without case (the key rules decide whether the case mattered).
  const Account* findAccount(std::string_view username) const;
  const EntAccount* findEntAccount(std::string_view login) const;

  // The data member of "FonctionParametres" (`General` and `identifiantNav` are added by
  // the caller). `withPeriods` false gives an empty ListePeriodes.
  Json general(const pronote::Version& version, bool withPeriods) const;
  // The data member of "ParametresUtilisateur" for a teacher.
  Json userParameters(const Account& account) const;

  std::chrono::sys_days firstMonday() const { return firstMonday_; }
  std::chrono::sys_days today() const { return today_; }

 private:
  std::string name_;
  std::string id_;
  std::vector<Account> accounts_;
  std::vector<EntAccount> entAccounts_;
  std::chrono::sys_days today_;
  std::chrono::sys_days yearStart_;    // 1 September
  std::chrono::sys_days firstMonday_;  // Monday of the week of 1 September
  std::chrono::sys_days yearEnd_;      // 4 July
};

// "dd/mm/yyyy" and "dd/mm/yyyy HH:MM:SS" as Pronote writes dates.
std::string pronoteDate(std::chrono::sys_days day);
std::string pronoteDateTime(std::chrono::sys_days day, int hour, int minute, int second = 0);

}  // namespace kavel::sim
