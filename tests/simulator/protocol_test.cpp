// The simulated school's side of the protocol, driven over HTTP by the minimal test client:
// logins in every band, switch combination and key mode, case rules, Acces outcomes, order
// checks, double authentication, reconnection tokens, ENT handover, keep-alive, failures.
#include <gtest/gtest.h>

#include <memory>

#include "mini_client.h"
#include "sim/server.h"

namespace kavel::simtest {
namespace {

// Each test has its own server, so sessions, held tokens and call counts never come from another
// test.
class SimProtocol : public ::testing::Test {
 protected:
  void SetUp() override {
    server = std::make_unique<sim::SimServer>(testOptions());
    port = server->start();
  }
  Json stats() {
    httplib::Client c("127.0.0.1", port);
    return Json::parse(c.Get("/__sim/stats")->body);
  }
  // The control page's digest of the token the school holds for an account on a device ("" when
  // it holds none).
  std::string heldToken(const std::string& user, const std::string& device) {
    // The server hands out a SHA-256 digest, not the token, so tests hash the token they received
    // and compare. No answer and a status other than 200 both give "", the same as no token held.
    httplib::Client c("127.0.0.1", port);
    auto res = c.Get("/__sim/token?user=" + user + "&device=" + device);
    if (!res || res->status != 200) return "";
    return Json::parse(res->body)["sha256"].get<std::string>();
  }
  std::unique_ptr<sim::SimServer> server;
  int port = 0;
};

// Extra members for the Identification call; authenticate() copies them over its own defaults.
// askToken requests a reconnection token, and callers set enConnexionAppliMobile to true
// afterwards when the secret they send is such a token.
Json mobileDevice(const std::string& uuid, bool askToken) {
  Json j = Json::object();
  j["enConnexionAppliMobile"] = false;
  j["demandeConnexionAppliMobile"] = askToken;
  j["demandeConnexionAppliMobileJeton"] = false;
  j["uuidAppliMobile"] = uuid;
  Json device = Json::object();
  device["modele"] = "iPhone18,3";
  device["platforme"] = "iOS";
  j["informationsAppareil"] = device;
  return j;
}

// Runs 5 bands times 4 switch settings, 20 full logins, then three key modes in the default band.
// A login only succeeds if both sides agree on member names, encryption, compression and order
// numbers, so it checks the envelope as a whole.
TEST_F(SimProtocol, DemoLoginInEveryBandSwitchAndKeyMode) {
  const char* bands[] = {"old", "mid", "mid-last", "new", "latest"};
  const char* skips[] = {"none", "enc", "comp", "enc,comp"};
  for (const char* band : bands) {
    for (const char* skip : skips) {
      SCOPED_TRACE(std::string(band) + " skip=" + skip);
      MiniClient c(port);
      c.openPage(std::string("/sim;band=") + band + ";skip=" + skip);
      Json params = c.announce();
      ASSERT_TRUE(params.contains("General"));
      EXPECT_EQ(params["General"]["NomEtablissement"], "Collège Simulé des Tilleuls");
      EXPECT_FALSE(params["General"]["ListePeriodes"].empty());
      auto login = c.authenticate("demonstration", "pronotevs");
      ASSERT_TRUE(login.solved);
      EXPECT_FALSE(login.authentication.contains("Acces"));
      ASSERT_TRUE(login.authentication.contains("cle"));
      Json user = c.userParameters();
      EXPECT_EQ(user["ressource"]["L"], "MARTIN Claire");
      // Four calls were made and each moves the counter by 2, one for the request and one for the
      // reply: 4 x 2 = 8.
      EXPECT_EQ(c.order, 8);
    }
  }
  // These reach the three branches of uuid(): the IV in plain base64, the IV under the built-in
  // key in lines of 64 characters, and the IV under the page's own key on one line whatever http
  // says.
  const char* keys[] = {"/sim;key=builtin;http=0", "/sim;key=builtin;http=1",
                        "/sim;key=page;http=1"};
  for (const char* prefix : keys) {
    SCOPED_TRACE(prefix);
    MiniClient c(port);
    c.openPage(prefix);
    c.announce();
    ASSERT_TRUE(c.authenticate("demonstration", "pronotevs").solved);
    EXPECT_EQ(c.userParameters()["ressource"]["N"], "3#P0100");
  }
}

TEST_F(SimProtocol, UuidLineBreaksMustFollowTheKeyMode) {
  MiniClient c(port);
  c.openPage("/sim;key=builtin;http=1");
  Json args = Json::object();
  args["identifiantNav"] = nullptr;
  // The request is built by hand because announce() would insert the line breaks. The 128-byte
  // modulus gives 172 base64 characters, which should arrive as lines of 64, 64 and 44.
  args["Uuid"] = c.uuid(false);  // one line where CR LF are expected
  Json p = Json::object();
  p["data"] = args;
  p["donnees"] = args;
  try {
    c.call("FonctionParametres", p);
    // FAIL() returns from the test and does not throw, so the handler below cannot swallow it.
    FAIL() << "accepted";
  } catch (const Error& e) {
    EXPECT_EQ(e.name(), "ServerSideError");
    EXPECT_STREQ(e.what(), "Uuid invalide");
  }
}

TEST_F(SimProtocol, CaseRulesFollowTheAccountModes) {
  // The client lowers the name or the password only when the Identification reply sets modeCompLog
  // or modeCompMdp to 1. "JDUPONT" with "TILLEULS2024" passes because both are lowered before
  // hashing, while "mlefevre" fails because that account's name goes into the key text as typed.
  struct Case {
    std::string user, password;
    bool ok;
  } cases[] = {
      {"JDUPONT", "TILLEULS2024", true},  // both compared without case
      {"jdupont", "tilleuls2024", true},
      {"MLefevre", "Lefevre!2025", true},
      {"mlefevre", "Lefevre!2025", false},  // compared exactly
      {"MLefevre", "lefevre!2025", false},
      {"Demonstration", "pronotevs", true},  // user name without case, password exact
      {"demonstration", "PRONOTEVS", false},
      {"personne", "pronotevs", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.user + " / " + c.password);
    MiniClient client(port);
    client.openPage();
    client.announce();
    auto login = client.authenticate(c.user, c.password);
    EXPECT_EQ(login.authentication.contains("cle"), c.ok);
    if (!c.ok) {
      // An unknown user gets the same code as a wrong password, as the last row shows.
      EXPECT_EQ(login.authentication["Acces"], 1);
    }
  }
}

TEST_F(SimProtocol, AccesOutcomes) {
  // The field continues tells whether the reply still carries a new key, which the code alone does
  // not decide: 9 stops acces9 but lets acces9nm go on. The password defaults to "acces", so only
  // the last row gives its own.
  struct Case {
    std::string user;
    int acces;
    bool continues;
    std::string password = "acces";
  } cases[] = {{"acces1", 1, false},  {"acces2", 2, false},
               {"acces3", 3, false},  {"acces4", 4, false},
               {"acces5", 5, false},  {"acces6", 6, false},
               {"acces7", 7, false},  {"acces8", 8, false},
               {"acces9", 9, false},  {"acces9nt", 9, false},
               {"acces9nm", 9, true}, {"acces10", 10, false},
               {"acces11", 11, true}, {"prousseau", 6, false, "Rousseau2024"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.user);
    MiniClient client(port);
    client.openPage();
    client.announce();
    auto login = client.authenticate(c.user, c.password);
    // The challenge is solved even for refused accounts, which shows that the refusal comes from
    // the account's state and not from the password.
    ASSERT_TRUE(login.solved);
    EXPECT_EQ(login.authentication["Acces"], c.acces);
    EXPECT_EQ(login.authentication.contains("cle"), c.continues);
    if (c.user == "acces9") {
      EXPECT_EQ(login.authentication["AccesMessage"]["titre"], "Connexion impossible");
    }
    if (c.continues) {
      // This call uses the key just received, so a readable answer proves that the session really
      // goes on.
      EXPECT_TRUE(client.userParameters()["ressource"]["L"].is_string());
    }
  }
}

TEST_F(SimProtocol, OrderNumbersAreCheckedStrictly) {
  MiniClient c(port);
  c.openPage();
  c.announce();
  // Skipping order 3.
  c.order = 4;
  // announce() left the counter at 2, so the server waits for 3. callRaw() adds one before
  // sending, so the 4 set above goes out as 5.
  std::string text = c.callRaw("Identification", c.payload(Json::object()));
  EXPECT_EQ(Json::parse(text)["Erreur"]["Titre"], "Numéro d'ordre invalide");
  // Replaying order 1 (encrypted with the empty IV) is not even readable.
  c.order = 0;
  text = c.callRaw("Identification", c.payload(Json::object()));
  // The title differs from the one above: order 1 is opened with another IV, so the request fails
  // before its number can be compared.
  EXPECT_EQ(Json::parse(text)["Erreur"]["Titre"], "Requête invalide");
  // The counter the server expects did not move: order 3 is still accepted.
  c.order = 2;
  // Set back to 2, the counter sends 3 for Identification and 5 for Authentification, as if the
  // two refused calls had not happened.
  auto login = c.authenticate("demonstration", "pronotevs");
  EXPECT_TRUE(login.authentication.contains("cle"));
}

TEST_F(SimProtocol, MemberNamesOfAnotherBandAreRefused) {
  MiniClient c(port);
  c.openPage("/sim;band=old");
  // The envelope's member names follow ctx.version, so changing it after the page was read gives a
  // request in the newer naming to a session of the old band.
  c.ctx.version = {2025, 1, 3};  // a client that reads the band wrongly
  EXPECT_EQ(Json::parse(c.callRaw("FonctionParametres", Json::object()))["Erreur"]["Titre"],
            "Requête invalide");
}

// Two sessions are needed: one that has not called FonctionParametres yet, and one that has but is
// not logged in.
TEST_F(SimProtocol, FunctionsNeedTheirStage) {
  MiniClient c(port);
  c.openPage();
  EXPECT_EQ(Json::parse(c.callRaw("Identification", Json::object()))["Erreur"]["Titre"],
            "Session non initialisée");
  MiniClient d(port);
  d.openPage();
  d.announce();
  EXPECT_EQ(Json::parse(d.callRaw("ParametresUtilisateur", Json::object()))["Erreur"]["Titre"],
            "Authentification requise");
  // The refused call before this one used order 3, so this one goes out as 5 and is judged by its
  // function name.
  EXPECT_EQ(Json::parse(d.callRaw("PageInconnue", Json::object()))["Erreur"]["Titre"],
            "Fonction inconnue");
}

TEST_F(SimProtocol, PinCompletionWrongPinThenTokenReconnection) {
  const std::string device = "8a1f6c2e-4b7d-4e0a-9c3f-2d5b7e9a1c40";
  MiniClient c(port);
  c.openPage();
  c.announce();
  auto login = c.authenticate("sbernard", "Bernard2024", mobileDevice(device, true));
  ASSERT_TRUE(login.authentication.contains("cle"));
  // Action 3 is pending, so the login has a key but no token yet; the token comes only with the
  // right PIN.
  EXPECT_EQ(login.authentication["actionsDoubleAuth"]["V"], "[3]");
  EXPECT_FALSE(login.authentication.contains("jetonConnexionAppliMobile"));
  // The user's parameters wait for the security steps.
  EXPECT_EQ(Json::parse(c.callRaw("ParametresUtilisateur", Json::object()))["Erreur"]["Titre"],
            "Personnalisation de la sécurité requise");

  // Action 2 asks whether the device label is already known; action 3, used by save() below,
  // submits the PIN and the name to record.
  Json known = Json::object();
  known["action"] = 2;
  known["libelle"] = "Kavel";
  EXPECT_EQ(c.call("SecurisationCompteDoubleAuth", c.payload(known))[c.dataName()]["dejaConnu"],
            false);

  auto save = [&](const std::string& pin) {
    Json d = Json::object();
    d["action"] = 3;
    // ctx.aesKey is by now the key that authenticate() took from the "cle" member, so this can
    // only run after a successful login.
    d["codePin"] = aesEncrypt(pin, c.ctx.aesKey, c.ctx.aesIV);
    d["avecIdentification"] = true;
    d["strIdentification"] = "Kavel 4f3c2a1b";
    return c.call("SecurisationCompteDoubleAuth", c.payload(d));
  };
  try {
    // call() opens the reply and throws when it holds an error, so a refused PIN arrives here as
    // an exception.
    save("0000");
    FAIL() << "wrong PIN accepted";
  } catch (const Error& e) {
    EXPECT_EQ(e.name(), "ServerSideError");
    EXPECT_STREQ(e.what(), "Le code PIN saisi est incorrect.");
  }
  // The pending state survives the wrong PIN.
  Json saved = save("1234")[c.dataName()];
  ASSERT_TRUE(saved.contains("jetonConnexionAppliMobile"));
  const std::string token = saved["jetonConnexionAppliMobile"].get<std::string>();
  EXPECT_EQ(c.userParameters()["ressource"]["L"], "BERNARD Sophie");
  // The school must hold exactly the token it handed out, under this user and this device.
  EXPECT_EQ(heldToken("sbernard", device), pronote::hexEncode(pronote::sha256(token)));

  // Token login from the same device: no security steps, a new token replaces the old one.
  Json tokenLogin = mobileDevice(device, false);
  // Tells the server that the secret is a token. No new one is requested, yet the reply brings
  // one, because each use replaces it.
  tokenLogin["enConnexionAppliMobile"] = true;
  MiniClient t(port);
  t.openPage("", "fd=1&login=true");
  t.announce();
  // The token takes the place of the password in the key text; the login steps stay the same.
  auto again = t.authenticate("sbernard", token, tokenLogin);
  ASSERT_TRUE(again.authentication.contains("cle"));
  EXPECT_FALSE(again.authentication.contains("actionsDoubleAuth"));
  ASSERT_TRUE(again.authentication.contains("jetonConnexionAppliMobile"));
  EXPECT_NE(again.authentication["jetonConnexionAppliMobile"], token);
  EXPECT_EQ(t.userParameters()["ressource"]["L"], "BERNARD Sophie");
  const std::string rotated = again.authentication["jetonConnexionAppliMobile"].get<std::string>();
  EXPECT_EQ(heldToken("sbernard", device), pronote::hexEncode(pronote::sha256(rotated)));
  EXPECT_EQ(heldToken("sbernard", "other-device"), "");

  // The replaced token, and the token on another device, are refused.
  for (const auto& [secret, uuid] :
       {std::pair{token, device},
        std::pair{again.authentication["jetonConnexionAppliMobile"].get<std::string>(),
                  std::string("other-device")}}) {
    // Each pair is wrong in one respect only: the replaced token on the right device, then the
    // current token on another device.
    Json other = mobileDevice(uuid, false);
    other["enConnexionAppliMobile"] = true;
    MiniClient r(port);
    r.openPage();
    r.announce();
    EXPECT_FALSE(r.authenticate("sbernard", secret, other).authentication.contains("cle"));
  }
}

TEST_F(SimProtocol, DeviceNameOnlySecurityKeepsTheAuthenticationToken) {
  MiniClient c(port);
  c.openPage();
  c.announce();
  auto login = c.authenticate("tmoreau", "Moreau2024", mobileDevice("dev-tm", true));
  // With action 5 only the device name is missing, so the token already comes with the
  // authentication, unlike the PIN case.
  EXPECT_EQ(login.authentication["actionsDoubleAuth"]["V"], "[5]");
  EXPECT_TRUE(login.authentication.contains("jetonConnexionAppliMobile"));
  // No codePin is sent, and the saved reply has no second token, so a client must keep the one
  // from the login.
  Json d = Json::object();
  d["action"] = 3;
  d["avecIdentification"] = true;
  d["strIdentification"] = "Kavel dev-tm";
  Json saved = c.call("SecurisationCompteDoubleAuth", c.payload(d))[c.dataName()];
  EXPECT_FALSE(saved.contains("jetonConnexionAppliMobile"));
  EXPECT_EQ(c.userParameters()["ressource"]["L"], "MOREAU Thomas");
}

TEST_F(SimProtocol, EntHandoverLogin) {
  httplib::Client http("127.0.0.1", port);
  auto res = http.Post("/cas/login",
                       "username=jean.dupont&password=ent-Tilleuls&service=%2Fsim%3Bband%3Dmid%2F"
                       "pronote%2Fprofesseur.html",
                       "application/x-www-form-urlencoded");
  ASSERT_TRUE(res);
  std::string location = res->get_header_value("Location");
  ASSERT_EQ(location.rfind("/sim;band=mid/pronote/professeur.html?identifiant=", 0), 0u);
  MiniClient c(port);
  // openPage() adds the page path to the prefix itself, so only the query with the ticket is taken
  // from the location.
  c.openPage("/sim;band=mid", location.substr(location.find('?') + 1));
  c.announce();
  // With the last argument true the user name stays out of the key text, which then holds only the
  // hash of alea and the secret.
  auto login = c.authenticate(c.start["e"].get<std::string>(), c.start["f"].get<std::string>(),
                              Json::object(), true);
  // The account name differs from the portal's: the user came in as jean.dupont.
  EXPECT_EQ(login.identification["login"], "jdupont");
  ASSERT_TRUE(login.authentication.contains("cle"));
  EXPECT_EQ(c.userParameters()["ressource"]["L"], "DUPONT Jean");
}

TEST_F(SimProtocol, KeepAliveFunctionPerVersion) {
  Json sig = Json::object();
  sig["onglet"] = 7;
  {
    MiniClient c(port);
    c.openPage("/sim;band=old");
    c.announce();
    c.authenticate("demonstration", "pronotevs");
    c.userParameters();
    Json p = Json::object();
    // The member is named by hand because this payload has a signature and no data; the old band
    // calls it _Signature_, the later one Signature.
    p["_Signature_"] = sig;
    EXPECT_NO_THROW(c.call("Presence", p));
  }
  {
    MiniClient c(port);
    c.openPage("/sim;band=mid");
    c.announce();
    c.authenticate("demonstration", "pronotevs");
    c.userParameters();
    Json nav = Json::object();
    nav["onglet"] = 7;
    nav["ongletPrec"] = 7;
    // The mid band keeps the session alive through Navigation, which sends the current and the
    // previous tab, here both 7.
    EXPECT_NO_THROW(c.call("Navigation", c.payload(nav, sig)));
    Json p = Json::object();
    p["Signature"] = sig;
    // The payload has the right names for this band, so it is the function itself that is refused.
    EXPECT_THROW(c.call("Presence", p), Error);
  }
  // Counts the accepted call of the old band and the refused one of the mid band.
  EXPECT_EQ(stats()["functions"]["Presence"], 2);
  EXPECT_EQ(stats()["functions"]["Navigation"], 1);
}

TEST_F(SimProtocol, ParametersWithoutGeneralSwitchToTheOldestNames) {
  MiniClient c(port);
  c.openPage("/sim;band=new;params=nogeneral");
  Json params = c.announce();
  EXPECT_FALSE(params.contains("General"));
  EXPECT_TRUE(params.contains("identifiantNav"));
  // Without General.versionPN, announce() sets the version to 0.0.0, which selects the oldest
  // member names. The login below succeeds only if the server has switched as well.
  EXPECT_EQ(c.ctx.version.toString(), "0.0.0");
  EXPECT_TRUE(c.authenticate("demonstration", "pronotevs").authentication.contains("cle"));
}

TEST_F(SimProtocol, PeriodsOnlyOnTheSecondParametersCall) {
  MiniClient c(port);
  c.openPage("/sim;params=periods-late");
  Json first = c.announce();
  EXPECT_TRUE(first["General"]["ListePeriodes"].empty());
  c.authenticate("demonstration", "pronotevs");
  c.userParameters();
  // The second call hands back the navigator number from the first reply, and the server must keep
  // it rather than assign another.
  Json again = c.announce(first["identifiantNav"]);
  EXPECT_EQ(again["identifiantNav"], first["identifiantNav"]);
  EXPECT_FALSE(again["General"]["ListePeriodes"].empty());
}

TEST_F(SimProtocol, StagedReplyFailuresAndExpiry) {
  // Several phrases stop just before an accented letter, so the match does not depend on how that
  // letter is written.
  const std::pair<std::string, std::string> cases[] = {
      {"expired", "La page a expir"},
      {"ip-reply", "Votre adresse IP "},
      {"pagedem", "La page dem"},
      {"impossible", "Impossible d'a"},
      {"ratelimit", "Vous avez d"},
      {"refused", "s refus"},
      {"erreur", "\"Titre\":\"Erreur de traitement\""},
  };
  for (const auto& [fail, phrase] : cases) {
    SCOPED_TRACE(fail);
    MiniClient c(port);
    // The name before "@" is the failure and the one after it the function it strikes, so
    // announce() still works in this session.
    c.openPage("/sim;fail=" + fail + "@Identification");
    c.announce();
    // The raw text is searched because opening it as a normal reply would throw.
    std::string text = c.callRaw("Identification", c.payload(Json::object()));
    EXPECT_NE(text.find(phrase), std::string::npos) << text;
  }
  // Without a target the first call fails.
  MiniClient first(port);
  first.openPage("", "fail=ratelimit");
  EXPECT_NE(first.callRaw("FonctionParametres", Json::object()).find("Vous avez d"),
            std::string::npos);

  // A logged-in session expired by the control page answers "La page a expiré".
  MiniClient c(port);
  c.openPage();
  c.announce();
  c.authenticate("demonstration", "pronotevs");
  httplib::Client http("127.0.0.1", port);
  // The session is named by the number read from the start page, so only this login expires.
  ASSERT_TRUE(http.Post(("/__sim/expire?session=" + std::to_string(c.ctx.sessionId)).c_str(), "",
                        "text/plain"));
  EXPECT_NE(c.callRaw("ParametresUtilisateur", Json::object()).find("La page a expir"),
            std::string::npos);
}

TEST_F(SimProtocol, HangScenarioNeverAnswers) {
  MiniClient c(port);
  // Replaces the 10 seconds set in the constructor; callRaw() throws as soon as this limit passes
  // without an answer.
  c.http().set_read_timeout(1, 0);
  c.openPage("/sim;hang=Identification");
  c.announce();
  EXPECT_THROW(c.callRaw("Identification", c.payload(Json::object())), std::runtime_error);
  // The held request does not block the control pages.
  httplib::Client http("127.0.0.1", port);
  http.set_read_timeout(5, 0);
  auto sessions = http.Get("/__sim/sessions");
  ASSERT_TRUE(sessions);
  // Index 1 follows FonctionParametres: a call is recorded when it arrives, even if it is never
  // answered.
  EXPECT_EQ(Json::parse(sessions->body)[0]["calls"][1], "Identification");
  // Stopping the server releases the request that is still held.
  server->stop();
}

TEST_F(SimProtocol, SessionsSummaryShowsCallsWithoutSecrets) {
  MiniClient c(port);
  c.openPage();
  c.announce();
  c.authenticate("demonstration", "pronotevs");
  httplib::Client http("127.0.0.1", port);
  std::string text = http.Get("/__sim/sessions")->body;
  Json sessions = Json::parse(text);
  ASSERT_EQ(sessions.size(), 1u);
  EXPECT_EQ(sessions[0]["user"], "demonstration");
  EXPECT_EQ(sessions[0]["calls"],
            Json::array({"FonctionParametres", "Identification", "Authentification"}));
  // The search covers the raw text of the summary, so the password would be found in any member.
  EXPECT_EQ(text.find("pronotevs"), std::string::npos);
}

}  // namespace
}  // namespace kavel::simtest
