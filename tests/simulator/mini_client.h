#pragma once
// A bare-bones Pronote client for driving the simulated school in tests, written straight
// from the protocol rules with the envelope and crypto primitives (no login logic of the real
// client), so that server tests do not depend on the client under development.
#include <httplib.h>

#include <optional>
#include <regex>
#include <string>

#include "common/json.h"
#include "pronote/crypto.h"
#include "pronote/envelope.h"
#include "sim/server.h"

namespace kavel::simtest {

using pronote::aesDecrypt;
using pronote::aesEncrypt;

// Reads the `Start` argument of a start page the way a client does: blanks and line feeds
// removed, text between "Start(" and ")}catch", member names quoted, single quotes doubled.
inline Json parseStartObject(const std::string& html) {
  std::string compact;
  for (char c : html)
    if (c != ' ' && c != '\n' && c != '\r' && c != '\t') compact += c;
  auto from = compact.find("Start(");
  auto to = compact.find(")}catch");
  if (from == std::string::npos || to == std::string::npos || to < from)
    throw std::runtime_error("no Start call");
  std::string text = compact.substr(from + 6, to - from - 6);
  text = std::regex_replace(text, std::regex(R"(['"]?([A-Za-z0-9_]+)['"]?:)"), "\"$1\": ");
  for (auto& c : text)
    if (c == '\'') c = '"';
  return Json::parse(text);
}

inline std::optional<pronote::Version> pageVersion(const std::string& html) {
  std::smatch m;
  if (!std::regex_search(html, m, std::regex(R"(>PRONOTE (\d+)\.(\d+)\.(\d+))")))
    return std::nullopt;
  return pronote::Version{std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[3])};
}

// The test RSA key that the deployment configuration uses as the built-in key (uuid.json).
inline constexpr const char* kBuiltInModulus =
    "dda0cca2a24f213b73c03830865b7afb5ba55d87c1cd994c14e9b72f4c0673d4c0c9e5bcd83a7cfeb8be41339a3c"
    "e639c4748dffb7ff09f5aba2e00af50a3b9e308c0e15b386fb38219b2427ba048d4563c2508d5df2180914dc9b18"
    "9fbe5f3058f50130047b6f8571f298cea25fe8a41a26d5d945a3ff5fb73a10bc3e6b6a5b";

struct LoginOutcome {
  Json identification;  // data member
  Json authentication;  // data member
  bool solved = false;  // the challenge could be answered
};

class MiniClient {
 public:
  explicit MiniClient(int port) : http_("127.0.0.1", port), port_(port) {
    http_.set_read_timeout(10, 0);
  }

  httplib::Client& http() { return http_; }

  // GET <prefix>/pronote/<page>?query; fills the envelope context from the Start object.
  void openPage(const std::string& prefix = "", const std::string& query = "",
                const std::string& page = "professeur.html") {
    auto res =
        http_.Get((prefix + "/pronote/" + page + (query.empty() ? "" : "?" + query)).c_str());
    if (!res) throw std::runtime_error("no answer to the start page");
    html = res->body;
    auto v = pageVersion(html);
    if (!v) throw std::runtime_error("no version in the start page");
    start = parseStartObject(html);
    ctx = {};
    ctx.url = "http://127.0.0.1:" + std::to_string(port_) + prefix + "/pronote";
    ctx.accountKind = start.at("a").get<int>();
    ctx.sessionId = std::stoll(start.at("h").get<std::string>());
    ctx.version = *v;
    if (*v >= pronote::kVersion2025_1_3) {
      ctx.skipEncryption = !(start.contains("CrA") && start["CrA"] == true);
      ctx.skipCompression = !(start.contains("CoA") && start["CoA"] == true);
    } else {
      ctx.skipEncryption = start.value("sCrA", false);
      ctx.skipCompression = start.value("sCoA", false);
    }
    ctx.aesIV = pronote::randomBytes(16);
    order = 0;
  }

  // Raw text of the reply to one call (the counter moves by 2 as in a real client).
  std::string callRaw(const std::string& function, const Json& payload) {
    ++order;
    pronote::EnvelopeContext sendCtx = ctx;
    auto sealed = pronote::sealRequest(sendCtx, order, function, &payload);
    auto res = http_.Post(sealed.path.c_str(), sealed.body, "application/json");
    ++order;
    if (!res) throw std::runtime_error("no answer to " + function);
    return res->body;
  }

  Json call(const std::string& function, const Json& payload) {
    return pronote::openReply(ctx, callRaw(function, payload));
  }

  std::string dataName() const { return pronote::envelopeKeysFor(ctx.version).data; }
  std::string signatureName() const { return pronote::envelopeKeysFor(ctx.version).signature; }
  Json payload(Json data, std::optional<Json> signature = std::nullopt) const {
    Json p = Json::object();
    p[dataName()] = std::move(data);
    if (signature) p[signatureName()] = *signature;
    return p;
  }

  std::string uuid(bool builtInHttpLines = true) const {
    if (start.contains("MR") || start.contains("ER"))
      return pronote::base64Encode(pronote::rsaEncryptPkcs1(
          ctx.aesIV, start.at("MR").get<std::string>(), start.at("ER").get<std::string>()));
    if (!start.value("http", false)) return pronote::base64Encode(ctx.aesIV);
    std::string flat =
        pronote::base64Encode(pronote::rsaEncryptPkcs1(ctx.aesIV, kBuiltInModulus, "10001"));
    if (!builtInHttpLines) return flat;
    std::string out;
    for (size_t i = 0; i < flat.size(); i += 64) {
      if (i) out += "\r\n";
      out += flat.substr(i, 64);
    }
    return out;
  }

  // "FonctionParametres": returns the opened data member; follows the version it announces.
  Json announce(const Json& navigator = nullptr) {
    Json args = Json::object();
    args["identifiantNav"] = navigator;
    args["Uuid"] = uuid();
    Json p = Json::object();
    p["data"] = args;
    p["donnees"] = args;
    Json reply = call("FonctionParametres", p);
    Json data = reply.contains("data") ? reply["data"] : reply.value("donnees", Json::object());
    if (data.contains("General") && data["General"].contains("versionPN"))
      ctx.version = *pronote::parseVersion(data["General"]["versionPN"].get<std::string>());
    else
      ctx.version = {0, 0, 0};
    return data;
  }

  static std::string lower(std::string s) {
    for (auto& c : s)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
  }

  // Identification + Authentification with a password (or token / ENT key as `secret`).
  // Applies the case rules and the new key; the caller checks Acces.
  LoginOutcome authenticate(const std::string& username, const std::string& secret,
                            Json extraIdentification = Json::object(), bool ent = false) {
    Json id = Json::object();
    id["genreConnexion"] = 0;
    id["genreEspace"] = ctx.accountKind;
    id["identifiant"] = username;
    id["pourENT"] = ent;
    id["enConnexionAuto"] = false;
    id["demandeConnexionAuto"] = false;
    id["loginTokenSAV"] = "";
    for (auto& [k, v] : extraIdentification.items()) id[k] = v;
    LoginOutcome out;
    out.identification = call("Identification", payload(id))[dataName()];
    const Json& ident = out.identification;
    std::string user = ent ? "" : username;
    std::string pass = secret;
    if (!ent && ident.value("modeCompLog", 0) == 1) user = lower(user);
    if (ident.value("modeCompMdp", 0) == 1) pass = lower(pass);
    std::string keyText =
        user + pronote::hexEncodeUpper(pronote::sha256(ident.value("alea", "") + pass));
    std::string answer;
    try {
      std::string plain = aesDecrypt(ident.at("challenge").get<std::string>(), keyText, ctx.aesIV);
      std::string even;
      for (size_t i = 0; i < plain.size(); i += 2) even += plain[i];  // ASCII challenges
      answer = aesEncrypt(even, keyText, ctx.aesIV);
      out.solved = true;
    } catch (const std::exception&) {
      answer = aesEncrypt("?", keyText, ctx.aesIV);
    }
    Json auth = Json::object();
    auth["connexion"] = 0;
    auth["challenge"] = answer;
    auth["espace"] = ctx.accountKind;
    out.authentication = call("Authentification", payload(auth))[dataName()];
    if (out.authentication.contains("cle")) {
      std::string list =
          aesDecrypt(out.authentication["cle"].get<std::string>(), keyText, ctx.aesIV);
      std::string key;
      size_t pos = 0;
      while (pos <= list.size()) {
        size_t comma = list.find(',', pos);
        if (comma == std::string::npos) comma = list.size();
        key += static_cast<char>(std::stoi(list.substr(pos, comma - pos)));
        pos = comma + 1;
      }
      ctx.aesKey = key;
    }
    return out;
  }

  Json userParameters() { return call("ParametresUtilisateur", Json::object())[dataName()]; }

  std::string html;
  Json start;
  pronote::EnvelopeContext ctx;
  long long order = 0;

 private:
  httplib::Client http_;
  int port_;
};

// A server on an ephemeral port for one test.
inline sim::ServerOptions testOptions() {
  sim::ServerOptions o;
  o.port = 0;
  o.demoPassword = "pronotevs";
  o.builtInModulusHex = kBuiltInModulus;
  return o;
}

}  // namespace kavel::simtest
