// The school refuses a request whose members are not those of its function (missing, unknown,
// in a nested object or a list element, a signature for another tab) before the handler runs,
// answers it like any malformed call and logs what is wrong.
#include <gtest/gtest.h>

#include <memory>

#include "mini_client.h"
#include "sim/server.h"

namespace kavel::simtest {
namespace {

// A new server is built for each test, because gtest makes a fresh fixture and runs SetUp every
// time. No session or login carries over from one test to the next, and clients reach the server
// through the port that start() returns.
class SimRequestMembers : public ::testing::Test {
 protected:
  void SetUp() override {
    server = std::make_unique<sim::SimServer>(testOptions());
    port = server->start();
  }
  std::unique_ptr<sim::SimServer> server;
  int port = 0;
};

// One request and its expected outcome. The pointers are borrowed, so the text behind them must
// live as long as the table. In data, a null pointer and the text {} are different cases: the
// first leaves the section out, the second sends an empty one.
struct MemberCase {
  const char* name;
  const char* function;
  const char* data;       // JSON text of the data section; nullptr: none
  const char* signature;  // JSON text of the signature section; nullptr: none
  const char* refusal;    // what the log names; nullptr: accepted
};

// The answer to one call and what the school logged meanwhile.
std::pair<std::string, std::string> callLogged(MiniClient& c, const std::string& function,
                                               const Json& payload) {
  ::testing::internal::CaptureStderr();
  // The order matters: the capture must already be running when the call is made, and may be read
  // only once the answer is back. Since the server runs in this process, its log lines land in the
  // same stderr.
  std::string text = c.callRaw(function, payload);
  return {text, ::testing::internal::GetCapturedStderr()};
}

// Sends one case and checks both sides of the outcome, the answer the client gets and what the
// school logs. The trace carries the case name, so a failure inside the table loop can be told
// apart.
void expectOutcome(MiniClient& c, const MemberCase& mc) {
  SCOPED_TRACE(mc.name);
  Json payload = Json::object();
  // The section is added only when there is text for it, so a null pointer gives a payload without
  // that member.
  if (mc.data) payload[c.dataName()] = Json::parse(mc.data);
  if (mc.signature) payload[c.signatureName()] = Json::parse(mc.signature);
  auto [text, log] = callLogged(c, mc.function, payload);
  // For an accepted case the answer must open with the client's own session context, and the log
  // must hold no refusal at all.
  if (!mc.refusal) {
    EXPECT_NO_THROW(pronote::openReply(c.ctx, text)) << log;
    EXPECT_EQ(log.find("refused"), std::string::npos) << log;
    return;
  }
  // A refusal is parsed directly as JSON, without openReply, so its Erreur member has to be
  // readable at the top level of the answer.
  Json reply = Json::parse(text);
  EXPECT_EQ(reply["Erreur"]["G"], 1) << text;
  EXPECT_EQ(reply["Erreur"]["Titre"], "Paramètres invalides") << text;
  // This is a substring search, so text after the expected refusal goes unnoticed. Expecting
  // "data.ongletPrec missing" would also match a log that continues with "; data.ongletPrecedent
  // unknown".
  EXPECT_NE(log.find(std::string("[sim] ") + mc.function + " refused: " + mc.refusal),
            std::string::npos)
      << log;
}

// All the cases share one signed-in session, so a refused request must leave it fit to have the
// next one checked. Were the session lost, later cases would log something other than the member
// they name.
TEST_F(SimRequestMembers, SignedInRequestsAreCheckedMemberByMember) {
  MiniClient c(port);
  c.openPage();
  c.announce();
  ASSERT_TRUE(c.authenticate("demonstration", "pronotevs").solved);
  c.userParameters();
  // Paths in the refusals use dots for nesting and count list elements from zero, so
  // listeDestinataires[1] is the second recipient, the one without N. Several findings are joined
  // by a semicolon. With two accepted forms the closest one is reported: the bouton and brouillon
  // message fits one form except for objet, so only objet is named, although the list element case
  // sends objet without complaint.
  const MemberCase cases[] = {
      {"well formed", "Navigation", R"({"onglet":23,"ongletPrec":16})", R"({"onglet":23})",
       nullptr},
      {"missing member", "Navigation", R"({"onglet":23})", R"({"onglet":23})",
       "data.ongletPrec missing"},
      {"misnamed member", "Navigation", R"({"onglet":23,"ongletPrecedent":16})", R"({"onglet":23})",
       "data.ongletPrec missing; data.ongletPrecedent unknown"},
      {"signature of another tab", "Navigation", R"({"onglet":23,"ongletPrec":16})",
       R"({"onglet":16})", "Signature.onglet is 16 where 23 is expected"},
      {"no signature", "PageSaisieCahierDeTextes",
       R"({"cours":{"N":"5#W1L1","G":0},"numeroSemaine":1,"avecJoursPresence":true,"avecCDT":true})",
       nullptr, "Signature missing"},
      {"nested object", "donneesContenusCDT", R"({"cahierDeTextes":{"N":"6#5#W1L1","G":0}})",
       R"({"onglet":89})", "data.cahierDeTextes.G unknown"},
      {"list element", "SaisieMessage",
       R"({"contenu":"Bonjour","objet":"Sortie","estCreationCarnetLiaison":false,)"
       R"("listeFichiers":[],"listeDestinataires":[{"E":2,"G":3,"N":"3#P0200"},{"E":2,"G":3}]})",
       R"({"onglet":131})", "data.listeDestinataires[1].N missing"},
      {"closest of two forms", "SaisieMessage",
       R"({"contenu":"Bonjour","bouton":{"N":0,"G":2},"brouillon":{"N":-1001,"E":1},)"
       R"("genreDiscussion":0,"messagePourReponse":{"G":0,"N":"13#M2"},"listeFichiers":[],)"
       R"("objet":"Sortie"})",
       R"({"onglet":131})", "data.objet unknown"},
      {"data where none is taken", "ParametresUtilisateur", R"({})", nullptr, "data unknown"},
  };
  for (const auto& mc : cases) expectOutcome(c, mc);
}

// The identification's device members come all together or not at all.
TEST_F(SimRequestMembers, IdentificationTakesTheWholeDeviceOrNone) {
  // The common members have no braces around them, so each variant below can append its own
  // members before closing the object.
  const char* base =
      R"("genreConnexion":0,"genreEspace":8,"identifiant":"demonstration","pourENT":false,)"
      R"("enConnexionAuto":false,"demandeConnexionAuto":false,"loginTokenSAV":"")";
  const std::string withDevice =
      std::string("{") + base +
      R"(,"enConnexionAppliMobile":false,"demandeConnexionAppliMobile":true,)"
      R"("demandeConnexionAppliMobileJeton":false,"uuidAppliMobile":"u1",)"
      R"("informationsAppareil":{"modele":"iPhone18,3","platforme":"iOS"}})";
  // A lone device member is reported as unknown, which means the request is measured against the
  // form without a device instead of being told that the other device members are missing.
  const std::string halfDevice = std::string("{") + base + R"(,"uuidAppliMobile":"u1"})";
  // All the device members are present here, so the form with a device applies and the fault is
  // found one level down, in informationsAppareil.
  const std::string badDevice = std::string("{") + base +
                                R"(,"enConnexionAppliMobile":false,"demandeConnexionAppliMobile":)"
                                R"(true,"demandeConnexionAppliMobileJeton":false,)"
                                R"("uuidAppliMobile":"u1","informationsAppareil":{"modele":"x"}})";
  const std::string none = std::string("{") + base + "}";
  // The table keeps c_str() pointers into the strings above, which therefore must stay alive and
  // unchanged until the loop is done.
  const MemberCase cases[] = {
      {"without device", "Identification", none.c_str(), nullptr, nullptr},
      {"with device", "Identification", withDevice.c_str(), nullptr, nullptr},
      {"half a device", "Identification", halfDevice.c_str(), nullptr,
       "data.uuidAppliMobile unknown"},
      {"device without platform", "Identification", badDevice.c_str(), nullptr,
       "data.informationsAppareil.platforme missing"},
  };
  // Every case starts from a new client that has loaded the page and announced itself, so an
  // identification accepted in one case cannot influence the next.
  for (const auto& mc : cases) {
    MiniClient c(port);
    c.openPage();
    c.announce();
    expectOutcome(c, mc);
  }
}

}  // namespace
}  // namespace kavel::simtest
