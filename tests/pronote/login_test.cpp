/*
 * Runs the login flows against a scripted in-memory school, and tests their pieces (key
 * derivation, challenge, session key, access codes, security handle) on their own. A login goes
 * through FonctionParametres, Identification, Authentification and ParametresUtilisateur in that
 * order, and the school keeps state between these calls. The challenge key from Identification is
 * needed by Authentification, whose reply carries the session key for later calls. A security stop
 * ends a login early with a handle, which completeSecurity then uses to finish it.
 */
#include "pronote/login.h"

#include <gtest/gtest.h>

#include "common/diagnostics.h"
#include "failures.h"
#include "fake_pronote.h"
#include "pronote/bootstrap.h"
#include "pronote/crypto.h"
#include "pronote/security.h"
#include "vectors.h"

using namespace kavel;
using namespace kavel::pronote;
using kavel::test::errorNameAndMessage;

namespace {

// A scripted school: one teacher, password or token, optional security stop.
struct School {
  test::FakePronote fake;
  std::string user = "JDupont";
  std::string secret = "MonMotDePasse42";
  // Non-zero means that the school lower-cases the username before building the key, so its case
  // does not matter; modeCompMdp does the same for the secret.
  int modeCompLog = 1;
  int modeCompMdp = 1;
  Json authExtra = Json::object();  // members added to the Authentification reply
  // When false, the first FonctionParametres reply has no period list, but later ones do.
  bool withPeriods = true;
  // The length is given because the key contains a zero byte, which would otherwise end the string
  // after three bytes.
  std::string newKey = std::string("\x01\x02\xff\x00\x10", 5);
  // Kept so that tests can inspect what the client sent; a later call overwrites it.
  Json identification;  // last Identification data seen
  Json lastSecurity;    // last SecurisationCompteDoubleAuth data seen
  int fonctionParametres = 0;

