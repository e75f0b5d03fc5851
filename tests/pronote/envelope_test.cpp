/*
 * Checks the envelope that wraps Pronote calls from both ends: the client seals a request that the
 * server functions open, and the server seals a reply that the client opens. Vector files fix the
 * exact texts, while hand-written cases cover broken replies, ill-formed UTF-8 and error messages.
 * An EnvelopeContext carries the key, IV, version and two skip switches through each step, and
 * both ends must hold the same values for a message to open.
 */
#include "pronote/envelope.h"

#include <gtest/gtest.h>

#include "pronote/crypto.h"
#include "pronote/envelope_server.h"
#include "vectors.h"

using namespace kavel;
using namespace kavel::pronote;

namespace {

// Turns the session object of a vector case into a context. The URL, id, key and IV must be
// present, while accountKind, the skip switches and the version have defaults. A version that
// can't be parsed throws through value().
EnvelopeContext contextOf(const Json& s) {
  EnvelopeContext ctx;
  ctx.url = s["url"].get<std::string>();
  ctx.accountKind = s.value("accountKind", 8);
  ctx.sessionId = s["id"].get<long long>();
  ctx.aesKey = hexDecode(s["aesKeyHex"].get<std::string>());
  ctx.aesIV = hexDecode(s["aesIVHex"].get<std::string>());
  ctx.skipCompression = s.value("skipCompression", false);
  ctx.skipEncryption = s.value("skipEncryption", false);
  ctx.version = parseVersion(s.value("version", "2025.1.3")).value();
  return ctx;
}

}  // namespace

TEST(PronoteEnvelope, VersionParsingAndBands) {
  EXPECT_EQ(parseVersion("2024.3.9"), (Version{2024, 3, 9}));
  // A version is exactly three numbers without signs, so missing, extra, empty and negative parts
  // are refused.
  for (const char* bad : {"", "2024", "2024.3", "2024.3.", "2024.3.9.1", "a.b.c", "2024.-3.9"}) {
    EXPECT_FALSE(parseVersion(bad)) << bad;
  }
  // Member names change at 2024.3.9 and again at 2025.1.3. The checks sit on both sides of each
  // boundary, because an off-by-one there would make a whole version band unreadable.
  EXPECT_EQ(envelopeKeysFor({2024, 3, 8}).data, "donnees");
  EXPECT_EQ(envelopeKeysFor({2024, 3, 8}).signature, "_Signature_");
  EXPECT_EQ(envelopeKeysFor({2024, 3, 9}).data, "data");
  EXPECT_EQ(envelopeKeysFor({2024, 3, 9}).order, "numeroOrdre");
  EXPECT_EQ(envelopeKeysFor({2025, 1, 2}).secured, "donneesSec");
  EXPECT_EQ(envelopeKeysFor({2025, 1, 3}).order, "no");
  EXPECT_EQ(envelopeKeysFor({2025, 1, 3}).name, "id");
  EXPECT_EQ(envelopeKeysFor({2025, 1, 3}).secured, "dataSec");
}

TEST(PronoteEnvelope, OrderVectors) {
  for (const auto& c : test::loadVectors("order.json")["cases"]) {
    SCOPED_TRACE(c["name"].get<std::string>());
    EnvelopeContext ctx;
    ctx.aesKey = hexDecode(c["aesKeyHex"].get<std::string>());
    ctx.aesIV = hexDecode(c["aesIVHex"].get<std::string>());
    const long long order = c["order"].get<long long>();
    EXPECT_EQ(encryptOrder(ctx, order), c["encryptedOrderHex"].get<std::string>());
    // The last argument marks the first order of a session. FakePronote passes it as well, since
    // it opens that request before it has learned the client's IV from the payload.
    EXPECT_EQ(decryptOrder(ctx, c["encryptedOrderHex"].get<std::string>(), order == 1), order);
  }
}

