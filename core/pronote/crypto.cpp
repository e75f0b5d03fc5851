/*
 * Wraps OpenSSL and zlib to provide the encodings, digests, AES, raw DEFLATE, RSA and random
 * values used by the protocol. Encrypted text passes through deriveKeys, which hashes the key and
 * IV material to the sizes AES-128 needs, then through aesCbc, and travels as hexadecimal. The
 * functions share no state of their own, so they can be called in any order. Library failures are
 * thrown as CryptoError and malformed encoded input as EncodingError, with native resources
 * released before the error leaves.
 */
#include "pronote/crypto.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <zlib.h>

#include <array>
#include <memory>

#include "common/error.h"

namespace kavel::pronote {
namespace {

// Marked noreturn because callers rely on the throw to stop: the code after a failed check uses
// the result without testing it again.
[[noreturn]] void cryptoFail(const std::string& what) { throw Error("CryptoError", what); }
[[noreturn]] void encodingFail(const std::string& what) { throw Error("EncodingError", what); }

// Returns 0 to 15, or -1 for a character that is not a digit; hexDecode tests for the negative
// value before combining two digits.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string hexWith(std::string_view bytes, const char* digits) {
  std::string out;
  out.resize(bytes.size() * 2);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Without the unsigned cast, a byte such as 0xE9 could be negative and b >> 4 would index
    // outside the digit table. Here it gives 14 and 9, hence "e9".
    auto b = static_cast<unsigned char>(bytes[i]);
    out[2 * i] = digits[b >> 4];
    out[2 * i + 1] = digits[b & 0x0f];
  }
  return out;
}

// Lets the context be freed on each way out of aesCbc, including when cryptoFail throws.
struct CipherCtxFree {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;

// MD5-derived AES-128 key and CBC IV of the Pronote cipher.
struct DerivedKeys {
  // Both fields hold 16 raw bytes, not hexadecimal text. aesCbc passes bare pointers, so a shorter
  // string would be read past its end.
  std::string key;
  std::string iv;
};
DerivedKeys deriveKeys(std::string_view keyText, std::string_view ivBytes) {
  return {md5(keyText), ivBytes.empty() ? std::string(16, '\0') : md5(ivBytes)};
}

// One routine serves both directions, chosen by the encrypt flag. OpenSSL's default PKCS#7 padding
// stays on, so it is added on encryption and checked on decryption.
std::string aesCbc(bool encrypt, std::string_view input, const DerivedKeys& k) {
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  if (!ctx) cryptoFail("cipher context allocation failed");
  auto* key = reinterpret_cast<const unsigned char*>(k.key.data());
  auto* iv = reinterpret_cast<const unsigned char*>(k.iv.data());
  if (EVP_CipherInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr, key, iv, encrypt ? 1 : 0) != 1)
    cryptoFail("cipher initialisation failed");
  std::string out;
  // Padding adds 1 to 16 bytes, so one extra block is enough room. A 20-byte text becomes 32
  // bytes: Update writes 16 and Final writes the padded 16 after them.
  out.resize(input.size() + 16);
  int len1 = 0;
  int len2 = 0;
  auto* o = reinterpret_cast<unsigned char*>(out.data());
  if (EVP_CipherUpdate(ctx.get(), o, &len1, reinterpret_cast<const unsigned char*>(input.data()),
                       static_cast<int>(input.size())) != 1)
    cryptoFail("cipher update failed");
  // Must write at o + len1, after the output of Update. On decryption this is the step that
  // detects wrong padding, which often means a wrong key.
  if (EVP_CipherFinal_ex(ctx.get(), o + len1, &len2) != 1)
    cryptoFail(encrypt ? "encryption failed" : "decryption failed (bad padding)");
  out.resize(static_cast<std::size_t>(len1 + len2));
  return out;
}

}  // namespace

std::string hexEncode(std::string_view bytes) { return hexWith(bytes, "0123456789abcdef"); }
std::string hexEncodeUpper(std::string_view bytes) { return hexWith(bytes, "0123456789ABCDEF"); }

// Two digits make one byte: "4f" gives (4 << 4) | 15, or 0x4F. Empty text gives an empty result.
std::string hexDecode(std::string_view hex) {
  if (hex.size() % 2 != 0) encodingFail("hexadecimal text of odd length");
  std::string out;
  out.resize(hex.size() / 2);
  for (std::size_t i = 0; i < out.size(); ++i) {
    int hi = hexValue(hex[2 * i]);
    int lo = hexValue(hex[2 * i + 1]);
    if (hi < 0 || lo < 0) encodingFail("invalid hexadecimal digit");
    out[i] = static_cast<char>((hi << 4) | lo);
  }
  return out;
}

