/*
 * Checks the hashing, AES, DEFLATE, hex, base64, RSA and random helpers against JSON vector files,
 * published digests and hand-made bad input. Helpers that have an inverse are also run there and
 * back, and damaged input must end in Error rather than in partial output. RSA padding is random,
 * so that test decrypts the result with OpenSSL instead of comparing ciphertext.
 */
#include "pronote/crypto.h"

#include <gtest/gtest.h>
#include <openssl/bn.h>

#include "common/error.h"
#include "vectors.h"

using namespace kavel;
using namespace kavel::pronote;

TEST(PronoteCrypto, AesVectors) {
  for (const auto& c : test::loadVectors("aes.json")["cases"]) {
    SCOPED_TRACE(c["name"].get<std::string>());
    const std::string key = hexDecode(c["keyHex"].get<std::string>());
    const std::string iv = hexDecode(c["ivHex"].get<std::string>());
    const std::string plain = hexDecode(c["plainHex"].get<std::string>());
    // The AES key is the MD5 of the key bytes, which is why keys of other lengths, such as "key"
    // below, are accepted.
    EXPECT_EQ(md5(key), hexDecode(c["derivedAesKeyHex"].get<std::string>()));
    EXPECT_EQ(aesEncrypt(plain, key, iv), c["cipherHex"].get<std::string>());
    EXPECT_EQ(aesDecrypt(c["cipherHex"].get<std::string>(), key, iv), plain);
  }
}

TEST(PronoteCrypto, AesDecryptRejectsDamagedInput) {
  const std::string good = aesEncrypt("hello", "key", "");
  EXPECT_THROW(aesDecrypt(good, "other key", ""), Error);          // bad pad
  // "hello" pads to one 16-byte block, or 32 hex digits, so 30 digits decode to 15 bytes.
  EXPECT_THROW(aesDecrypt(good.substr(0, 30), "key", ""), Error);  // not whole blocks
  EXPECT_THROW(aesDecrypt("", "key", ""), Error);
  EXPECT_THROW(aesDecrypt("zz", "key", ""), Error);
}

TEST(PronoteCrypto, DeflateMatchesVectorsAndRoundTrips) {
  for (const auto& c : test::loadVectors("envelope.json")["cases"]) {
    if (c["expected"]["compressedHex"].is_null()) continue;
    SCOPED_TRACE(c["name"].get<std::string>());
    // The text that gets compressed is the hex spelling of the payload, so it is not decoded here.
    const std::string hexText = c["expected"]["payloadUtf8Hex"].get<std::string>();
    const std::string compressed = deflateRaw(hexText);
    EXPECT_EQ(hexEncode(compressed), c["expected"]["compressedHex"].get<std::string>());
    EXPECT_EQ(inflateRaw(compressed), hexText);
  }
  // The low three bits of 0xff announce a final block of the reserved type 3, which no DEFLATE
  // stream may use.
  EXPECT_THROW(inflateRaw("\xff\xff\xff"), Error);
  const std::string big(1 << 20, 'a');
  EXPECT_THROW(inflateRaw(deflateRaw(big), 1000), Error);          // size bound
  EXPECT_THROW(inflateRaw(deflateRaw(big).substr(0, 20)), Error);  // truncated
}

TEST(PronoteCrypto, HexAndBase64) {
  EXPECT_EQ(hexEncode(std::string("\x00\xab\xff", 3)), "00abff");
  EXPECT_EQ(hexEncodeUpper("\xab"), "AB");
  EXPECT_EQ(hexDecode("00ABff"), std::string("\x00\xab\xff", 3));
  EXPECT_THROW(hexDecode("abc"), Error);
  EXPECT_THROW(hexDecode("g0"), Error);
  // Lengths 0 to 6 cover each remainder modulo 3, hence endings with no, two and one padding
  // signs.
  for (std::string s : {"", "f", "fo", "foo", "foob", "fooba", "foobar"}) {
    EXPECT_EQ(base64Decode(base64Encode(s)), s);
  }
  EXPECT_EQ(base64Encode("foobar"), "Zm9vYmFy");
  EXPECT_EQ(base64Encode("fo"), "Zm8=");
  EXPECT_EQ(base64Decode("Zm9v\r\nYmE="), "fooba");
  // In turn: missing padding, data after padding, three padding signs, a foreign character and
  // leading padding.
  for (std::string bad : {"Zm9", "Zm=v", "Z===", "Zm9v!A==", "=AAA"}) {
    EXPECT_THROW(base64Decode(bad), Error) << bad;
  }
}

TEST(PronoteCrypto, Digests) {
  EXPECT_EQ(hexEncode(md5("")), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(hexEncode(sha256("abc")),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(PronoteCrypto, RsaPkcs1EncryptsUnderHexKey) {
  // Verified by decrypting with the private key of the vector file.
  const Json v = test::loadVectors("uuid.json");
  const std::string modulus = v["rsaKey"]["modulusHex"].get<std::string>();
  // Both spellings mean 65537; the first has an odd number of hex digits, which must be accepted
  // too.
  for (const char* exponent : {"10001", "010001"}) {
    std::string e = v["rsaKey"]["exponentHex256"].get<std::string>();
    for (std::string exp : {std::string(exponent), e}) {
      const std::string ct = rsaEncryptPkcs1("0123456789abcdef", modulus, exp);
      ASSERT_EQ(ct.size(), 128u);
      // c^d mod n, then strip the 00 02 ... 00 layout.
      BN_CTX* bctx = BN_CTX_new();
      BIGNUM *c = BN_bin2bn(reinterpret_cast<const unsigned char*>(ct.data()), 128, nullptr),
             *n = nullptr, *d = nullptr, *m = BN_new();
      BN_hex2bn(&n, modulus.c_str());
      BN_hex2bn(&d, v["rsaKey"]["privateExponentHex"].get<std::string>().c_str());
      BN_mod_exp(m, c, d, n, bctx);
      std::string em(128, '\0');
      // The padded export keeps the leading 00 byte, which a plain BN_bn2bin would drop, shifting
      // the offsets below.
      BN_bn2binpad(m, reinterpret_cast<unsigned char*>(em.data()), 128);
      EXPECT_EQ(em.substr(0, 2), std::string("\x00\x02", 2));
      // The last 17 bytes are the 00 separator and the 16-byte message.
      EXPECT_EQ(em.substr(128 - 17), std::string("\0", 1) + "0123456789abcdef");
      BN_free(c), BN_free(n), BN_free(d), BN_free(m), BN_CTX_free(bctx);
    }
  }
  EXPECT_THROW(rsaEncryptPkcs1("x", "", "10001"), Error);
  EXPECT_THROW(rsaEncryptPkcs1("x", "zz", "10001"), Error);
}

TEST(PronoteCrypto, RandomValues) {
  EXPECT_EQ(randomBytes(16).size(), 16u);
  EXPECT_NE(randomBytes(16), randomBytes(16));
  const std::string u = randomUuidV4();
  ASSERT_EQ(u.size(), 36u);
  EXPECT_EQ(u[14], '4');
  // Position 19 holds the variant digit, whose top bits are 10, leaving 8, 9, a or b.
  EXPECT_NE(std::string("89ab").find(u[19]), std::string::npos);
}