TEST(PronoteEnvelope, RequestVectorsAndServerMirror) {
  const Json file = test::loadVectors("envelope.json");
  for (const auto& c : file["cases"]) {
    SCOPED_TRACE(c["name"].get<std::string>());
    const EnvelopeContext ctx = contextOf(c["session"]);
    const Json& exp = c["expected"];
    std::optional<Json> payload;
    // A null payload means a call without one, which is passed on as a null pointer and must come
    // back from openRequest as an empty optional.
    if (!c["payloadJson"].is_null()) payload = Json::parse(c["payloadJson"].get<std::string>());
    // The vector stores the last order used, so the request takes the next one.
    const long long order = c["session"]["order"].get<long long>() + 1;
    ASSERT_EQ(order, exp["order"].get<long long>());
    const SealedRequest req = sealRequest(ctx, order, c["functionName"].get<std::string>(),
                                          payload ? &*payload : nullptr);
    EXPECT_EQ(req.url, exp["url"].get<std::string>());
    EXPECT_EQ(req.body, exp["bodyJson"].get<std::string>());
    EXPECT_EQ(req.path, req.url.substr(std::string("https://pronote.example.fr").size()));
    // The size is checked first because the loop looks only at headers that are there and would
    // not notice a missing one.
    ASSERT_EQ(req.headers.size(), 2u);
    for (const auto& [name, value] : req.headers)
      EXPECT_EQ(value, file["requestHeaders"][name].get<std::string>());

    // The server opens what the client sealed.
    const OpenedRequest opened = openRequest(ctx, req.body, order == 1);
    EXPECT_EQ(opened.order, order);
    EXPECT_EQ(opened.sessionId, ctx.sessionId);
    EXPECT_EQ(opened.functionName, c["functionName"].get<std::string>());
    EXPECT_EQ(opened.payload, payload);
  }
}

TEST(PronoteEnvelope, ReplyVectors) {
  for (const auto& c : test::loadVectors("reply.json")["cases"]) {
    SCOPED_TRACE(c["name"].get<std::string>());
    const EnvelopeContext ctx = contextOf(c["session"]);
    const Json& exp = c["expected"];
    const std::string text = c["replyText"].get<std::string>();
    if (exp.contains("error")) {
      try {
        openReply(ctx, text);
        // ADD_FAILURE records the problem without throwing, so the catch below doesn't see it.
        ADD_FAILURE() << "no failure";
      } catch (const Error& e) {
        EXPECT_EQ(e.name(), exp["error"]["kind"].get<std::string>());
        EXPECT_EQ(std::string(e.what()), exp["error"]["message"].get<std::string>());
      }
      continue;
    }
    EXPECT_EQ(openReply(ctx, text), exp["object"]);
    // The server seals to the same text (except the one case sent as a JSON text string).
    if (c["name"] != "logged-in-both-skipped-text") {
      // Sealing has no random part, so the server's text can be compared byte for byte.
      const Json object = Json::parse(c["serverJson"].get<std::string>());
      EXPECT_EQ(sealReply(ctx, c["functionName"].get<std::string>(), object), text);
    }
  }
}

