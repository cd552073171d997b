#pragma once
// Fixed keys and a replaying signer for the certificate tests: ECDSA signatures are randomised, so
// a byte-exact certificate is checked by replaying the one genuine signature made for its content.

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <fstream>
#include <sstream>
#include <string>

#include "corvane/filter/inspector/authority/CertificateSigner.hpp"

namespace corvane::testing {

inline std::string readDataFile(const std::string& name) {
  std::ifstream in(std::string(CORVANE_TEST_DATA_DIR) + "/" + name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A fixed P-256 key of the test data, as the keychain would hand it out.
inline P256PrivateKeyPtr fixedKey(const std::string& name) {
  const std::string pem = readDataFile(name);
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  EVP_PKEY* key = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  std::optional<P256PrivateKeyPtr> adopted = P256PrivateKey::fromNative(key);
  if (!adopted) {
    ADD_FAILURE() << "the test key " << name << " cannot be read";
    return *P256PrivateKey::generate();
  }
  return *adopted;
}

inline std::shared_ptr<const SecKeySigner> fixedSigner(const std::string& name) {
  return *SecKeySigner::make(fixedKey(name));
}

// Signs only `expectedMessage`, with `signature`; anything else fails to sign.
class ReplayingSigner final : public CertificateSigner {
 public:
  ReplayingSigner(std::vector<std::uint8_t> publicKey, std::vector<std::uint8_t> expectedMessage,
                  std::vector<std::uint8_t> signature)
      : publicKey_(std::move(publicKey)), expected_(std::move(expectedMessage)), signature_(std::move(signature)) {}
  const std::vector<std::uint8_t>& publicKey() const override { return publicKey_; }
  std::expected<std::vector<std::uint8_t>, CertificateError> sign(
      std::span<const std::uint8_t> message) const override {
    if (!std::equal(message.begin(), message.end(), expected_.begin(), expected_.end())) {
      return std::unexpected(CertificateError::signingFailed("not the content the signature was made for"));
    }
    return signature_;
  }

 private:
  std::vector<std::uint8_t> publicKey_, expected_, signature_;
};

}  // namespace corvane::testing
