/*
 * Plays the server's part in the envelope exchange: it opens what sealRequest builds and seals
 * what openReply reads. Member names and the two skip switches come from the same context as on
 * the client, so both ends must hold equal keys, IV, version and switches. The caller states
 * whether a request is the first of its session, as that cannot be read from the body before
 * decryption.
 */
#include "pronote/envelope_server.h"

#include <charconv>

#include "common/error.h"
#include "pronote/crypto.h"

namespace kavel::pronote {

long long decryptOrder(const EnvelopeContext& ctx, std::string_view encryptedOrderHex,
                       bool firstRequest) {
  std::string_view iv = firstRequest ? std::string_view() : std::string_view(ctx.aesIV);
  std::string text = aesDecrypt(encryptedOrderHex, ctx.aesKey, iv);
  long long order = 0;
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), order);
  // The whole decrypted text must be one number that fits long long; trailing characters are
  // refused.
  if (text.empty() || ec != std::errc() || p != text.data() + text.size())
    throw Error("ProtocolError", "Order number is not a decimal number");
  return order;
}

OpenedRequest openRequest(const EnvelopeContext& ctx, std::string_view body, bool firstRequest) {
  const EnvelopeKeys keys = envelopeKeysFor(ctx.version);
  Json root = parseJsonText(body);
  if (!root.is_object()) throw Error("ProtocolError", "Request envelope is not an object");
  // Returns a reference into `root`, which must stay alive and unchanged while the four members
  // are in use.
  auto need = [&](const std::string& name) -> const Json& {
    if (!root.contains(name)) throw Error("ProtocolError", "Request envelope without " + name);
    return root[name];
  };
  OpenedRequest out;
  const Json& session = need(keys.session);
  const Json& order = need(keys.order);
  const Json& name = need(keys.name);
  const Json& secured = need(keys.secured);
  if (!session.is_number_integer() || !order.is_string() || !name.is_string())
    throw Error("ProtocolError", "Request envelope members of the wrong type");
  // Session and order numbers are handed back as sent; comparing them with expected values is left
  // to the caller.
  out.sessionId = session.get<long long>();
  out.encryptedOrder = order.get<std::string>();
  out.functionName = name.get<std::string>();
  out.order = decryptOrder(ctx, out.encryptedOrder, firstRequest);

  if (ctx.skipCompression && ctx.skipEncryption) {
    if (!secured.is_null()) out.payload = secured;
    return out;
  }
  if (!secured.is_string())
    throw Error("ProtocolError", "Secured payload member " + keys.secured + " is not a text");
  std::string_view iv = firstRequest ? std::string_view() : std::string_view(ctx.aesIV);
  std::string bytes = secured.get<std::string>();
  if (!ctx.skipEncryption) {
    bytes = aesDecrypt(bytes, ctx.aesKey, iv);
  } else {
    // Reached with compression on, since the case of both switches set has returned above: the hex
    // text holds the DEFLATE bytes.
    bytes = hexDecode(bytes);
  }
  // Requests compress the hex text of the UTF-8 JSON.
  if (!ctx.skipCompression) bytes = hexDecode(inflateRaw(bytes));
  if (!bytes.empty()) out.payload = parseJsonText(bytes);
  return out;
}

std::string sealReplyText(const EnvelopeContext& ctx, std::string_view functionName,
                          std::string_view replyText) {
  const EnvelopeKeys keys = envelopeKeysFor(ctx.version);
  Json root = Json::object();
  root[keys.session] = ctx.sessionId;
  root[keys.name] = std::string(functionName);
  if (ctx.skipCompression && ctx.skipEncryption) {
    // The secured member must be added last, because the replacement below finds it by its
    // distance from the end.
    root[keys.secured] = nullptr;
    std::string text = toJsonText(root);
    // The text ends in "null}", five characters, so size - 5 is the n and four characters are
    // replaced, leaving the brace.
    text.replace(text.size() - 5, 4, replyText);  // the null before the closing brace
    return text;
  }
  std::string bytes(replyText);
  if (!ctx.skipCompression) bytes = deflateRaw(bytes);
  root[keys.secured] =
      ctx.skipEncryption ? hexEncode(bytes) : aesEncrypt(bytes, ctx.aesKey, ctx.aesIV);
  return toJsonText(root);
}

std::string sealReply(const EnvelopeContext& ctx, std::string_view functionName,
                      const Json& reply) {
  // toJsonText has already replaced ill-formed UTF-8 here; call sealReplyText directly to send
  // such bytes untouched.
  return sealReplyText(ctx, functionName, toJsonText(reply));
}

}  // namespace kavel::pronote