TEST(PronoteEnvelope, ReplyFailuresWithoutKnownText) {
  EnvelopeContext ctx;
  ctx.aesIV = std::string(16, '\x01');
  ctx.version = kVersion2025_1_3;
  // Gives the name of the error that openReply throws, or "none" when the text opens.
  auto nameOf = [&](std::string_view text) {
    try {
      openReply(ctx, text);
    } catch (const Error& e) {
      return e.name();
    }
    return std::string("none");
  };
  EXPECT_EQ(nameOf(""), "ProtocolError");
  EXPECT_EQ(nameOf("<html>oops</html>"), "ProtocolError");
  EXPECT_EQ(nameOf("{\"dataSec\":12}"), "ProtocolError");
  // Three digits can't form whole bytes, so this fails at the hex step, before any decryption.
  EXPECT_EQ(nameOf("{\"dataSec\":\"abc\"}"), "EncodingError");
  // This is valid hex for exactly one AES block, so it passes the hex and length checks and fails
  // later.
  EXPECT_EQ(nameOf("{\"dataSec\":\"00112233445566778899aabbccddeeff\"}"), "CryptoError");
  EXPECT_EQ(nameOf("{\"other\":1}"), "ProtocolError");
  EXPECT_EQ(nameOf("{\"Erreur\":{}}"), "ServerSideError");
  EXPECT_EQ(nameOf("[1,2]"), "ProtocolError");
  EXPECT_EQ(nameOf(std::string(100000, '[')), "ProtocolError");  // refused, not a crash
  // Here the brackets balance, so the refusal is due to the nesting depth and not to bad syntax.
  EXPECT_EQ(nameOf("{\"Erreur\":" + std::string(5000, '[') + std::string(5000, ']') + "}"),
            "ProtocolError");
  // A signature error without MessageErreur keeps the default message.
  ctx.skipCompression = ctx.skipEncryption = true;
  // With both steps skipped, the secured member holds a plain JSON object, so the signature can be
  // written out by hand.
  try {
    openReply(ctx, "{\"dataSec\":{\"Signature\":{\"Erreur\":true}}}");
    ADD_FAILURE();
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "An error occurred, server-side");
  }
}

TEST(PronoteEnvelope, JsonTextKeepsOrderAndRawUtf8) {
  Json j = Json::object();
  j["z"] = "é\n\"";
  j["a"] = 1;
  EXPECT_EQ(toJsonText(j), "{\"z\":\"é\\n\\\"\",\"a\":1}");
  EXPECT_EQ(toJsonText(Json(std::string("\xff"))), "\"\xEF\xBF\xBD\"");
}

// A server that writes its accents in Latin-1 inside the payload: ill-formed UTF-8 is replaced
// as the HTTP layer does for every body, in every switch combination, instead of failing.
TEST(PronoteEnvelope, IllFormedUtf8InAPayloadIsReplaced) {
  EnvelopeContext ctx;
  ctx.aesKey = "key";
  ctx.aesIV = std::string(16, '\x07');
  ctx.version = kVersion2025_1_3;
  // The literal is split because a hex escape takes as many hex digits as follow, and the "a" of
  // "ais" would join \xE7.
  const std::string latin1 =
      "{\"data\":{\"L\":\"Fran\xE7"
      "ais \xFF\"}}";
  for (int switches = 0; switches < 3; ++switches) {  // both skipped: the HTTP layer's job
    // Bit 0 skips compression and bit 1 skips encryption: 0 keeps both steps, 1 only encrypts and
    // 2 only compresses.
    ctx.skipCompression = switches & 1;
    ctx.skipEncryption = switches & 2;
    // The payload goes in as raw text, so the Latin-1 bytes reach the envelope unchanged.
    const Json opened = openReply(ctx, sealReplyText(ctx, "F", latin1));
    EXPECT_EQ(opened["data"]["L"],
              "Fran\xEF\xBF\xBD"
              "ais \xEF\xBF\xBD")
        << switches;
  }
}

// Error texts often quote what a server sent: they are always printable (valid UTF-8, no
// control characters), so that no front end, log or terminal can choke on them.
TEST(PronoteEnvelope, ErrorTextsArePrintable) {
  // The bytes C2 9B are well-formed UTF-8 but encode the control character U+009B, so they are
  // replaced like ESC and BEL. Tab, carriage return and line feed stay.
  const Error e("ProtocolError", "bad \xFF byte\x1B[2J, \xC2\x9B and\ttab\r\nline\x07");
  EXPECT_STREQ(e.what(),
               "bad \xEF\xBF\xBD byte\xEF\xBF\xBD[2J, \xEF\xBF\xBD and\ttab\r\nline\xEF\xBF\xBD");
  // dump() throws on ill-formed UTF-8, so this shows that the stored message was repaired and not
  // just its printed form.
  EXPECT_NO_THROW(e.toJson().dump());
  EXPECT_STREQ(Error("X", "déjà").what(), "déjà");
}
