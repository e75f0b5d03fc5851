/*
 * Seals function calls into request envelopes and opens the replies, using the session values
 * passed in and keeping no state of its own. A request payload goes through JSON text, hex,
 * DEFLATE and AES, with the context's two switches leaving steps out. A reply is undone in the
 * opposite order, without the hex layer inside the compression. The caller owns the order counter
 * and must pass the value already advanced, since order 1 selects a different IV. Failures while
 * opening are finally matched against the raw reply text.
 */
#include "pronote/envelope.h"

#include <charconv>

#include "common/diagnostics.h"
#include "common/utf8_text.h"
#include "pronote/crypto.h"
#include "pronote/errors.h"

namespace kavel::pronote {

std::string Version::toString() const {
  return std::to_string(year) + "." + std::to_string(minor) + "." + std::to_string(patch);
}

std::optional<Version> parseVersion(std::string_view text) {
  int parts[3] = {0, 0, 0};
  std::size_t pos = 0;
  // Digits are located by hand first, so from_chars never sees a sign. It can still fail on
  // overflow, which gives nullopt like an empty part does.
  for (int i = 0; i < 3; ++i) {
    std::size_t end = pos;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    if (end == pos) return std::nullopt;
    auto [p, ec] = std::from_chars(text.data() + pos, text.data() + end, parts[i]);
    if (ec != std::errc() || p != text.data() + end) return std::nullopt;
    pos = end;
    if (i < 2) {
      if (pos >= text.size() || text[pos] != '.') return std::nullopt;
      ++pos;
    }
  }
  // Rejects leftovers: "2025.1.3.4" fills the three parts but stops at the last dot.
  if (pos != text.size()) return std::nullopt;
  return Version{parts[0], parts[1], parts[2]};
}

EnvelopeKeys envelopeKeysFor(const Version& version) {
  // Newest first, as the first match wins. Version 2025.1.2 falls to the second row: it has the
  // newer "data" and "Signature" but still "numeroOrdre" and "nom".
  if (version >= kVersion2025_1_3) return {"data", "Signature", "session", "no", "id", "dataSec"};
  if (version >= kVersion2024_3_9)
    return {"data", "Signature", "session", "numeroOrdre", "nom", "donneesSec"};
  return {"donnees", "_Signature_", "session", "numeroOrdre", "nom", "donneesSec"};
}

std::string toJsonText(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

namespace {
// Deeply nested values would exhaust the stack when copied or written back (both recurse), so
// replies nested deeper than any real Pronote reply are refused before parsing.
constexpr int kMaxJsonDepth = 512;

// Scans without parsing, in constant memory. Brackets inside strings do not count, and mismatched
// ones are left for the parser to report. Depth 512 passes and 513 fails.
bool nestingWithinLimit(std::string_view text) {
  int depth = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') {
        // Skips the escaped character, so \" does not end the string.
        ++i;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxJsonDepth) return false;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return true;
}
}  // namespace

Json parseJsonText(std::string_view text) {
  if (!nestingWithinLimit(text))
    throw Error("ProtocolError", "Unreadable reply from Pronote (nested too deeply)");
  try {
    return Json::parse(text.begin(), text.end());
  } catch (const Json::exception& e) {
    throw Error("ProtocolError", std::string("Unreadable reply from Pronote (") + e.what() + ")");
  }
}

std::string encryptOrder(const EnvelopeContext& ctx, long long order) {
  // decryptOrder applies the same choice through its `firstRequest` flag; both sides must agree or
  // the number cannot be read.
  std::string_view iv = order == 1 ? std::string_view() : std::string_view(ctx.aesIV);
  return aesEncrypt(std::to_string(order), ctx.aesKey, iv);
}

SealedRequest sealRequest(const EnvelopeContext& ctx, long long order,
                          std::string_view functionName, const Json* payload) {
  const EnvelopeKeys keys = envelopeKeysFor(ctx.version);
  // One IV serves both the order number and the payload of this request.
  std::string_view iv = order == 1 ? std::string_view() : std::string_view(ctx.aesIV);
  const std::string encryptedOrder = aesEncrypt(std::to_string(order), ctx.aesKey, iv);

  SealedRequest req;
  req.path = ctx.url;
  // Path part of the base URL (after scheme://host) for diagnostics.
  if (auto scheme = req.path.find("://"); scheme != std::string::npos) {
    auto slash = req.path.find('/', scheme + 3);
    req.path = slash == std::string::npos ? std::string() : req.path.substr(slash);
  }
  std::string suffix = "/appelfonction/" + std::to_string(ctx.accountKind) + "/" +
                       std::to_string(ctx.sessionId) + "/" + encryptedOrder;
  req.url = ctx.url + suffix;
  req.path += suffix;

  Json secured;
  if (ctx.skipCompression && ctx.skipEncryption) {
    secured = payload ? *payload : Json(nullptr);
  } else {
    std::string bytes = payload ? toJsonText(*payload) : std::string();
    // The JSON is hex-encoded before compression, and openRequest undoes both layers. Replies have
    // no such hex layer.
    if (!ctx.skipCompression) bytes = deflateRaw(hexEncode(bytes));
    if (!ctx.skipEncryption) {
      secured = aesEncrypt(bytes, ctx.aesKey, iv);
    } else {
      // Raw DEFLATE bytes are not valid UTF-8 in general, and toJsonText would replace them, so
      // they travel as hex.
      secured = hexEncode(bytes);  // only compression applied
    }
  }
  // Must run before `secured` is moved into the body below.
  req.securedPayload = toJsonText(secured);

  Json body = Json::object();
  body[keys.session] = ctx.sessionId;
  body[keys.order] = encryptedOrder;
  body[keys.name] = std::string(functionName);
  body[keys.secured] = std::move(secured);
  req.body = toJsonText(body);
  req.headers = {{"Content-Type", "application/json"},
                 {"User-Agent", std::string(kPronoteMobileUserAgent)}};
  return req;
}

std::optional<Error> classifyReplyText(std::string_view text) {
  // The fragments are plain ASCII, so a match does not depend on how the page encodes accented
  // letters. When several occur, the first test wins.
  auto has = [&](std::string_view needle) { return text.find(needle) != std::string_view::npos; };
  if (has("La page a expir")) return errors::sessionExpired();
  if (has("Votre adresse IP ")) return errors::suspendedIP();
  if (has("La page dem") || has("Impossible d'a")) return errors::pageUnavailable();
  if (has("Vous avez d")) return errors::rateLimited();
  if (has("s refus")) return errors::accessDenied();
  return std::nullopt;
}

namespace {

Json openReplyUnclassified(const EnvelopeContext& ctx, std::string_view replyText) {
  const EnvelopeKeys keys = envelopeKeysFor(ctx.version);
  Json root = parseJsonText(replyText);
  // Tested before the secured member, because an error reply is reported by its title even when
  // that member is absent.
  if (root.is_object() && root.contains("Erreur")) {
    const Json& err = root["Erreur"];
    diag("[RequestFN] Erreur " + toJsonText(err));
    std::string title;
    if (err.is_object() && err.contains("Titre") && err["Titre"].is_string())
      title = err["Titre"].get<std::string>();
    throw errors::serverSide(title.empty() ? "Server Error" : title);
  }
  if (!root.is_object() || !root.contains(keys.secured))
    throw Error("ProtocolError", "Pronote reply without its " + keys.secured + " member");
  const Json& member = root[keys.secured];

  Json opened;
  // With both switches set, a textual member goes to the other branch, where neither decoding step
  // runs and the string itself is parsed as JSON.
  if (ctx.skipCompression && ctx.skipEncryption && !member.is_string()) {
    opened = member;
  } else {
    if (!member.is_string())
      throw Error("ProtocolError", "Pronote reply member " + keys.secured + " is not a text");
    std::string bytes = member.get<std::string>();
    if (!ctx.skipEncryption) {
      bytes = aesDecrypt(bytes, ctx.aesKey, ctx.aesIV);
    } else if (!ctx.skipCompression) {
      bytes = hexDecode(bytes);  // only compression applied: hex text of the DEFLATE bytes
    }
    if (!ctx.skipCompression) bytes = inflateRaw(bytes);
    // Decrypted bytes are not checked by anybody before us: ill-formed UTF-8 is replaced, as
    // the HTTP layer does for every text body, rather than failing the whole reply.
    opened = parseJsonText(replaceInvalidUtf8(bytes));
  }

  if (opened.is_object() && opened.contains(keys.signature)) {
    const Json& sig = opened[keys.signature];
    // The presence of "Erreur" is enough to fail, whatever its value; the message text is
    // optional.
    if (sig.is_object() && sig.contains("Erreur")) {
      if (sig.contains("MessageErreur") && sig["MessageErreur"].is_string())
        throw errors::serverSide(sig["MessageErreur"].get<std::string>());
      throw errors::serverSide();
    }
  }
  return opened;
}

}  // namespace

Json openReply(const EnvelopeContext& ctx, std::string_view replyText) {
  try {
    return openReplyUnclassified(ctx, replyText);
  } catch (const std::exception& e) {
    // Runs after a failure only, so a readable reply that happens to contain one of the phrases is
    // not rejected. An HTML expiry page fails JSON parsing first and then becomes
    // SessionExpiredError here.
    if (auto classified = classifyReplyText(replyText)) throw *classified;
    // A bare throw keeps the original Error with its name; other exceptions, such as those of the
    // JSON library, are wrapped below.
    if (dynamic_cast<const Error*>(&e)) throw;
    throw Error("ProtocolError", std::string("Unreadable reply from Pronote (") + e.what() + ")");
  }
}

}  // namespace kavel::pronote
