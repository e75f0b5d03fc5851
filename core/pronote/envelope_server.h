#pragma once
// Server side of the Pronote envelope (used by the simulated server): opening a request body
// and sealing a reply. Mirrors envelope.h with the same primitives and member names.
#include <optional>
#include <string>
#include <string_view>

#include "common/json.h"
#include "pronote/envelope.h"

namespace kavel::pronote {

struct OpenedRequest {
  long long sessionId = 0;     // the envelope's session number
  std::string encryptedOrder;  // hex text as sent
  long long order = 0;         // decrypted order number
  std::string functionName;
  std::optional<Json> payload;  // nullopt when the payload was absent (empty text / null)
};

// Decrypts an order number (hex) with the session key and the empty IV when `firstRequest`,
// the session IV otherwise. Throws kavel::Error (CryptoError/EncodingError/ProtocolError).
long long decryptOrder(const EnvelopeContext& ctx, std::string_view encryptedOrderHex,
                       bool firstRequest);

// Opens a request body (JSON text of the envelope). `firstRequest` selects the empty IV that
// the client uses for the order and payload of the first request of a session.
// Throws kavel::Error when the body does not follow the envelope rules of ctx.version.
OpenedRequest openRequest(const EnvelopeContext& ctx, std::string_view body, bool firstRequest);

// Seals a reply object into the reply text: {"session", name member, secured member}.
// Replies are compressed (raw DEFLATE of the UTF-8 JSON, no hex layer) and encrypted with the
// session IV — also the reply to the first request. With only encryption skipped the member
// is the hex text of the DEFLATE bytes; with both switches set it is the object itself.
std::string sealReply(const EnvelopeContext& ctx, std::string_view functionName, const Json& reply);
// Same from the reply's JSON text as bytes, sealed as they are even when they are not valid
// UTF-8 (a faulty server's reply, for tests). With both switches set the bytes stand in the
// reply text itself.
std::string sealReplyText(const EnvelopeContext& ctx, std::string_view functionName,
                          std::string_view replyText);

}  // namespace kavel::pronote