std::string base64Encode(std::string_view bytes) {
  std::string out;
  // EVP_EncodeBlock also writes a terminating NUL, hence the extra byte. For 16 input bytes the
  // room is 4 * 6 + 1 = 25, and the returned length, 24, leaves the NUL out when the string is
  // resized.
  out.resize(4 * ((bytes.size() + 2) / 3) + 1);
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(bytes.data()),
                          static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

std::string base64Decode(std::string_view text) {
  static constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string clean;
  clean.reserve(text.size());
  for (char c : text)
    if (c != '\r' && c != '\n') clean.push_back(c);
  // Line breaks are removed before this test, so wrapped text is measured by its real characters.
  // Spaces are not removed and fail as invalid characters.
  if (clean.size() % 4 != 0) encodingFail("Base64 text of invalid length");
  std::string out;
  out.reserve(clean.size() / 4 * 3);
  for (std::size_t i = 0; i < clean.size(); i += 4) {
    std::array<int, 4> v{};
    int pad = 0;
    for (int j = 0; j < 4; ++j) {
      char c = clean[i + j];
      if (c == '=') {
        // Padding only at the end of the last quantum, at most two characters.
        if (i + 4 != clean.size() || j < 2) encodingFail("misplaced Base64 padding");
        ++pad;
        v[j] = 0;
        continue;
      }
      // Refuses a normal character after '=', as in "AB=C".
      if (pad > 0) encodingFail("misplaced Base64 padding");
      auto pos = kAlphabet.find(c);
      if (pos == std::string_view::npos) encodingFail("invalid Base64 character");
      v[j] = static_cast<int>(pos);
    }
    // Packs four 6-bit values into 24 bits. "TWE=" gives 19, 22, 4 and 0, packed as 0x4D6100; with
    // one padding character only the first two bytes, "Ma", are kept.
    unsigned triple = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
    out.push_back(static_cast<char>((triple >> 16) & 0xff));
    if (pad < 2) out.push_back(static_cast<char>((triple >> 8) & 0xff));
    if (pad < 1) out.push_back(static_cast<char>(triple & 0xff));
  }
  return out;
}

std::string md5(std::string_view bytes) {
  // The buffer must already have the digest's full size, because EVP_Digest writes through the raw
  // pointer without knowing its capacity.
  std::string out(16, '\0');
  unsigned int len = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), reinterpret_cast<unsigned char*>(out.data()), &len,
                 EVP_md5(), nullptr) != 1)
    cryptoFail("MD5 failed");
  return out;
}

std::string sha256(std::string_view bytes) {
  std::string out(32, '\0');
  unsigned int len = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), reinterpret_cast<unsigned char*>(out.data()), &len,
                 EVP_sha256(), nullptr) != 1)
    cryptoFail("SHA-256 failed");
  return out;
}

std::string aesEncrypt(std::string_view plain, std::string_view keyText, std::string_view ivBytes) {
  return hexEncode(aesCbc(true, plain, deriveKeys(keyText, ivBytes)));
}

std::string aesDecrypt(std::string_view hex, std::string_view keyText, std::string_view ivBytes) {
  std::string cipher = hexDecode(hex);
  // Padding makes even an empty plain text fill one block, so a valid ciphertext has at least 16
  // bytes.
  if (cipher.empty() || cipher.size() % 16 != 0)
    cryptoFail("ciphertext is not a whole number of blocks");
  return aesCbc(false, cipher, deriveKeys(keyText, ivBytes));
}

