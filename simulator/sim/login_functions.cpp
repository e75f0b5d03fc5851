// The login side of the simulated school: session announcement, identification, challenge,
// new session key, double authentication, user parameters and keep-alive.
#include <algorithm>

#include "common/error.h"
#include "pronote/crypto.h"
#include "sim/functions.h"
#include "sim/typed_values.h"

namespace kavel::sim {
namespace {

using pronote::aesDecrypt;
using pronote::aesEncrypt;
using pronote::randomBytes;

// The alphabet has 62 characters, so the remainder never reaches the terminating zero. The loop
// variable must be unsigned: a negative char would index before the array.
std::string randomAlnum(size_t n) {
  static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string bytes = randomBytes(n);
  std::string out;
  for (unsigned char b : bytes) out += alphabet[b % 62];
  return out;
}

// A missing member, a null or another type counts as false instead of raising a type error.
bool boolMember(const Json& obj, const char* name) {
  auto it = obj.find(name);
  return it != obj.end() && it->is_boolean() && it->get<bool>();
}

// Callers see a missing or non-text member as empty text and need only one check for both.
std::string textMember(const Json& obj, const char* name) {
  auto it = obj.find(name);
  return it != obj.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// --- FonctionParametres -------------------------------------------------------------------

// Recovers the client's IV from the Uuid text under the session's key mode.
std::string openUuid(const CallContext& ctx, const std::string& uuid) {
  // Three forms exist: bare Base64 with the built-in key and no HTTP, encryption with the built-in
  // key in wrapped lines over HTTP, and encryption with the page key on one line otherwise. Each
  // must end in an IV of exactly 16 bytes.
  const Scenario& sc = ctx.session.scenario;
  try {
    if (sc.builtInKey && !sc.http) {
      std::string iv = pronote::base64Decode(uuid);
      // Sixteen bytes take 24 characters of padded Base64. Checking the text length as well
      // refuses extra characters whatever the decoder makes of them.
      if (iv.size() != 16 || uuid.size() != 24) failErreur(1, "Uuid invalide");
      return iv;
    }
    if (sc.builtInKey) {
      // CR LF after every complete run of 64 Base64 characters, none at the end.
      std::string expected;
      std::string plain;
      for (char c : uuid)
        if (c != '\r' && c != '\n') plain += c;
      // Rebuilds the one accepted layout and compares it with what arrived: 88 characters must
      // come as 64, CR LF, 24, and 128 as 64, CR LF, 64. A lone LF or another line width fails.
      for (size_t i = 0; i < plain.size(); i += 64) {
        if (i) expected += "\r\n";
        expected += plain.substr(i, 64);
      }
      if (expected != uuid) failErreur(1, "Uuid invalide");
      if (!ctx.keys.builtInKey) failErreur(1, "Clé intégrée non configurée");
      std::string iv = ctx.keys.builtInKey->decrypt(pronote::base64Decode(plain));
      if (iv.size() != 16) failErreur(1, "Uuid invalide");
      return iv;
    }
    if (uuid.find_first_of("\r\n") != std::string::npos) failErreur(1, "Uuid invalide");
    std::string iv = ctx.keys.pageKey.decrypt(pronote::base64Decode(uuid));
    if (iv.size() != 16) failErreur(1, "Uuid invalide");
    return iv;
  } catch (const Error&) {
    // Decoding and decryption errors get the same answer as an IV of the wrong length.
    failErreur(1, "Uuid invalide");
  }
}

Json fonctionParametres(CallContext& ctx) {
  SimSession& s = ctx.session;
  // The arguments stand under both member names.
  const Json& p = ctx.payload;
  // The contains() tests come first because operator[] on a const Json requires the key to exist.
  // Both copies must be equal, and an object.
  if (!p.contains("data") || !p.contains("donnees") || !p["data"].is_object() ||
      p["data"] != p["donnees"])
    failErreur(1, "Paramètres invalides");
  const Json& args = p["data"];
  if (!args.contains("Uuid") || !args["Uuid"].is_string()) failErreur(1, "Uuid manquant");
  std::string iv = openUuid(ctx, args["Uuid"].get<std::string>());
  // The first call fixes the session's IV. A later call must bring the same IV and leaves the
  // stage alone, so repeating it after login does not undo the login.
  if (s.stage == Stage::PageServed) {
    s.aesIV = iv;
    s.stage = Stage::Announced;
  } else if (iv != s.aesIV) {
    failErreur(1, "Uuid invalide");
  }

  // An identifier sent by the client wins. Otherwise one of 20 hex digits is made once and
  // returned again on later calls.
  const Json nav = args.value("identifiantNav", Json(nullptr));
  if (nav.is_string() && !nav.get<std::string>().empty()) {
    s.navigatorId = nav.get<std::string>();
  } else if (s.navigatorId.empty()) {
    s.navigatorId = pronote::hexEncode(randomBytes(10));
  }

  ++s.parametersCalls;
  Json data = Json::object();
  data["identifiantNav"] = s.navigatorId;
  if (s.scenario.paramsWithoutGeneral) {
    // Without `General` (and its versionPN) the client falls back to the oldest names.
    s.nextVersion = pronote::Version{0, 0, 0};
  } else {
    // The counter has already been raised, so 1 means the first call: only that answer lacks the
    // periods when the scenario asks for it.
    bool withPeriods = !(s.scenario.periodsOnSecondCall && s.parametersCalls == 1);
    data["General"] = ctx.state.school().general(s.scenario.version, withPeriods);
  }
  return ctx.reply(std::move(data));
}

// --- Identification / Authentification ----------------------------------------------------

Json identification(CallContext& ctx) {
  SimSession& s = ctx.session;
  const Json& d = ctx.data();
  // An absent member reads as -1 and is compared like a wrong space.
  if (d.value("genreEspace", -1) != s.space) failErreur(1, "Espace invalide");
  const std::string identifiant = textMember(d, "identifiant");
  s.entLogin = boolMember(d, "pourENT");
  s.tokenLogin = boolMember(d, "enConnexionAppliMobile");
  s.wantsToken = boolMember(d, "demandeConnexionAppliMobile");
  s.deviceUuid = textMember(d, "uuidAppliMobile");
  // Clears what an earlier identification in this session left behind, so that its account,
  // pending security steps or withheld token cannot carry over.
  s.account = nullptr;
  s.securityPending = false;
  s.tokenForSave.reset();

  std::string keyUser;
  std::optional<std::string> secret;
  const School& school = ctx.state.school();
  // `secret` stays empty unless this block finds one: the handover key, the token stored for this
  // user and device, or the password.
  if (s.entLogin) {
    // ENT: the start page handed over `e` (sent here) and `f` (the secret).
    if (s.ent && identifiant == s.ent->tokenNumber) {
      s.account = school.findAccount(s.ent->pronoteUser);
      secret = s.ent->tokenKey;
    }
  } else {
    s.account = school.findAccount(identifiant);
    if (s.account) {
      if (s.tokenLogin)
        secret = ctx.state.tokenFor(s.account->username, s.deviceUuid);
      else
        secret = s.account->password;
    }
  }
  // Read before the account may be dropped below: a known user without a token still gets their
  // own modes, an unknown one gets 1 and 0.
  int modeLog = s.account ? s.account->modeCompLog : 1;
  int modeMdp = s.account ? s.account->modeCompMdp : 0;
  // Stays empty for an ENT login, where the key is built from the random text and the handover
  // secret alone.
  if (s.account && !s.entLogin)
    keyUser = modeLog == 1 ? lowerText(s.account->username) : s.account->username;
  const std::string alea = randomAlnum(16);
  const std::string challenge = randomAlnum(32);
  if (s.account && secret) {
    // The client must build the same text to solve the challenge, hence the lower-casing that
    // follows the modes announced in the reply.
    s.keyText = challengeKeyText(keyUser, alea, modeMdp == 1 ? lowerText(*secret) : *secret);
  } else {
    // Unknown user, token or ENT handover: a challenge nobody can solve, indistinguishable
    // from a real one.
    s.account = nullptr;
    s.keyText = pronote::hexEncode(randomBytes(32));
  }
  s.challenge = challenge;
  // Reached for unknown users as well; the refusal comes only with Authentification.
  s.stage = Stage::Identified;

  Json data = Json::object();
  data["alea"] = alea;
  data["challenge"] = aesEncrypt(challenge, s.keyText, s.aesIV);
  data["modeCompLog"] = modeLog;
  data["modeCompMdp"] = modeMdp;
  // An ENT request carries a token number instead of a user name, so the name is returned here.
  if (s.entLogin && s.account) data["login"] = s.account->username;
  return ctx.reply(std::move(data));
}

Json authentification(CallContext& ctx) {
  SimSession& s = ctx.session;
  // The stage must match exactly. It drops back to Announced further down, so each challenge
  // accepts one answer.
  if (s.stage != Stage::Identified) failErreur(1, "Identification requise");
  const Json& d = ctx.data();
  if (d.value("espace", -1) != s.space || d.value("connexion", -1) != 0)
    failErreur(1, "Paramètres invalides");
  // The account test comes first, so without an account the answer is not even checked. Unknown
  // user and wrong password both end in `Acces` 1.
  const bool solved = s.account && checkChallengeAnswer(textMember(d, "challenge"), s.keyText,
                                                        s.aesIV, s.challenge);
  // A failed attempt ends this login; the client starts over with a new session.
  s.stage = Stage::Announced;
  Json data = Json::object();
  if (!solved) {
    data["Acces"] = 1;
    return ctx.reply(std::move(data));
  }
  const Account& account = *s.account;
  // Codes 0 and 11 let the login go on, and 9 does so only without a message. With 9 and a message
  // the client receives both but no `cle`, and the session stays at Announced.
  const bool continues =
      account.acces == 0 || account.acces == 11 || (account.acces == 9 && !account.accesMessage);
  if (account.acces != 0) data["Acces"] = account.acces;
  if (account.accesMessage) data["AccesMessage"] = *account.accesMessage;
  if (!continues) return ctx.reply(std::move(data));

  // New session key: 16 random bytes announced as comma-separated decimal numbers.
  std::string key = randomBytes(16);
  data["cle"] = encodeSessionKey(key, s.keyText, s.aesIV);
  // Kept apart from aesKey, which this handler leaves unchanged.
  s.nextKey = key;
  s.stage = Stage::Authenticated;

  // Security steps are asked only on a device not yet known for this user; securisation()
  // registers it.
  const bool askSecurity =
      !account.securityActions.empty() && !ctx.state.deviceKnown(account.username, s.deviceUuid);
  std::optional<std::string> token;
  // A login by token gets a new token as well. Without a device identifier there is nothing to
  // bind one to.
  if ((s.wantsToken || s.tokenLogin) && !s.deviceUuid.empty())
    token = ctx.state.issueToken(account.username, s.deviceUuid);
  if (askSecurity) {
    s.securityPending = true;
    data["actionsDoubleAuth"] = typed(26, rangeList(account.securityActions));
    data["modesPossibles"] = typed(26, "[0..2]");
    data["modeSecurisationParDefaut"] = 0;
    Json rules = Json::object();
    // securisation() checks the same limits of 8 and 30 itself; keep the two in step.
    rules["min"] = 8;
    rules["max"] = 30;
    rules["regles"] = typed(26, "[1..3]");
    data["reglesSaisieMDP"] = rules;
    if (token && account.tokenWithSave) {
      // Withholds the token until securisation() succeeds and hands it over. Without this setting
      // the token goes out at once, even with steps pending.
      s.tokenForSave = token;
      token.reset();
    }
  }
  if (token) data["jetonConnexionAppliMobile"] = *token;
  return ctx.reply(std::move(data));
}

// --- Double authentication ----------------------------------------------------------------

Json securisation(CallContext& ctx) {
  SimSession& s = ctx.session;
  const Json& d = ctx.data();
  // Needs an account: Authentification moves to Authenticated only after a solved challenge, which
  // requires one.
  const Account& account = *s.account;
  const int action = d.value("action", -1);
  Json data = Json::object();
  // Only asks whether a device name is already used, so it is answered before the check for
  // pending steps and ends none of them.
  if (action == 2) {
    const std::string name = textMember(d, "libelle");
    if (name.empty() || name.size() > 30) failSignature("Libellé de source invalide");
    data["dejaConnu"] = ctx.state.sourceKnown(account.username, name);
    return ctx.reply(std::move(data));
  }
  if (action != 3) failErreur(1, "Action inconnue");
  if (!s.securityPending) failSignature("Aucune personnalisation n'est demandée");
  const auto& actions = account.securityActions;
  auto asks = [&](int a) { return std::find(actions.begin(), actions.end(), a) != actions.end(); };
  // A PIN that cannot be decrypted becomes empty and is refused like a wrong one, even if the
  // account's own PIN is empty.
  if (asks(3)) {
    std::string pin;
    try {
      pin = aesDecrypt(textMember(d, "codePin"), s.aesKey, s.aesIV);
    } catch (const Error&) {
      pin.clear();
    }
    // A wrong PIN leaves the security steps pending: the user may try again.
    if (pin.empty() || pin != account.pin) failSignature("Le code PIN saisi est incorrect.");
  }
  // The limits count bytes, so an accented letter in UTF-8 counts as two.
  if (d.contains("nouveauMDP")) {
    std::string password;
    try {
      password = aesDecrypt(textMember(d, "nouveauMDP"), s.aesKey, s.aesIV);
    } catch (const Error&) {
      failSignature("Le nouveau mot de passe est illisible.");
    }
    if (password.size() < 8 || password.size() > 30)
      failSignature("Le nouveau mot de passe ne respecte pas les règles.");
  }
  // Stays empty when the client sends no name and neither action 3 nor 5 requires one.
  std::string source;
  if (boolMember(d, "avecIdentification")) {
    source = textMember(d, "strIdentification");
    if (source.empty() || source.size() > 30) failSignature("Libellé de source invalide");
  } else if (asks(3) || asks(5)) {
    failSignature("Le nom de l'appareil est requis.");
  }
  // Runs after all checks, so a refused request leaves the device unknown and the steps pending.
  ctx.state.rememberDevice(account.username, s.deviceUuid, source);
  s.securityPending = false;
  if (s.tokenForSave) {
    data["jetonConnexionAppliMobile"] = *s.tokenForSave;
    s.tokenForSave.reset();
  }
  return ctx.reply(std::move(data));
}

// --- After login --------------------------------------------------------------------------

Json parametresUtilisateur(CallContext& ctx) {
  SimSession& s = ctx.session;
  // Pending security steps keep the session from reaching Ready, the stage the messaging functions
  // are registered with.
  if (s.securityPending) failErreur(1, "Personnalisation de la sécurité requise");
  if (!s.account) failErreur(1, "Authentification requise");
  s.stage = Stage::Ready;
  return ctx.reply(ctx.state.school().userParameters(*s.account));
}

// The members of both keep-alive requests are checked before the handlers run
// (sim/request_members.cpp).
Json presence(CallContext& ctx) {
  // Since 2024.3.9 the keep-alive is "Navigation"; "Presence" belongs to older servers.
  if (ctx.session.version >= pronote::kVersion2024_3_9) failErreur(1, "Fonction inconnue");
  // Returns a bare empty object, whereas navigation() wraps its empty data with ctx.reply().
  return Json::object();
}

Json navigation(CallContext& ctx) { return ctx.reply(Json::object()); }

}  // namespace

// The main handlers form a chain: each moves the session to the stage the next one is registered
// with, from PageServed through Announced, Identified and Authenticated to Ready.
// SecurisationCompteDoubleAuth changes no stage; it clears the pending flag that
// ParametresUtilisateur tests.
void registerLoginFunctions(FunctionRegistry& registry) {
  registry.add("FonctionParametres", Stage::PageServed, fonctionParametres);
  registry.add("Identification", Stage::Announced, identification);
  registry.add("Authentification", Stage::Identified, authentification);
  registry.add("SecurisationCompteDoubleAuth", Stage::Authenticated, securisation);
  registry.add("ParametresUtilisateur", Stage::Authenticated, parametresUtilisateur);
  registry.add("Presence", Stage::Authenticated, presence);
  registry.add("Navigation", Stage::Authenticated, navigation);
}

}  // namespace kavel::sim
