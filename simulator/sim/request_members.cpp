/*
 * Checks the members of a function request's payload against a table of expected forms and
 * describes the differences in one line of text. requestMemberProblems looks the function up in
 * requests(), builds a form for the top level from its sections and passes it to shapeProblems.
 * shapeProblems and checkValue then call each other down the payload, one comparing an object's
 * member names with a single form, the other choosing among several forms and walking lists. Last,
 * the tab in the signature section is compared with the expected one. The table is built on first
 * use and then only read.
 */
#include "sim/request_members.h"

#include <map>
#include <vector>

namespace kavel::sim {
namespace {

// Declared ahead because Member contains Forms, which is itself made of vectors of Member.
// std::vector accepts an element type that is still incomplete here, provided it is complete
// before the vector's members are used.
struct Member;
using Shape = std::vector<Member>;  // the members of one object
using Forms = std::vector<Shape>;   // an object matches one of these; none: not looked into

struct Member {
  std::string name;
  // An optional member may be absent, but if it is present its forms are still checked.
  bool required = true;
  Forms forms;  // for an object value, or for each object of a list value
};

// Without forms, the member must be present but its value is not looked into, so `req("service")`
// accepts null, a string or an object alike.
Member req(std::string name, Forms forms = {}) { return {std::move(name), true, std::move(forms)}; }
Member opt(std::string name, Forms forms = {}) {
  return {std::move(name), false, std::move(forms)};
}

// What one function's payload must hold. A default Request, as for ParametresUtilisateur, has
// neither section, so the payload that fits it is an empty object.
struct Request {
  Forms data;              // the data section matches one of these; empty: no data section
  std::optional<int> tab;  // `onglet` of the signature section; absent: no signature section
  bool dataUnderBothNames = false;  // "data" and "donnees" at once, whatever the version
};
// "Navigation" names in its signature the tab it moves to, given in its data.
constexpr int kTabOfData = -1;

// The shapes are local statics declared before the table, since the table copies them while it is
// initialised; a new shape must come before its first use. Initialisation runs once, on the first
// call, and the returned reference stays valid for later calls.
const std::map<std::string, Request>& requests() {
  // Pronote's three-member references (period, class, service, student, user resource) and
  // typed values. "Or nothing": an empty object stands for a reference the caller lacks.
  static const Shape entity{req("N"), req("G"), req("L")};
  // An empty shape matches just {}, because whatever member an object has is then reported as
  // unknown.
  static const Shape nothing{};
  static const Shape typed{req("_T"), req("V")};
  // An empty object fails `entity` with three missing members, then fits `nothing`, so it passes.
  // An object with N and G but no L gives one problem against `entity` and two against `nothing`,
  // so the report is that L is missing.
  static const Forms entityOrNothing{entity, nothing};

  static const Shape attachment{req("N"), req("G"), req("L"), req("E"), req("estUnLienInterne")};
  static const Shape content{req("N"),
                             req("E"),
                             req("Categorie", {{req("N"), req("G")}}),
                             req("parcoursEducatif"),
                             req("ListeThemes"),
                             req("Descriptif", {typed}),
                             req("ListeDocumentsJoints", {attachment})};
  static const Shape homework{req("N"),
                              req("E"),
                              req("Descriptif", {typed}),
                              req("avecMiseEnForme"),
                              req("Date", {typed}),
                              req("niveauDifficulte"),
                              req("duree"),
                              req("genreRendu"),
                              req("ListeThemes"),
                              req("ListeDocumentsJoints", {attachment}),
                              req("estPourTous")};
  static const Shape diaryEntry{req("N"),
                                req("E"),
                                req("Publie"),
                                req("noteProchaineSeance"),
                                req("commentairePrive"),
                                req("Contenus", {content}),
                                req("ListeTravauxAFaire", {homework})};
  static const Shape uploadedFile{req("N"),
                                  req("G"),
                                  req("L"),
                                  req("E"),
                                  req("IDFichier"),
                                  req("url"),
                                  req("estUnLienInterne")};

  // A roll-call event is either recorded now or deleted (then handed back as it was read).
  static const Shape newEvent{req("N"),        req("G"),       req("E"),          req("placeDebut"),
                              req("placeFin"), req("ouverte"), opt("dureeRetard")};
  // `tabAbs` sets this form apart, as newEvent does not list it, while this form does not list
  // `dureeRetard`. An event carrying both fits neither.
  static const Shape deletedEvent{req("N"),        req("G"),       req("E"),     req("placeDebut"),
                                  req("placeFin"), req("ouverte"), req("tabAbs")};
  static const Shape rollCallStudent{req("N"),
                                     req("L"),
                                     req("E"),
                                     req("listeAbsences", {newEvent, deletedEvent}),
                                     req("listePunitions"),
                                     req("listeDispenses"),
                                     req("listeDemandesDispense")};

  static const Shape reportOptions{req("adapterHauteurService"),
                                   req("desEleves"),
                                   req("gererRectoVerso"),
                                   req("hauteurServiceMax"),
                                   req("hauteurServiceMin"),
                                   req("piedMonobloc"),
                                   req("portrait"),
                                   req("taillePolice"),
                                   req("taillePoliceMin"),
                                   req("taillePolicePied"),
                                   req("taillePolicePiedMin")};

  // A device presented at identification comes with all five members, or none of them.
  static const Shape identification{
      req("genreConnexion"),  req("genreEspace"),          req("identifiant"),  req("pourENT"),
      req("enConnexionAuto"), req("demandeConnexionAuto"), req("loginTokenSAV")};
  static const Shape identificationWithDevice = [] {
    // Starting from a copy keeps the two forms alike apart from the device members. Sending
    // uuidAppliMobile alone gives one unknown member against the plain form and four missing
    // against this one, so it is reported as unknown. Sending four of the five gives one missing
    // here and four unknown there, so the absent one is named.
    Shape s = identification;
    for (const char* name : {"enConnexionAppliMobile", "demandeConnexionAppliMobile",
                             "demandeConnexionAppliMobileJeton", "uuidAppliMobile"})
      s.push_back(req(name));
    s.push_back(req("informationsAppareil", {{req("modele"), req("platforme")}}));
    return s;
  }();

  // An entry gives the forms of the data section, then the tab, then optionally the flag for both
  // names. A function with std::nullopt must not send a signature section, as it would be reported
  // as unknown. Where there are two forms, a request must fit one of them completely: a
  // SaisieMessage that mixes `bouton` from the reply with `objet` from the new discussion fits
  // neither.
  static const std::map<std::string, Request> table{
      // Login and keep-alive.
      {"FonctionParametres", {{{req("identifiantNav"), req("Uuid")}}, std::nullopt, true}},
      {"Identification", {{identification, identificationWithDevice}, std::nullopt}},
      {"Authentification", {{{req("connexion"), req("challenge"), req("espace")}}, std::nullopt}},
      {"SecurisationCompteDoubleAuth",
       {{{req("action"), req("libelle")},
         {req("action"), opt("mode"), opt("nouveauMDP"), opt("codePin"), opt("avecIdentification"),
          opt("strIdentification")}},
        std::nullopt}},
      {"ParametresUtilisateur", {}},
      {"Presence", {{}, 7}},
      {"Navigation", {{{req("onglet"), req("ongletPrec")}}, kTabOfData}},

      // Timetable.
      {"PageEmploiDuTemps",
       {{{req("estEDTAnnuel"), req("estEDTPermanence"), req("avecAbsencesEleve"),
          req("avecRessourcesLibrePiedHoraire"), req("avecAbsencesRessource"),
          req("avecInfosPrefsGrille"), req("avecConseilDeClasse"), req("avecCoursSortiePeda"),
          req("avecDisponibilites"), req("avecRetenuesEleve"), req("edt", {{req("G"), req("L")}}),
          req("ressource", {entity}), req("Ressource", {entity}), req("numeroSemaine"),
          req("NumeroSemaine")}},
        16}},

      // Classes, services, students, grades, report cards.
      {"listeClassesGroupes",
       {{{req("palier"), req("ressource"), req("periode"), req("service")},
         {req("ressource", {entity}), req("listeRessources", {entity}), req("periode", {entity}),
          req("service"), req("palier")}},
        23}},
      {"ListeServices",
       {{{req("Professeur", {entity}), req("Ressource", {entity}), req("Periode", {entity}),
          req("Eleve"), req("Pilier")}},
        23}},
      {"ListeEleves",
       {{{req("ressource", {entity}), req("listeRessources", {entity}), req("periode", {entity}),
          req("service"), req("palier")}},
        13}},
      {"PageNotes",
       {{{opt("ressource", entityOrNothing), req("periode", {entity}),
          req("service", entityOrNothing)}},
        23}},
      {"PageBulletins",
       {{{req("classe", entityOrNothing), req("eleve", entityOrNothing), req("periode", {entity})}},
        13}},
      {"GenerationPDF",
       {{{req("avecCodeCompetences"), req("genreGenerationPDF"), req("options", {reportOptions}),
          req("periode", {entity})}},
        13}},

      // Class diary.
      {"PageSaisieCahierDeTextes",
       {{{req("cours", {{req("N"), req("G")}}), req("numeroSemaine"), req("avecJoursPresence"),
          req("avecCDT")}},
        28}},
      {"SaisieCahierDeTextes",
       {{{req("cours", {{req("N")}}), req("numeroSemaine"), req("ListeModeles"),
          req("listeCategories"), req("ListeCahierDeTextes", {diaryEntry}),
          req("ListeFichiers", {uploadedFile}), req("forcerSaisie")}},
        28}},
      {"donneesContenusCDT", {{{opt("pourTAF"), req("cahierDeTextes", {{req("N")}})}}, 89}},

      // Roll call.
      {"PageSaisieAbsences",
       {{{req("Professeur", {entity}), req("Ressource", {{req("N")}}), req("Date", {typed})}},
        113}},
      {"SaisieAbsences",
       {{{req("cours", {{req("N"), req("G")}}), req("appelFait"), req("numeroSemaine"),
          req("placeSaisieDebut"), req("placeSaisieFin"), req("placeCours"), req("dureeCours"),
          req("professeur", {entity}), req("date", {typed}), req("listeColonnes"),
          req("listeEleves", {rollCallStudent}), req("listeFichiers")}},
        113}},

      // Messaging: a reply to a discussion, or a new discussion.
      {"ListeMessagerie",
       {{{req("avecLu"), req("avecMessage"), req("possessionMessageDiscussionUnique")}}, 131}},
      {"ListeMessages",
       {{{req("listePossessionsMessages"), req("marquerCommeLu"), req("nbMessagesVus")}}, 131}},
      {"SaisieMessage",
       {{{req("contenu", {typed}), req("bouton", {{req("N"), req("G")}}),
          req("brouillon", {{req("N"), req("E")}}), req("genreDiscussion"),
          req("messagePourReponse", {{req("G"), req("N")}}), req("listeFichiers")},
         {req("contenu", {typed}), req("objet"), req("estCreationCarnetLiaison"),
          req("listeFichiers"), req("listeDestinataires", {{req("E"), req("G"), req("N")}})}},
        131}},
      {"ListeRessourcesPourCommunication",
       {{{req("filtreElement", {entity}), req("onglet", {{req("N"), req("G")}})}}, 131}},
      {"ListePublics", {{{req("genres", {typed}), req("pourMessagerie")}}, 131}},
  };
  return table;
}

// At the top level there is no leading dot, so paths read like data.periode.N.
std::string pathOf(const std::string& path, const std::string& member) {
  return path.empty() ? member : path + "." + member;
}

// Declared before shapeProblems because the two functions call each other.
void checkValue(const Json& value, const Forms& forms, const std::string& path,
                std::vector<std::string>& problems);

// Compares names in both directions: the first loop finds what the shape requires and the object
// lacks, the second what the object has and the shape does not list. `object` must be a JSON
// object, which both callers check first. An empty result means that it fits, nested values
// included.
std::vector<std::string> shapeProblems(const Json& object, const Shape& shape,
                                       const std::string& path) {
  std::vector<std::string> problems;
  for (const auto& m : shape) {
    auto it = object.find(m.name);
    if (it == object.end()) {
      if (m.required) problems.push_back(pathOf(path, m.name) + " missing");
      continue;
    }
    checkValue(*it, m.forms, pathOf(path, m.name), problems);
  }
  // Optional members count as known here. Names are compared exactly, case included:
  // PageEmploiDuTemps lists both `ressource` and `Ressource`, and one does not stand for the
  // other.
  for (const auto& [name, value] : object.items()) {
    bool known = false;
    for (const auto& m : shape) known = known || m.name == name;
    if (!known) problems.push_back(pathOf(path, name) + " unknown");
  }
  return problems;
}

// Null and plain values have nothing inside to check; an object that matches none of its
// forms is reported with the problems of the form it comes closest to.
void checkValue(const Json& value, const Forms& forms, const std::string& path,
                std::vector<std::string>& problems) {
  // A member declared without forms stops here, whatever it holds.
  if (forms.empty()) return;
  if (value.is_array()) {
    // Items are matched one by one, so a list may mix forms, as it can with new and deleted
    // roll-call events. The index goes into the path, as in listeEleves[2].N, and an empty list
    // passes.
    for (size_t i = 0; i < value.size(); ++i)
      checkValue(value[i], forms, path + "[" + std::to_string(i) + "]", problems);
    return;
  }
  if (!value.is_object()) return;
  std::optional<std::vector<std::string>> closest;
  for (const auto& shape : forms) {
    auto found = shapeProblems(value, shape, path);
    if (found.empty()) return;
    // A later form must have strictly fewer problems to replace the candidate, so on a tie the
    // form listed first is the one reported.
    if (!closest || found.size() < closest->size()) closest = std::move(found);
  }
  // `closest` holds a value here: `forms` is not empty, and the loop would have returned if a form
  // had matched.
  problems.insert(problems.end(), closest->begin(), closest->end());
}

}  // namespace

// Returns nothing when the payload fits, otherwise a text naming the problems. `names` supplies
// the section names to look for, so table entries need not hold them.
std::optional<std::string> requestMemberProblems(const std::string& function, const Json& payload,
                                                 const pronote::EnvelopeKeys& names) {
  auto it = requests().find(function);
  if (it == requests().end()) return function + " takes no request here";
  const Request& request = it->second;
  // This has to come before shapeProblems, which looks members up by name and so needs an object.
  if (!payload.is_object()) return std::string("the payload is not an object");

  // The payload itself is checked as one more shape, whose members are the sections. A section
  // that the function does not take is thus reported as unknown by the same code that checks inner
  // objects.
  Shape sections;
  if (request.dataUnderBothNames) {
    sections.push_back(req("data", request.data));
    sections.push_back(req("donnees", request.data));
  } else if (!request.data.empty()) {
    sections.push_back(req(names.data, request.data));
  }
  // The signature section must hold `onglet` and nothing else. Its value is compared separately
  // below, as shapes cover names and not plain values.
  if (request.tab) sections.push_back(req(names.signature, {{req("onglet")}}));
  std::vector<std::string> problems = shapeProblems(payload, sections, "");

  // The contains and is_object tests come first so that [] reads members that exist. If the
  // section or its `onglet` is absent, shapeProblems has already reported it.
  if (request.tab && payload.contains(names.signature) && payload[names.signature].is_object() &&
      payload[names.signature].contains("onglet")) {
    Json expected = *request.tab;
    // For Navigation, an `onglet` of 16 in the data requires 16 in the signature too; 13 there
    // adds a problem saying that it is 13 where 16 is expected. If the data has no `onglet`, null
    // is expected.
    if (*request.tab == kTabOfData)
      expected = payload.contains(names.data) && payload[names.data].is_object()
                     ? payload[names.data].value("onglet", Json())
                     : Json();
    const Json& tab = payload[names.signature]["onglet"];
    if (tab != expected)
      problems.push_back(names.signature + ".onglet is " + tab.dump() + " where " +
                         expected.dump() + " is expected");
  }
  if (problems.empty()) return std::nullopt;
  std::string text;
  // The separator goes before each problem except the first, as in "data.periode missing;
  // data.service missing".
  for (const auto& p : problems) text += (text.empty() ? "" : "; ") + p;
  return text;
}

}  // namespace kavel::sim