std::string deflateRaw(std::string_view bytes) {
  z_stream zs{};
  if (deflateInit2(&zs, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    cryptoFail("deflate initialisation failed");
  std::string out;
  // deflateBound gives the worst-case size, which lets a single Z_FINISH call complete. Any result
  // other than Z_STREAM_END is therefore a failure.
  out.resize(deflateBound(&zs, static_cast<uLong>(bytes.size())));
  // The cast only satisfies zlib's non-const pointer type; the input is not modified.
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  zs.avail_in = static_cast<uInt>(bytes.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  int rc = deflate(&zs, Z_FINISH);
  // Called before the result is tested so that the state is freed on failure too. It leaves
  // total_out readable for the resize below.
  deflateEnd(&zs);
  if (rc != Z_STREAM_END) cryptoFail("deflate failed");
  out.resize(zs.total_out);
  return out;
}

// Decompresses in 16 KiB pieces and stops at the end of the stream, so memory grows with the
// actual output and not with a size claimed in advance.
std::string inflateRaw(std::string_view bytes, std::size_t maxOutput) {
  z_stream zs{};
  if (inflateInit2(&zs, -15) != Z_OK) cryptoFail("inflate initialisation failed");
  std::string out;
  std::array<char, 16384> chunk{};
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  zs.avail_in = static_cast<uInt>(bytes.size());
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    zs.next_out = reinterpret_cast<Bytef*>(chunk.data());
    zs.avail_out = static_cast<uInt>(chunk.size());
    rc = inflate(&zs, Z_NO_FLUSH);
    // Z_BUF_ERROR means no progress was possible: the chunk is empty at each call, so the input
    // has run out before the stream ended.
    if (rc != Z_OK && rc != Z_STREAM_END) {
      inflateEnd(&zs);
      encodingFail(rc == Z_BUF_ERROR ? "truncated DEFLATE stream" : "malformed DEFLATE stream");
    }
    out.append(chunk.data(), chunk.size() - zs.avail_out);
    // Tested after each piece, so the string exceeds the limit by at most one chunk before the
    // error. Output of exactly maxOutput bytes is accepted.
    if (out.size() > maxOutput) {
      inflateEnd(&zs);
      encodingFail("inflated data too large");
    }
  }
  inflateEnd(&zs);
  return out;
}

// Builds a public key from the two numbers through OpenSSL's parameter interface, then encrypts.
// PKCS#1 v1.5 padding takes at least 11 bytes, so a 128-byte modulus accepts up to 117 bytes of
// input. The padding is random, so equal inputs give different ciphertexts.
std::string rsaEncryptPkcs1(std::string_view plain, std::string_view modulusHex,
                            std::string_view exponentHex) {
  auto toBn = [](std::string_view hex) {
    std::string h(hex);
    BIGNUM* bn = nullptr;
    // BN_hex2bn stops at the first non-hexadecimal character and returns how many it read. For
    // "12G4" it returns 2 instead of 4, so the comparison refuses the text.
    if (h.empty() || BN_hex2bn(&bn, h.c_str()) != static_cast<int>(h.size())) {
      BN_free(bn);
      cryptoFail("invalid RSA key number");
    }
    return std::unique_ptr<BIGNUM, decltype(&BN_free)>(bn, &BN_free);
  };
  // Both numbers must stay alive until OSSL_PARAM_BLD_to_param has run, since the builder only
  // keeps pointers to them.
  auto n = toBn(modulusHex);
  auto e = toBn(exponentHex);

  std::unique_ptr<OSSL_PARAM_BLD, decltype(&OSSL_PARAM_BLD_free)> bld(OSSL_PARAM_BLD_new(),
                                                                      &OSSL_PARAM_BLD_free);
  if (!bld || OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_N, n.get()) != 1 ||
      OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_E, e.get()) != 1)
    cryptoFail("RSA parameter building failed");
  std::unique_ptr<OSSL_PARAM, decltype(&OSSL_PARAM_free)> params(OSSL_PARAM_BLD_to_param(bld.get()),
                                                                 &OSSL_PARAM_free);
  std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> fromCtx(
      EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr), &EVP_PKEY_CTX_free);
  EVP_PKEY* rawKey = nullptr;
  // The null checks come first in the condition, so neither the parameters nor the context is used
  // if its creation failed.
  if (!params || !fromCtx || EVP_PKEY_fromdata_init(fromCtx.get()) != 1 ||
      EVP_PKEY_fromdata(fromCtx.get(), &rawKey, EVP_PKEY_PUBLIC_KEY, params.get()) != 1)
    cryptoFail("RSA public key could not be built");
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(rawKey, &EVP_PKEY_free);

  std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(
      EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr), &EVP_PKEY_CTX_free);
  if (!ctx || EVP_PKEY_encrypt_init(ctx.get()) != 1 ||
      EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1)
    cryptoFail("RSA encryption setup failed");
  std::size_t outLen = 0;
  auto* in = reinterpret_cast<const unsigned char*>(plain.data());
  // With a null output pointer this call only reports the largest output size; the second call
  // encrypts and sets the actual length, to which the string is then cut.
  if (EVP_PKEY_encrypt(ctx.get(), nullptr, &outLen, in, plain.size()) != 1)
    cryptoFail("RSA encryption failed");
  std::string out(outLen, '\0');
  if (EVP_PKEY_encrypt(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &outLen, in,
                       plain.size()) != 1)
    cryptoFail("RSA encryption failed");
  out.resize(outLen);
  return out;
}

std::string randomBytes(std::size_t count) {
  std::string out(count, '\0');
  // A count of 0 skips the generator and returns an empty string.
  if (count > 0 &&
      RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(count)) != 1)
    cryptoFail("random source failed");
  return out;
}

std::string randomUuidV4() {
  std::string b = randomBytes(16);
  // Bytes 6 and 8 carry the version and variant bits; the others stay random. For example 0xAB in
  // byte 6 becomes 0x4B, and 0xFF in byte 8 becomes 0xBF.
  b[6] = static_cast<char>((static_cast<unsigned char>(b[6]) & 0x0f) | 0x40);
  b[8] = static_cast<char>((static_cast<unsigned char>(b[8]) & 0x3f) | 0x80);
  std::string h = hexEncode(b);
  // Cuts the 32 digits into groups of 8, 4, 4, 4 and 12. Byte 6 starts at digit 12, so the third
  // group begins with the version digit 4.
  return h.substr(0, 8) + "-" + h.substr(8, 4) + "-" + h.substr(12, 4) + "-" + h.substr(16, 4) +
         "-" + h.substr(20);
}

}  // namespace kavel::pronote
