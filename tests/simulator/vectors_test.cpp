// Known-answer tests for what the simulated server computes itself: opening the client's
// requests and checking order numbers, sealing replies, the challenge (key text, challenge,
// answer check), the new session key and the IV announcement (Uuid).
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "pronote/crypto.h"
#include "pronote/envelope_server.h"
#include "sim/functions.h"
#include "sim/rsa_key.h"
#include "sim/server.h"

namespace kavel::sim {
namespace {

using pronote::hexDecode;
using pronote::hexEncode;

// Reads a whole vector file as JSON. A missing file throws instead of giving an empty value,
// because a loop over no cases would let a test pass without checking anything.
Json loadVectors(const std::string& file) {
  std::ifstream in(std::string(KAVEL_VECTORS_DIR) + "/" + file);
  if (!in) throw std::runtime_error("missing vector file " + file);
  std::stringstream ss;
  ss << in.rdbuf();
  return Json::parse(ss.str());
}

// Builds the session state a vector describes. Key and IV are written as hex in the file but held
// as raw bytes in the context. Members are read with at(), so an incomplete vector throws, and the
// version text must be one that parseVersion accepts.
pronote::EnvelopeContext contextOf(const Json& s) {
  pronote::EnvelopeContext ctx;
  ctx.url = s.at("url").get<std::string>();
  ctx.accountKind = s.at("accountKind").get<int>();
  ctx.sessionId = s.at("id").get<long long>();
  ctx.aesKey = hexDecode(s.at("aesKeyHex").get<std::string>());
  ctx.aesIV = hexDecode(s.at("aesIVHex").get<std::string>());
  ctx.skipCompression = s.at("skipCompression").get<bool>();
  ctx.skipEncryption = s.at("skipEncryption").get<bool>();
  ctx.version = *pronote::parseVersion(s.at("version").get<std::string>());
  return ctx;
}

// Only the key and IV are filled in, since these cases concern the order number alone and not a
// whole request.
TEST(SimVectors, OrderNumbersDecryptToTheExpectedOrder) {
  const Json file = loadVectors("order.json");
  for (const auto& c : file["cases"]) {
    SCOPED_TRACE(c["name"].get<std::string>());
    pronote::EnvelopeContext ctx;
    ctx.aesKey = hexDecode(c["aesKeyHex"].get<std::string>());
    ctx.aesIV = hexDecode(c["aesIVHex"].get<std::string>());
    EXPECT_EQ(pronote::decryptOrder(ctx, c["encryptedOrderHex"].get<std::string>(),
                                    c["firstRequest"].get<bool>()),
              c["order"].get<long long>());
  }
}

// Opens finished request bodies from the server's side and compares every part with what the
// client put in: order, function, session and payload.
TEST(SimVectors, RequestsOpenToTheirPayload) {
  const Json file = loadVectors("envelope.json");
  for (const auto& c : file["cases"]) {
    SCOPED_TRACE(c["name"].get<std::string>());
    const auto ctx = contextOf(c["session"]);
    const Json& e = c["expected"];
    auto opened =
        pronote::openRequest(ctx, e["bodyJson"].get<std::string>(), e["firstRequest"].get<bool>());
    EXPECT_EQ(opened.order, e["order"].get<long long>());
    EXPECT_EQ(opened.functionName, c["functionName"].get<std::string>());
    EXPECT_EQ(opened.sessionId, ctx.sessionId);
    // A null payload in the vector means that the request carried none. That must come out as an
    // empty optional and not as an empty object.
    if (c["payloadJson"].is_null()) {
      EXPECT_FALSE(opened.payload.has_value());
    } else {
      // The assertion has to precede the dereference on the next line, as it leaves the test when
      // the optional is empty.
      ASSERT_TRUE(opened.payload.has_value());
      EXPECT_EQ(*opened.payload, Json::parse(c["payloadJson"].get<std::string>()));
    }
    // The URL carries the same encrypted order as the body.
    const std::string url = e["url"].get<std::string>();
    // Whatever follows the last slash is the order, so a URL ending in "/a/b/c" would yield "c".
    EXPECT_EQ(url.substr(url.rfind('/') + 1), opened.encryptedOrder);
  }
}

// Only the version is changed after the context is built. Key, IV and session still fit the body,
// so the error can come only from reading it under the other version's rules.
TEST(SimVectors, RequestsUnderAnotherBandAreRefused) {
  // The middle band's body read with the newest names lacks "no"/"id"/"dataSec".
  const Json file = loadVectors("envelope.json");
  for (const auto& c : file["cases"]) {
    if (c["name"] != "first-request-2024.3.9") continue;
    auto ctx = contextOf(c["session"]);
    ctx.version = {2025, 1, 3};
    EXPECT_THROW(pronote::openRequest(ctx, c["expected"]["bodyJson"].get<std::string>(), true),
                 Error);
  }
}

// Seals the server's plain JSON and compares the result as text, not as parsed JSON, so member
// order and spacing count as well.
TEST(SimVectors, RepliesSealToTheExpectedText) {
  int sealed = 0;
  const Json file = loadVectors("reply.json");
  for (const auto& c : file["cases"]) {
    // A case without serverJson has nothing to seal, and one that expects an error has no proper
    // reply to reproduce.
    if (!c.contains("serverJson") || c["expected"].contains("error")) continue;
    if (c["name"] == "logged-in-both-skipped-text") continue;  // a member given as text
    SCOPED_TRACE(c["name"].get<std::string>());
    const auto ctx = contextOf(c["session"]);
    Json reply = Json::parse(c["serverJson"].get<std::string>());
    std::string text = pronote::sealReply(ctx, c["functionName"].get<std::string>(), reply);
    EXPECT_EQ(text, c["replyText"].get<std::string>());
    ++sealed;
  }
  // The filters above skip cases silently. At least six must have been sealed, or a change in the
  // vector file could leave this test checking next to nothing.
  EXPECT_GT(sealed, 5);
}

// The sealing call is the same as for ordinary replies and gets no hint that this is an error, so
// any difference in form has to follow from the reply's content.
TEST(SimVectors, SignatureErrorRepliesSealToTheExpectedText) {
  const Json file = loadVectors("reply.json");
  for (const auto& c : file["cases"]) {
    if (c["name"] != "signature-error-encrypted") continue;
    const auto ctx = contextOf(c["session"]);
    Json reply = Json::parse(c["serverJson"].get<std::string>());
    EXPECT_EQ(pronote::sealReply(ctx, c["functionName"].get<std::string>(), reply),
              c["replyText"].get<std::string>());
  }
}

// Follows the challenge in the order of a login: normalise name and secret, derive the key text,
// encrypt the challenge, then check the answer. Each intermediate value is compared, so a failure
// shows which step went wrong.
TEST(SimVectors, ChallengeKeyTextChallengeAndAnswer) {
  int checked = 0;
  const Json file = loadVectors("auth.json");
  for (const auto& c : file["cases"]) {
    if (c["type"] != "challenge") continue;
    SCOPED_TRACE(c["name"].get<std::string>());
    const Json& in = c["inputs"];
    const Json& ex = c["expected"];
    // In the "ent" flow the user name is empty in the key text, and the vector's username is not
    // read.
    const bool ent = in["flow"] == "ent";
    std::string user = ent ? "" : in["username"].get<std::string>();
    std::string secret = in["secret"].get<std::string>();
    // The two modes are independent: with modeCompLog 1 and modeCompMdp 0 the name is lowered and
    // the secret keeps its case. This must happen before the key text is derived, because both
    // values go into it.
    if (!ent && in["modeCompLog"] == 1) user = lowerText(user);
    if (in["modeCompMdp"] == 1) secret = lowerText(secret);
    EXPECT_EQ(user, ex["usernameInKey"].get<std::string>());
    EXPECT_EQ(secret, ex["secretUsed"].get<std::string>());
    // A null alea counts as empty text.
    const std::string alea = in["alea"].is_null() ? "" : in["alea"].get<std::string>();
    const std::string keyText = challengeKeyText(user, alea, secret);
    EXPECT_EQ(keyText, ex["keyText"].get<std::string>());

    const std::string iv = hexDecode(in["aesIVHex"].get<std::string>());
    const std::string plain = ex["challengePlain"].get<std::string>();
    // The key text serves as the encryption key, and the result is compared as hex.
    EXPECT_EQ(pronote::aesEncrypt(plain, keyText, iv), ex["challengeHex"].get<std::string>());
    EXPECT_EQ(evenCharacters(plain), ex["evenText"].get<std::string>());
    // The check is handed the full challenge text and not evenText, so the caller does not have to
    // drop characters first.
    EXPECT_TRUE(checkChallengeAnswer(ex["answerHex"].get<std::string>(), keyText, iv, plain));
    // The challenge's own encryption is not an answer (unless nothing was dropped).
    if (evenCharacters(plain) != plain) {
      EXPECT_FALSE(checkChallengeAnswer(ex["challengeHex"].get<std::string>(), keyText, iv, plain));
    }
    ++checked;
  }
  // The count is exact, so adding or removing a challenge vector means changing it here too.
  EXPECT_EQ(checked, 12);
}

// Name and secret are lowered without looking at any mode. The vectors' expected key text must
// come out even though the secret is the wrong one.
TEST(SimVectors, WrongSecretGivesAnotherKeyText) {
  const Json file = loadVectors("auth.json");
  for (const auto& c : file["cases"]) {
    if (c["type"] != "challengeFailure") continue;
    const Json& in = c["inputs"];
    std::string keyText =
        challengeKeyText(lowerText(in["username"].get<std::string>()),
                         in["alea"].get<std::string>(), lowerText(in["secret"].get<std::string>()));
    EXPECT_EQ(keyText, c["expected"]["keyText"].get<std::string>());
  }
}

// The new key goes in as raw bytes and is encoded under the key text of the finished challenge
// with the case's IV. The result must equal the hex the client would receive.
TEST(SimVectors, SessionKeyIsAnnouncedAsTheExpectedCle) {
  int checked = 0;
  const Json file = loadVectors("auth.json");
  for (const auto& c : file["cases"]) {
    if (c["type"] != "cle") continue;
    SCOPED_TRACE(c["name"].get<std::string>());
    const Json& in = c["inputs"];
    EXPECT_EQ(encodeSessionKey(hexDecode(c["expected"]["newAesKeyHex"].get<std::string>()),
                               in["keyText"].get<std::string>(),
                               hexDecode(in["aesIVHex"].get<std::string>())),
              in["cleHex"].get<std::string>());
    ++checked;
  }
  EXPECT_EQ(checked, 3);
}

// The server is built but not started, since its keys are already there after construction. The
// lambda only exists to fill in the options within the constructor call.
TEST(SimVectors, BuiltInKeyOpensTheUuidOfEveryRsaCase) {
  const Json v = loadVectors("uuid.json");
  // The simulator's compiled-in built-in key is the test key of the vectors.
  SimServer server([] {
    ServerOptions o;
    o.demoPassword = "x";
    return o;
  }());
  ASSERT_TRUE(server.keys().builtInKey.has_value());
  const RsaPrivateKey& key = *server.keys().builtInKey;
  std::string modulus = v["rsaKey"]["modulusHex"].get<std::string>();
  // modulusHex() is expected in upper case, so the vector's text is raised to match. The cast to
  // unsigned char is needed because toupper is undefined for negative char values.
  for (auto& ch : modulus) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  EXPECT_EQ(key.modulusHex(), modulus);
  // Hex 10001 is 65537.
  EXPECT_EQ(key.exponentHex(), "10001");
  for (const auto& c : v["cases"]) {
    SCOPED_TRACE(c["name"].get<std::string>());
    if (c.contains("expectedUuid")) {  // built-in key, http false: the plain IV
      EXPECT_EQ(hexEncode(pronote::base64Decode(c["expectedUuid"].get<std::string>())),
                c["ivHex"].get<std::string>());
      continue;
    }
    // PKCS#1 encryption pads with random bytes, so the same IV gives a different text every time.
    // The test therefore decrypts a stored example instead of encrypting and comparing.
    EXPECT_EQ(hexEncode(key.decrypt(pronote::base64Decode(c["exampleUuid"].get<std::string>()))),
              c["ivHex"].get<std::string>());
  }
}

// Uses the hex forms of modulus and exponent for encryption, the way a client would get them from
// the page, and the private key for the way back.
TEST(SimVectors, GeneratedPageKeyRoundTrips) {
  RsaPrivateKey key = RsaPrivateKey::generate(1024);
  const std::string iv = pronote::randomBytes(16);
  EXPECT_EQ(key.decrypt(pronote::rsaEncryptPkcs1(iv, key.modulusHex(), key.exponentHex())), iv);
  // A 1024-bit modulus is 128 bytes long, so this block has the right length and must be refused
  // for its content.
  EXPECT_THROW(key.decrypt(std::string(128, 'x')), Error);
}

}  // namespace
}  // namespace kavel::sim
