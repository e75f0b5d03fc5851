/*
 * Wraps an OpenSSL private key for the server's side of the exchange. A key is generated or read
 * from PEM, then its public numbers are written out for the client and what the client encrypted
 * with them is decrypted. Copies of the object share one OpenSSL key.
 */
#include "sim/rsa_key.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include "common/error.h"

namespace kavel::sim {

struct RsaPrivateKey::Impl {
  EVP_PKEY* key = nullptr;
  // Runs when the last copy sharing the key goes; EVP_PKEY_free accepts the null left by a failed
  // load.
  ~Impl() { EVP_PKEY_free(key); }
};

namespace {

[[noreturn]] void cryptoError(const std::string& what) { throw Error("CryptoError", what); }

std::string bnParamHex(EVP_PKEY* key, const char* name) {
  // Starting from null makes OpenSSL allocate the number, so it is owned here and freed below.
  BIGNUM* bn = nullptr;
  if (EVP_PKEY_get_bn_param(key, name, &bn) != 1)
    cryptoError("RSA key has no " + std::string(name));
  char* hex = BN_bn2hex(bn);
  std::string out(hex);
  OPENSSL_free(hex);
  BN_free(bn);
  // BN_bn2hex pads to whole bytes; Pronote writes no leading zero.
  size_t nz = out.find_first_not_of('0');
  // The exponent 65537 arrives as 010001 and leaves as 10001; zero keeps one digit.
  return nz == std::string::npos ? "0" : out.substr(nz);
}

}  // namespace

RsaPrivateKey RsaPrivateKey::generate(int bits) {
  auto impl = std::make_shared<Impl>();
  impl->key = EVP_RSA_gen(static_cast<unsigned>(bits));
  if (!impl->key) cryptoError("RSA key generation failed");
  return RsaPrivateKey(impl);
}

RsaPrivateKey RsaPrivateKey::fromPem(std::string_view pem) {
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  if (!bio) cryptoError("out of memory");
  auto impl = std::make_shared<Impl>();
  impl->key = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  // PEM can also hold other key types, such as EC, hence the second test.
  if (!impl->key || EVP_PKEY_get_base_id(impl->key) != EVP_PKEY_RSA)
    cryptoError("not an RSA private key in PEM form");
  return RsaPrivateKey(impl);
}

std::string RsaPrivateKey::modulusHex() const {
  return bnParamHex(impl_->key, OSSL_PKEY_PARAM_RSA_N);
}
std::string RsaPrivateKey::exponentHex() const {
  return bnParamHex(impl_->key, OSSL_PKEY_PARAM_RSA_E);
}

std::string RsaPrivateKey::decrypt(std::string_view ciphertext) const {
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(impl_->key, nullptr);
  if (!ctx) cryptoError("out of memory");
  std::string out;
  size_t len = 0;
  // The first decrypt call has no output buffer and only asks for an upper bound, 128 bytes for a
  // 1024-bit key.
  bool ok = EVP_PKEY_decrypt_init(ctx) == 1 &&
            EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) == 1 &&
            EVP_PKEY_decrypt(ctx, nullptr, &len,
                             reinterpret_cast<const unsigned char*>(ciphertext.data()),
                             ciphertext.size()) == 1;
  if (ok) {
    out.resize(len);
    ok = EVP_PKEY_decrypt(ctx, reinterpret_cast<unsigned char*>(out.data()), &len,
                          reinterpret_cast<const unsigned char*>(ciphertext.data()),
                          ciphertext.size()) == 1;
    // The second call has set len to the real plaintext length, so the spare bytes are cut.
    out.resize(len);
  }
  EVP_PKEY_CTX_free(ctx);
  if (!ok) cryptoError("RSA decryption failed");
  return out;
}

}  // namespace kavel::sim
