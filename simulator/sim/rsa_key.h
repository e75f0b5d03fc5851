#pragma once
// The server side of the session announcement: an RSA key pair whose public half is given to
// the client (MR/ER of the start page, or the built-in key of the deployment configuration)
// and whose private half opens the client's IV (PKCS#1 v1.5).
#include <memory>
#include <string>
#include <string_view>

namespace kavel::sim {

class RsaPrivateKey {
 public:
  // A fresh key pair (the simulated school draws its page key at start-up).
  static RsaPrivateKey generate(int bits = 1024);
  // From a PEM private key (PKCS#8 or PKCS#1). Throws Error{"CryptoError"} when unreadable.
  static RsaPrivateKey fromPem(std::string_view pem);

  // Upper-case hexadecimal, no leading zeros, as a Pronote page writes MR and ER.
  std::string modulusHex() const;
  std::string exponentHex() const;
  // PKCS#1 v1.5 decryption; throws Error{"CryptoError"} on a bad ciphertext.
  std::string decrypt(std::string_view ciphertext) const;

 private:
  struct Impl;
  explicit RsaPrivateKey(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}
  std::shared_ptr<Impl> impl_;
};

}  // namespace kavel::sim