  // Installs one handler per server function. They capture this, so the School must outlive any
  // session that uses its fetcher.
  explicit School(const std::string& version = "2025.1.3",
                  const std::string& start = "{h:'4821937',a:8,CrA:true,CoA:true}") {
    fake.startPage = test::startPageHtml(version, start);
    fake.ctx.version = parseVersion(version).value();
    fake.handlers["FonctionParametres"] = [this](const Json&) {
      ++fonctionParametres;
      Json general = {{"versionPN", fake.ctx.version.toString()}, {"PlacesParJour", 10}};
      // The counter was raised just above, so it is already 2 on a repeated call and the periods
      // are then included.
      if (withPeriods || fonctionParametres > 1)
        general["ListePeriodes"] = Json::parse(
            R"([{"N":"P1","G":2,"L":"Trimestre 1","dateDebut":{"V":"02/09/2024"},"dateFin":{"V":"30/11/2024"}}])");
      return fake.wrap({{"identifiantNav", "4f3c2a1b9e8d7c6b5a49"}, {"General", general}});
    };
    fake.handlers["Identification"] = [this](const Json& p) {
      identification = fake.dataOf(p);
      const std::string u = modeCompLog ? toLowerUnicode(user) : user;
      const std::string s = modeCompMdp ? toLowerUnicode(secret) : secret;
      const bool ent = identification["pourENT"].get<bool>();
      // An ENT login leaves the username out of the key and uses the page's secret alone. The key
      // is stored because Authentification must check the answer with it.
      key_ = keyText(ent ? "" : u, "alea42", s);
      Json data = {{"alea", "alea42"},
                   {"challenge", aesEncrypt("a1b2c3", key_, fake.ctx.aesIV)},
                   {"modeCompLog", modeCompLog},
                   {"modeCompMdp", modeCompMdp}};
      if (ent) data["login"] = "jdupont.ent";
      return fake.wrap(data);
    };
    fake.handlers["Authentification"] = [this](const Json& p) {
      // Encryption with a fixed key and IV gives the same text each time, so the answer can be
      // compared in encrypted form. A mismatch is reported as Acces 1, not as a transport error.
      if (fake.dataOf(p)["challenge"] != aesEncrypt("abc", key_, fake.ctx.aesIV))
        return fake.wrap({{"Acces", 1}});
      std::string cle;
      // Writes the key as decimal byte values joined by commas, here "1,2,255,0,16". The unsigned
      // type matters, since a signed char would turn 0xff into -1.
      for (unsigned char c : newKey) cle += (cle.empty() ? "" : ",") + std::to_string(c);
      Json data = {{"cle", aesEncrypt(cle, key_, fake.ctx.aesIV)},
                   {"jetonConnexionAppliMobile", "token-1"}};
      // Extra members are applied last, so a test can also replace the default key or token.
      for (auto& [k, v] : authExtra.items()) data[k] = v;
      // The reply still travels under the old key; the new one applies afterwards.
      fake.afterNextSeal([this] { fake.ctx.aesKey = newKey; });
      return fake.wrap(data);
    };
    // The tabs are nested three deep and one listed period does not exist, which lets the tests
    // check flattening and the handling of unknown references.
    fake.handlers["ParametresUtilisateur"] = [this](const Json&) {
      return fake.wrap(Json::parse(R"({
        "ressource":{"N":"46#P8","G":3,"L":"DUPONT Jean","avecPhoto":true,
          "Etablissement":{"V":{"L":"Collège Test"}},
          "listeOngletsPourPeriodes":{"V":[{"G":16,"periodeParDefaut":{"V":{"N":"P1"}},
             "listePeriodes":{"V":[{"N":"P1"},{"N":"missing"}]}}]},
          "estDirecteur":true},
        "autorisations":{"AvecDiscussion":true,"AvecDiscussionParents":true,
          "discussionInterdit":false,"AvecDiscussionAvancee":true,"tailleMaxRenduTafEleve":4096},
        "listeOnglets":[{"G":16,"Onglet":[{"G":17},{"G":18,"Onglet":[{"G":19}]}]},{"G":131}]})"));
    };
    fake.handlers["SecurisationCompteDoubleAuth"] = [this](const Json& p) {
      lastSecurity = fake.dataOf(p);
      // Action 2 asks whether a source name is already known; other actions are taken as the save
      // and answered with a new token.
      if (lastSecurity["action"] == 2) return fake.wrap({{"dejaConnu", false}});
      return fake.wrap({{"jetonConnexionAppliMobile", "token-after-pin"}});
    };
  }

  // Options for a desktop login on a new device. The password is a parameter so that tests can
  // vary its case or get it wrong.
  CredentialsOptions credentials(const std::string& password) {
    CredentialsOptions o;
    o.url = "https://pronote.example.fr/pronote/professeur.html";
    o.username = user;
    o.password = password;
    o.deviceUUID = "dev-uuid-1234567";
    o.mobile = false;
    return o;
  }

 private:
  // Written by Identification and read by Authentification, so the two must run in that order.
  std::string key_;
};

}  // namespace

TEST(PronoteLoginPieces, ChallengeAndKeyVectors) {
  for (const auto& c : test::loadVectors("auth.json")["cases"]) {
    SCOPED_TRACE(c["name"].get<std::string>());
    const Json& in = c["inputs"];
    const Json& exp = c["expected"];
    // The file mixes kinds of case: "cle" ones test only the decoding of the session key, the
    // others go through the challenge.
    if (c["type"] == "cle") {
      EXPECT_EQ(hexEncode(decodeSessionKey(in["cleHex"].get<std::string>(),
                                           in["keyText"].get<std::string>(),
                                           hexDecode(in["aesIVHex"].get<std::string>()))),
                exp["newAesKeyHex"].get<std::string>());
      continue;
    }
    // The Identification reply as the school sends it: alea (absent when null) and the modes.
    Json identity = {{"modeCompLog", in["modeCompLog"]}, {"modeCompMdp", in["modeCompMdp"]}};
    if (!in["alea"].is_null()) identity["alea"] = in["alea"];
    const ChallengeKey key = challengeKey(identity, in["username"].get<std::string>(),
                                          in["secret"].get<std::string>(), in["flow"] == "ent");
    EXPECT_EQ(key.text, exp["keyText"].get<std::string>());
    const std::string iv = hexDecode(in["aesIVHex"].get<std::string>());
    // The derived key was already checked above, so what fails here is the challenge itself and
    // not the key building.
    if (c["type"] == "challengeFailure") {
      EXPECT_EQ(errorNameAndMessage(
                    [&] { solveChallenge(in["challengeHex"].get<std::string>(), key.text, iv); }),
                exp["error"]["kind"].get<std::string>() + ": " +
                    exp["error"]["message"].get<std::string>());
      continue;
    }
    EXPECT_EQ(key.username, exp["usernameInKey"].get<std::string>());
    EXPECT_EQ(solveChallenge(exp["challengeHex"].get<std::string>(), key.text, iv),
              exp["answerHex"].get<std::string>());
  }
}

