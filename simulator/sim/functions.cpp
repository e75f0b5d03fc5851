/*
 * Gives the function handlers their common tools: reading and wrapping payload data, raising
 * failures as FunctionFailure exceptions, and the text and cipher steps of the login challenge.
 * For a login, challengeKeyText derives the key text under which the answer is checked and the new
 * session key is encrypted.
 */
#include "sim/functions.h"

#include "common/error.h"
#include "pronote/crypto.h"

namespace kavel::sim {

const Json& CallContext::data() const {
  // Static because the function returns a reference, which must outlive the call. A missing or
  // non-object member also ends here, so handlers can read fields without testing first.
  static const Json empty = Json::object();
  auto it = payload.find(names.data);
  return it != payload.end() && it->is_object() ? *it : empty;
}

Json CallContext::reply(Json data) const {
  Json r = Json::object();
  r[names.data] = std::move(data);
  return r;
}

void failErreur(int code, std::string titre) {
  throw FunctionFailure{FunctionFailure::Kind::Erreur, code, std::move(titre), FailKind::None};
}

void failSignature(std::string message) {
  throw FunctionFailure{FunctionFailure::Kind::Signature, 0, std::move(message), FailKind::None};
}

void failPage(FailKind kind) { throw FunctionFailure{FunctionFailure::Kind::Page, 0, {}, kind}; }

std::string lowerText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 'A' && c <= 'Z') {
      out += static_cast<char>(c - 'A' + 'a');
    } else if (c == 0xC3 && i + 1 < text.size()) {
      // U+00C0..U+00DE (except U+00D7) map to U+00E0..U+00FE.
      unsigned char n = static_cast<unsigned char>(text[i + 1]);
      // "É" is C3 89 and becomes C3 A9. The second byte is consumed together with the first, and a
      // lone C3 at the end of the text is copied by the last branch.
      out += static_cast<char>(c);
      out += static_cast<char>(n >= 0x80 && n <= 0x9E && n != 0x97 ? n + 0x20 : n);
      ++i;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string challengeKeyText(std::string_view username, std::string_view alea,
                             std::string_view secret) {
  std::string input(alea);
  input += secret;
  return std::string(username) + pronote::hexEncodeUpper(pronote::sha256(input));
}

std::string evenCharacters(std::string_view utf8) {
  std::string out;
  size_t index = 0;
  for (size_t i = 0; i < utf8.size();) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    // The lead byte gives the length of the character, and an invalid one counts as a single byte.
    // "aébc" yields "ab": é takes position 1 as one character, although it is two bytes long.
    size_t len = c < 0x80           ? 1
                 : (c >> 5) == 0x6  ? 2
                 : (c >> 4) == 0xE  ? 3
                 : (c >> 3) == 0x1E ? 4
                                    : 1;
    if (index % 2 == 0) out.append(utf8.substr(i, len));
    i += len;
    ++index;
  }
  return out;
}

bool checkChallengeAnswer(std::string_view answerHex, std::string_view keyText, std::string_view iv,
                          std::string_view challengePlain) {
  try {
    return pronote::aesDecrypt(answerHex, keyText, iv) == evenCharacters(challengePlain);
  } catch (const Error&) {
    // An answer that cannot be decrypted counts as a wrong answer, not as a failure of the call.
    return false;
  }
}

std::string encodeSessionKey(std::string_view keyBytes, std::string_view keyText,
                             std::string_view iv) {
  std::string list;
  // Unsigned, so that byte 0xFF is written as 255 and not as a negative number; the bytes 1, 10,
  // 255 give "1,10,255".
  for (unsigned char b : keyBytes) {
    if (!list.empty()) list += ',';
    list += std::to_string(b);
  }
  return pronote::aesEncrypt(list, keyText, iv);
}

}  // namespace kavel::sim
