#pragma once
// What a visit to the simulated school looks like: server version, switches, key mode,
// quoting style of the start page, and the failures to stage. A scenario is chosen per start
// page, either in the query (?band=old&skip=enc,comp) or in a path segment before "pronote"
// (/sim;band=old;skip=enc,comp/pronote/professeur.html) — the latter survives clients that drop
// the query of the server address. The session created by the page keeps its scenario.
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "pronote/envelope.h"

namespace kavel::sim {

enum class QuoteStyle {
  Single,       // {h:'123',a:8,...}           names bare, values in single quotes
  Double,       // {"h":"123","a":8,...}       names and values in double quotes
  SingleNames,  // {'h':'123','a':8,...}       names and values in single quotes
};

// Failures staged by a scenario. Page failures replace the start page; reply failures replace
// the answer to one Pronote function (or to every function with the target "*").
enum class FailKind {
  None,
  // start page
  NoVersion,    // no ">PRONOTE x.y.z" in the page
  SuspendedIp,  // "Votre adresse IP est provisoirement suspendue"
  Closed,       // "Le site n'est pas disponible"
  Busy,         // "Le site est momentanément indisponible"
  Garbled,      // a version but no readable Start call and none of the known texts
  // function replies
  Expired,      // "La page a expiré"
  IpReply,      // "Votre adresse IP ..."
  PageMissing,  // "La page demandée n'existe pas"
  Impossible,   // "Impossible d'afficher la page"
  RateLimit,    // "Vous avez dépassé ..."
  Refused,      // "Accès refusé"
  Erreur,       // JSON {"Erreur": {"G":..., "Titre": ...}}
  ErreurEmpty,  // JSON {"Erreur": {"G":..., "Titre": ""}}
};

struct Scenario {
  pronote::Version version{2025, 1, 5};
  bool skipEncryption = false;
  bool skipCompression = false;
  bool builtInKey = false;  // page without MR/ER
  bool http = false;        // `http` member of Start
  bool demo = false;        // `d` member of Start
  QuoteStyle quote = QuoteStyle::Single;
  // 2025.1.3+: write disabled switches as CrA:false rather than leaving them out.
  bool writeFalseSwitches = false;
  // Also write the switches of the other version band with the opposite meaning, so a client
  // that reads the wrong pair fails visibly.
  bool decoySwitches = true;
  FailKind fail = FailKind::None;
  std::string failTarget;  // function name or "*" for reply failures
  std::string hangTarget;  // "page", a function name or "*": never answer
  // Function name or "*": the reply's accented letters are written in Latin-1 (one byte each)
  // inside the sealed payload, as a misconfigured server does: ill-formed UTF-8 for the client.
  std::string latin1Target;
  // "FonctionParametres" answers: without `General` (version 0.0.0 afterwards), or without
  // periods on the first call only.
  bool paramsWithoutGeneral = false;
  bool periodsOnSecondCall = false;
  bool casActive = true;  // infoMobileApp.json: CAS.actif
  // Teacher page without a ticket sends the visitor to the ENT portal (ent/portal.h).
  bool entPortal = false;
  int delayMs = 0;  // added to every request of the session

  // Start-page wire rules derived from the version.
  bool newSwitchNames() const { return version >= pronote::kVersion2025_1_3; }
};

// Parses scenario options from `key=value` pairs. Bad values throw
// kavel::Error{"ScenarioError"} so that a typo in a test fails loudly; unknown keys throw too
// when `strict` (path segments), and are ignored otherwise (a page's query also carries the
// client's own parameters).
Scenario parseScenario(const std::multimap<std::string, std::string>& options, bool strict = true);
// Splits "band=old;skip=enc,comp" (a path segment after "sim;") into pairs.
std::multimap<std::string, std::string> splitScenarioSegment(std::string_view segment);

bool isPageFailure(FailKind kind);
FailKind parseFailKind(std::string_view name);

}  // namespace kavel::sim