TEST(PronoteLoginPieces, SessionKeyRejectsMalformedLists) {
  // The list must be decimal bytes separated by single commas: nothing empty, nothing above 255,
  // no letters and no spaces.
  for (const char* bad : {"", "1,,2", "256", "1,2,", "a", "1, 2"})
    EXPECT_EQ(errorNameAndMessage([&] {
                decodeSessionKey(aesEncrypt(bad, "k", "iv"), "k", "iv");
              }).substr(0, 13),
              "ProtocolError")
        << bad;
  EXPECT_EQ(decodeSessionKey(aesEncrypt("0,255", "k", "iv"), "k", "iv"), std::string("\0\xff", 2));
}

TEST(PronoteLoginPieces, AccesMapping) {
  const std::string denied =
      "AccessDeniedError: You do not have access to this area or your authorizations are "
      "insufficient";
  // Codes 0, 9 and 11, or no code, let the login go on, but an AccesMessage turns 9 into an error.
  // Its text joins title and message, and "(none)" stands in for a missing message after a title.
  struct Case {
    Json auth;
    std::string outcome;
  } cases[] = {
      {Json::object(), "none"},
      {{{"Acces", 0}}, "none"},
      {{{"Acces", 1}},
       "BadCredentialsError: Unable to resolve the challenge, make sure the credentials or token "
       "are corrects"},
      {{{"Acces", 2}}, denied},
      {{{"Acces", 8}}, denied},
      {{{"Acces", 6}}, "AccountDisabledError: Your account has been deactivated"},
      {{{"Acces", 10}}, "AccountDisabledError: Your account has been deactivated"},
      {{{"Acces", 9}}, "none"},
      {{{"Acces", 11}}, "none"},
      {{{"Acces", 9}, {"AccesMessage", {{"titre", "Fermé"}, {"message", "Revenez demain"}}}},
       "AuthenticateError: Fermé Revenez demain"},
      {{{"Acces", 9}, {"AccesMessage", {{"message", "Revenez demain"}}}},
       "AuthenticateError: Revenez demain"},
      {{{"Acces", 9}, {"AccesMessage", {{"titre", "Fermé"}}}}, "AuthenticateError: Fermé (none)"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(errorNameAndMessage([&] { checkAcces(c.auth); }), c.outcome) << c.auth.dump();
}

TEST(PronoteLoginPieces, SecurityHandleFlags) {
  // The action and rule lists are range texts inside JSON strings, not arrays, so "[0..2]" must
  // come out as 0, 1, 2.
  const Json auth = Json::parse(R"({"actionsDoubleAuth":{"_T":26,"V":"[3]"},
    "modesPossibles":{"V":"[0..2]"},"modeSecurisationParDefaut":1,
    "reglesSaisieMDP":{"min":8,"max":32,"regles":{"V":"[1,3]"}}})");
  SecurityHandle h = decodeSecurityHandle(auth, Json{{"login", "x"}}, "jdupont");
  EXPECT_TRUE(h.shouldEnterPIN);
  EXPECT_FALSE(h.shouldCustomPassword || h.shouldCustomDoubleAuth || h.shouldEnterSource);
  EXPECT_EQ(h.availableSecurityModes, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(h.defaultSecurityMode, 1);
  EXPECT_EQ(h.passwordRules.minLength, 8);
  EXPECT_EQ(h.passwordRules.maxLength, 32);
  EXPECT_EQ(h.passwordRules.rules, (std::vector<int>{1, 3}));
  EXPECT_EQ(h.context.initialUsername, "jdupont");
  // Actions 0 and 1 together ask for the password and double authentication choices, and must
  // leave the PIN and source flags unset.
  h = decodeSecurityHandle(Json::parse(R"({"actionsDoubleAuth":{"V":"[0..1]"}})"), {}, "");
  EXPECT_TRUE(h.shouldCustomPassword && h.shouldCustomDoubleAuth);
  EXPECT_FALSE(h.shouldEnterPIN || h.shouldEnterSource);
  // The name takes the first eight characters of the navigator identifier, or of the device UUID
  // when that identifier is empty.
  EXPECT_EQ(kavelDeviceName("4f3c2a1b9e8d", "dev"), "Kavel 4f3c2a1b");
  EXPECT_EQ(kavelDeviceName("", "0123456789"), "Kavel 01234567");
}

TEST(PronoteLogin, CredentialsFlowInEveryBand) {
  for (const char* version : {"2024.3.8", "2024.3.9", "2025.1.3"}) {
    SCOPED_TRACE(version);
    // The two older bands get a start object without the CrA and CoA members.
    const std::string start = std::string(version) == "2025.1.3"
                                  ? "{h:'4821937',a:8,CrA:true,CoA:true}"
                                  : "{h:'4821937',a:8}";
    School school(version, start);
    Session s = createSessionHandle(school.fake.fetcher());
    std::vector<std::string> lines;
    setDiagnosticSink([&](std::string_view l) { lines.emplace_back(l); });
    // The password is given in capitals and still works, because modeCompMdp is 1 and both sides
    // lower-case it.
    const LoginResult r = loginCredentials(*s, school.credentials("MONMOTDEPASSE42"));
    // The sink holds a reference to the local vector, so it must be removed before this pass of
    // the loop ends.
    setDiagnosticSink(nullptr);
    EXPECT_EQ(school.fake.calls,
              (std::vector<std::string>{"FonctionParametres", "Identification", "Authentification",
                                        "ParametresUtilisateur"}));
    EXPECT_EQ(r.token, "token-1");
    // The result holds the lower-cased name used in the key, while the request checked below sends
    // the name as it was typed.
    EXPECT_EQ(r.username, "jdupont");
    EXPECT_EQ(r.kind, 8);
    EXPECT_EQ(r.url, "https://pronote.example.fr/pronote");
    EXPECT_EQ(r.navigatorIdentifier, "4f3c2a1b9e8d7c6b5a49");
    // ParametresUtilisateur already travelled under this key, so the flow could not have reached
    // this point with a wrong one.
    EXPECT_EQ(s->information->aesKey, school.newKey);
    // Each call uses two numbers, an odd one for the request and an even one for the reply: four
    // calls end at 8.
    EXPECT_EQ(s->information->order, 8);
    EXPECT_EQ(s->instance->version, parseVersion(version).value());
    // Start page: non-mobile teacher page with fd, login and the bydlg GUID.
    const std::string& pageUrl = school.fake.requests.at(0).url;
    // The bydlg value is not compared, so the check stops at its name.
    EXPECT_EQ(pageUrl.rfind(
                  "https://pronote.example.fr/pronote/professeur.html?fd=1&login=true&bydlg=", 0),
              0u);
    // Identification: device presented as a new mobile device.
    const Json& id = school.identification;
    EXPECT_EQ(id["identifiant"], "JDupont");
    EXPECT_EQ(id["pourENT"], false);
    EXPECT_EQ(id["enConnexionAppliMobile"], false);
    EXPECT_EQ(id["demandeConnexionAppliMobile"], true);
    EXPECT_EQ(id["demandeConnexionAppliMobileJeton"], false);
    EXPECT_EQ(id["uuidAppliMobile"], "dev-uuid-1234567");
    EXPECT_EQ(id["informationsAppareil"],
              Json::parse(R"({"modele":"iPhone18,3","platforme":"iOS"})"));
    // User parameters.
    ASSERT_TRUE(s->user && s->userResource);
    EXPECT_EQ(s->user->name, "DUPONT Jean");
    EXPECT_EQ(s->userResource->establishmentName, "Collège Test");
    EXPECT_TRUE(s->userResource->isDirector);
    ASSERT_TRUE(s->userResource->profilePicture);
    EXPECT_NE(s->userResource->profilePicture->url.find("/photo.jpg?Session=4821937"),
              std::string::npos);
    const TabPeriods& tab = s->userResource->tabs.at(16);
    EXPECT_EQ(tab.defaultPeriod->name, "Trimestre 1");
    // The fixture lists "P1" and "missing"; the unknown one is dropped without failing the login.
    EXPECT_EQ(tab.periods.size(), 1u);
    const Authorizations& a = s->user->authorizations;
    EXPECT_TRUE(a.canDiscuss && a.canDiscussWithParents && a.hasAdvancedDiscussionEditor);
    EXPECT_FALSE(a.canDiscussWithStaff);
    // Nested tabs are flattened with a parent before its children, so 18 comes just before 19.
    EXPECT_EQ(a.tabs, (std::vector<int>{16, 17, 18, 19, 131}));
    // Diagnostic lines must contain neither the school's spelling of the password nor its
    // lower-cased form.
    for (const auto& l : lines) {
      EXPECT_EQ(l.find("MonMotDePasse"), std::string::npos) << l;
      EXPECT_EQ(l.find("monmotdepasse"), std::string::npos) << l;
    }
  }
}

TEST(PronoteLogin, CaseRulesRegisteredDeviceAndWrongPassword) {
  School school;
  school.modeCompLog = 0;
  school.modeCompMdp = 0;
  Session s = createSessionHandle(school.fake.fetcher());
  // With both modes at 0 the school keeps its capitals, so the two sides derive different keys.
  auto o = school.credentials("monmotdepasse42");  // wrong case now matters
  EXPECT_EQ(errorNameAndMessage([&] { loginCredentials(*s, o); }).substr(0, 19),
            "BadCredentialsError");

  School school2;
  school2.modeCompLog = 0;
  school2.modeCompMdp = 0;
  Session s2 = createSessionHandle(school2.fake.fetcher());
  auto o2 = school2.credentials("MonMotDePasse42");
  o2.deviceAlreadyRegistered = true;
  EXPECT_EQ(loginCredentials(*s2, o2).username, "JDupont");
  // Reading an absent member of this non-const object yields null, so the check accepts a missing
  // member as well as an explicit null.
  EXPECT_EQ(school2.identification["informationsAppareil"], nullptr);
  EXPECT_EQ(school2.identification["demandeConnexionAppliMobile"], false);
  EXPECT_EQ(school2.identification["uuidAppliMobile"], "dev-uuid-1234567");
}

TEST(PronoteLogin, TokenFlowSendsTheMobileCookie) {
  School school;
  // In this flow the token takes the place of the password in the key, and with modeCompMdp at 0
  // its case must match.
  school.secret = "A7F3-token";
  school.modeCompMdp = 0;
  Session s = createSessionHandle(school.fake.fetcher());
  TokenOptions o;
  o.url = "https://pronote.example.fr/pronote/";
  o.username = "JDupont";
  o.token = "A7F3-token";
  o.deviceUUID = "dev";
  o.mobile = false;
  loginToken(*s, o);
  const auto& page = school.fake.requests.at(0);
  // Unlike the password flow, the page address has no bydlg parameter, and the trailing slash of
  // the given URL is not doubled.
  EXPECT_EQ(page.url, "https://pronote.example.fr/pronote/professeur.html?fd=1&login=true");
  EXPECT_EQ(page.headers.at(0).first, "Cookie");
  EXPECT_EQ(page.headers.at(0).second, "appliMobile=1");
  // These two flags are the reverse of the password flow: the device connects with a token it has
  // and does not ask to be enrolled.
  EXPECT_EQ(school.identification["enConnexionAppliMobile"], true);
  EXPECT_EQ(school.identification["demandeConnexionAppliMobile"], false);
  EXPECT_TRUE(school.identification["informationsAppareil"].is_object());
}

TEST(PronoteLogin, EntFlowsUseThePageKeys) {
  School school("2024.3.9", "{h:4821937,a:8,e:'E123456',f:'7CF49F430AF59DED',g:3}");
  // The username has no part in an ENT key, so this value must not affect the outcome.
  school.user = "ignored";
  school.secret = "7CF49F430AF59DED";
  school.modeCompMdp = 0;
  // From a captured page: no request for the start page.
  Session s = createSessionHandle(school.fake.fetcher());
  const LoginResult r = loginCASFromHTML(
      *s, school.fake.startPage, "https://pronote.example.fr/pronote", "dev", std::nullopt, true);
  // The name comes from the login member of the Identification reply, since an ENT login has no
  // typed username.
  EXPECT_EQ(r.username, "jdupont.ent");
  // The identifier and secret are the e and f members of the start object, and the access kind
  // checked below is its g member.
  EXPECT_EQ(school.identification["identifiant"], "E123456");
  EXPECT_EQ(school.identification["pourENT"], true);
  EXPECT_FALSE(school.identification.contains("uuidAppliMobile"));  // known device
  EXPECT_EQ(s->information->accessKind, 3);

  School school2("2024.3.9", "{h:4821937,a:8,e:'E123456',f:'7CF49F430AF59DED',g:3}");
  school2.secret = "7CF49F430AF59DED";
  school2.modeCompMdp = 1;  // the ENT key is lower-cased by modeCompMdp only
  Session s2 = createSessionHandle(school2.fake.fetcher());
  CASOptions o;
  o.url = "https://pronote.example.fr/pronote/professeur.html";
  o.identifiant = "abc def";
  o.deviceUUID = "dev";
  loginCAS(*s2, o);
  const auto& page = school2.fake.requests.at(0);
  // The identifier is form-encoded, which turns the space into a plus sign.
  EXPECT_EQ(page.url, "https://pronote.example.fr/pronote/professeur.html?identifiant=abc+def");
  EXPECT_NE(page.headers.at(0).second.find("Windows NT 10.0"), std::string::npos);
  // This device was not declared as known, so its UUID is sent, unlike in the first half of the
  // test.
  EXPECT_EQ(school2.identification["uuidAppliMobile"], "dev");
}

TEST(PronoteLogin, NoPeriodsSendsFonctionParametresAgain) {
  School school;
  // Without periods in the first reply the login has to ask again at its end, which makes five
  // calls and leaves the order at 10.
  school.withPeriods = false;
  Session s = createSessionHandle(school.fake.fetcher());
  loginCredentials(*s, school.credentials("MonMotDePasse42"));
  EXPECT_EQ(school.fake.calls.back(), "FonctionParametres");
  EXPECT_EQ(school.fonctionParametres, 2);
  EXPECT_EQ(s->instance->periods.size(), 1u);
  EXPECT_EQ(s->information->order, 10);
}

TEST(PronoteLogin, AccesOutcomesStopTheLogin) {
  for (int acces : {2, 6, 9, 11}) {
    School school;
    school.authExtra = {{"Acces", acces}};
    // Code 9 stops a login only when a message comes with it, so one is added.
    if (acces == 9) school.authExtra["AccesMessage"] = {{"message", "Fermé"}};
    Session s = createSessionHandle(school.fake.fetcher());
    const std::string outcome =
        errorNameAndMessage([&] { loginCredentials(*s, school.credentials("MonMotDePasse42")); });
    const char* expected = acces == 2   ? "AccessDeniedError"
                           : acces == 6 ? "AccountDisabledError"
                           : acces == 9 ? "AuthenticateError"
                                        : "none";
    // Cutting at the colon leaves the error name; "none" has no colon, so the search gives npos
    // and the whole word is kept.
    EXPECT_EQ(outcome.substr(0, outcome.find(':')), expected) << acces;
  }
}

TEST(PronoteLogin, SecurityStopThenDesktopCompletion) {
  School school;
  // Action 3 asks for a PIN, so the login must stop after Authentification.
  school.authExtra = {{"actionsDoubleAuth", {{"_T", 26}, {"V", "[3]"}}}};
  Session s = createSessionHandle(school.fake.fetcher());
  std::optional<SecurityHandle> handle;
  try {
    loginCredentials(*s, school.credentials("MonMotDePasse42"));
    // FAIL returns from the test, so the code below runs only when the catch has filled the
    // handle.
    FAIL() << "no security stop";
  } catch (const SecurityError& e) {
    EXPECT_STREQ(e.what(), "You're asked to custom your security methods");
    EXPECT_EQ(e.name(), "SecurityError");
    handle = e.handle;
  }
  EXPECT_TRUE(handle->shouldEnterPIN);
  // The user is still unset because ParametresUtilisateur has not been called; completeSecurity
  // makes that call later.
  EXPECT_FALSE(s->user);
  EXPECT_EQ(handle->context.initialUsername, "jdupont");

  // 31 characters is one over the limit. The name is refused before a request goes out, so the
  // call count stays at 3, and 30 characters are accepted just after.
  EXPECT_EQ(errorNameAndMessage([&] { securitySource(*s, std::string(31, 'x')); }),
            "SecuritySourceTooLongError: The source name is too long, limited to 30 characters");
  EXPECT_EQ(school.fake.calls.size(), 3u);  // nothing sent
  EXPECT_FALSE(securitySource(*s, std::string(30, 'x')));

  const LoginResult r = completeSecurity(*s, *handle, "dev-uuid", true, std::string("1234"));
  EXPECT_EQ(r.token, "token-after-pin");
  EXPECT_EQ(r.username, "jdupont");
  // The last security call is the save, since the source check comes before it.
  const Json& saved = school.lastSecurity;
  EXPECT_EQ(saved["action"], 3);
  // The handle asked only for a PIN, so the save must not carry a mode or a new password.
  EXPECT_FALSE(saved.contains("mode"));
  EXPECT_FALSE(saved.contains("nouveauMDP"));
  // The session has switched keys by now, so the PIN is encrypted with the new key and not with
  // the one from the challenge.
  EXPECT_EQ(saved["codePin"], aesEncrypt("1234", school.newKey, school.fake.ctx.aesIV));
  EXPECT_EQ(saved["avecIdentification"], true);
  EXPECT_EQ(saved["strIdentification"], "Kavel 4f3c2a1b");
  // Of the three security calls, the first is the direct securitySource call above;
  // completeSecurity adds a source check and the save.
  EXPECT_EQ(school.fake.calls, (std::vector<std::string>{
                                   "FonctionParametres", "Identification", "Authentification",
                                   "SecurisationCompteDoubleAuth", "SecurisationCompteDoubleAuth",
                                   "SecurisationCompteDoubleAuth", "ParametresUtilisateur"}));
  ASSERT_TRUE(s->user);
}

TEST(PronoteLogin, SaveWithoutTokenKeepsTheOldOne) {
  School school;
  school.authExtra = {{"actionsDoubleAuth", {{"V", "[5]"}}}};
  // Replaces the school's handler with one whose reply has no token. It writes the "data" member
  // directly, which fits the default version 2025.1.3.
  school.fake.handlers["SecurisationCompteDoubleAuth"] = [](const Json&) {
    return Json{{"data", Json::object()}};
  };
  Session s = createSessionHandle(school.fake.fetcher());
  std::optional<SecurityHandle> handle;
  try {
    loginCredentials(*s, school.credentials("MonMotDePasse42"));
    FAIL() << "no security stop";
  } catch (const SecurityError& e) {
    handle = e.handle;
  }
  // With the flag off and no PIN, completeSecurity sends the save without checking a source name
  // first.
  const LoginResult r = completeSecurity(*s, *handle, "dev-uuid", false, std::nullopt);
  // With no new token in the save reply, the one from the Authentification reply must be returned,
  // or the caller would lose its means of logging in again.
  EXPECT_EQ(r.token, "token-1");
  EXPECT_EQ(school.fake.calls,
            (std::vector<std::string>{"FonctionParametres", "Identification", "Authentification",
                                      "SecurisationCompteDoubleAuth",  // no source check
                                      "ParametresUtilisateur"}));
}
