#pragma once
// Cryptographic and encoding primitives of the Pronote protocol. Byte strings are carried in
// std::string (any byte value); hexadecimal output is always lower case unless stated.
// Failures throw kavel::Error with the name "CryptoError" (or "EncodingError" for malformed
// hex / Base64 / DEFLATE input).
#include <cstddef>
#include <string>
#include <string_view>

namespace kavel::pronote {

// --- Encodings ---------------------------------------------------------------------------
std::string hexEncode(std::string_view bytes);       // lower case
std::string hexEncodeUpper(std::string_view bytes);  // upper case
// Accepts upper or lower case digits; throws EncodingError on odd length or a non-hex digit.
std::string hexDecode(std::string_view hex);
std::string base64Encode(std::string_view bytes);  // standard alphabet, '=' padding, one line
// Strict standard Base64 (ignores CR/LF); throws EncodingError on malformed input.
std::string base64Decode(std::string_view text);

// --- Digests -------------------------------------------------------------------------------
std::string md5(std::string_view bytes);     // 16 raw bytes
std::string sha256(std::string_view bytes);  // 32 raw bytes

// --- Pronote cipher --------------------------------------------------------------------------
// AES-128-CBC with PKCS#7 padding. The AES key is MD5(keyText bytes); the CBC IV is MD5(ivBytes)
// when ivBytes is not empty, else 16 zero bytes.
std::string aesEncrypt(std::string_view plain, std::string_view keyText, std::string_view ivBytes);
// Inverse of aesEncrypt: hex text in, plain bytes out. Throws CryptoError on a bad pad or a
// length that is not a whole number of blocks, EncodingError on malformed hex.
std::string aesDecrypt(std::string_view hex, std::string_view keyText, std::string_view ivBytes);

// --- Raw DEFLATE (zlib wbits -15, level 6, memLevel 8, default strategy) ---------------------
std::string deflateRaw(std::string_view bytes);
// Throws EncodingError on a malformed or truncated stream, or when the output would exceed
// maxOutput bytes (protection against decompression bombs in hostile replies).
std::string inflateRaw(std::string_view bytes, std::size_t maxOutput = 256u * 1024u * 1024u);

// --- RSA -------------------------------------------------------------------------------------
// RSA encryption with PKCS#1 v1.5 padding under the public key (modulus, exponent) given as
// hexadecimal texts (leading zeros allowed). Returns the ciphertext (modulus length bytes).
std::string rsaEncryptPkcs1(std::string_view plain, std::string_view modulusHex,
                            std::string_view exponentHex);

// --- Random ----------------------------------------------------------------------------------
std::string randomBytes(std::size_t count);  // from the OS CSPRNG (OpenSSL RAND_bytes)
// Random UUID version 4, lower case, 36 characters.
std::string randomUuidV4();

}  // namespace kavel::pronote
