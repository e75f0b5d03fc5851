#pragma once
// Records and enumerations of the Pronote client.
#include <compare>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/json.h"
#include "pronote/envelope.h"

namespace kavel::pronote {

// --- Enumerations (numeric values sent to or read from Pronote) ------------------------------
enum class AccountKind : int { STUDENT = 6, PARENT = 7, TEACHER = 8 };
namespace EntityKind {
inline constexpr int Teacher = 3, Student = 4, Personal = 34;
}
namespace EntityState {
inline constexpr int CREATION = 1, MODIFICATION = 2;
}
namespace SessionAccessKind {
inline constexpr int ACCOUNT = 0;
}
namespace AttachmentKind {
inline constexpr int Link = 0;
}
namespace DocumentKind {
inline constexpr int FILE = 1;
}
namespace AssignmentReturnKind {
inline constexpr int None = 0;
}
namespace DiscussionSendAction {
inline constexpr int SendEveryone = 1, ReplyEveryone = 2, SendEveryoneExceptParentsAndStudents = 3,
                     ReplyEveryoneExceptParentsAndStudents = 4;
}
namespace TabLocation {
inline constexpr int Presence = 7, News = 8, Menus = 10, GradeReport = 12, Gradebook = 13,
                     Timetable = 16, Notebook = 19, GradeEntry = 23, CahierDeTextesSaisie = 28,
                     Account = 49, Assignments = 88, Resources = 89, StudentList = 105,
                     AttendanceSheet = 113, Discussions = 131, Grades = 198, Evaluations = 201;
}
namespace DoubleAuthClientAction {
inline constexpr int AIHMSC_PersonnalisationMotDePasse = 0, AIHMSC_ChoixStrategie = 1,
                     AIHMSC_SaisieCodePINetSource = 3, AIHMSC_SaisieSourcePourNotifSeulement = 5;
}
namespace DoubleAuthServerAction {
inline constexpr int csch_LibellesSourceConnexionDejaConnus = 2,
                     csch_EnregistrerChoixUtilisateur = 3;
}

// Page name of a space: "eleve", "parent", "professeur".
std::string pageNameOf(AccountKind kind);

// --- Civil date-time ---------------------------------------------------------------------------
// Pronote dates are the school's wall-clock times: kept without any time zone.
struct DateTime {
  int year = 1970;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
  auto operator<=>(const DateTime&) const = default;
  // "dd/mm/yyyy HH:MM"
  std::string toPlainText() const;
  // "dd/mm/yyyy HH:MM:SS" (the form Pronote accepts back)
  std::string toPronoteText() const;
  // The machine's current local date and time.
  static DateTime now();
};

// --- Session records ---------------------------------------------------------------------------
struct SessionInformation {
  std::string url;
  long long id = 0;
  int accountKind = 0;
  bool demo = false;
  int accessKind = SessionAccessKind::ACCOUNT;
  std::string rsaModulus;   // hex; empty when the built-in key is not configured
  std::string rsaExponent;  // hex
  bool rsaFromConstants = false;
  std::string aesIV;   // 16 random bytes
  std::string aesKey;  // key bytes, empty until login (secret)
  bool skipEncryption = false;
  bool skipCompression = false;
  bool http = false;
  bool poll = false;
  long long order = 0;
  std::optional<std::string> tokenNumber;  // `e`
  std::optional<std::string> tokenKey;     // `f` (secret)
};

struct Period {
  std::string id;
  int kind = 0;
  std::string name;
  DateTime startDate;
  DateTime endDate;
};

struct Holiday {
  std::string id;
  std::string name;
  DateTime startDate;
  DateTime endDate;
};

struct WeekFrequency {
  std::string label;
  int fortnight = 0;
};

struct InstanceParameters {
  Version version;
  DateTime nextBusinessDay;
  DateTime firstMonday;
  DateTime firstDate;
  DateTime lastDate;
  std::string navigatorIdentifier;
  std::vector<std::string> endings;
  std::vector<Period> periods;
  std::vector<Holiday> holidays;
  std::map<int, WeekFrequency> weekFrequencies;
  int blocksPerDay = 0;
};

struct Attachment {
  int kind = 0;
  std::string name;
  std::string url;
  std::string id;
};

struct TabPeriods {
  std::optional<Period> defaultPeriod;
  int location = 0;
  std::vector<Period> periods;
};

struct Resource {
  std::string id;
  int kind = 0;
  std::string name;
  std::string establishmentName;
  std::optional<std::string> className;
  std::optional<Attachment> profilePicture;
  std::map<int, TabPeriods> tabs;
  bool isDirector = false;
  bool isDelegate = false;
  bool isMemberCA = false;
};

struct Authorizations {
  bool canReadDiscussions = false;
  bool canDiscuss = false;
  bool canDiscussWithStaff = false;
  bool canDiscussWithParents = false;
  bool canDiscussWithStudents = false;
  bool canDiscussWithTeachers = false;
  bool hasAdvancedDiscussionEditor = false;
  Json maxAssignmentFileUploadSize;  // as given (number or absent/null)
  std::vector<int> tabs;
};

struct UserParameters {
  std::string id;
  int kind = 0;
  std::string name;
  std::vector<Resource> resources;
  Authorizations authorizations;
};

// Server description read from "/infoMobileApp.json".
struct ServerAccount {
  std::string name;
  std::string path;
};
struct ServerDescription {
  std::string name;
  Json version;  // as the server gives it
  std::optional<DateTime> date;
  std::vector<ServerAccount> accounts;
  std::optional<std::string> casURL;
  std::optional<std::string> casToken;
};

// Result of every login flow.
struct LoginResult {
  std::optional<std::string> token;  // reconnection token (secret)
  std::string username;
  int kind = 0;
  std::string url;
  std::string navigatorIdentifier;
};

}  // namespace kavel::pronote
