#pragma once
// What signs the Inspector's certificates: a P-256 key whose private half stays in the keychain.

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <vector>

#include "corvane/filter/inspector/authority/CertificateError.hpp"
#include "corvane/platform/P256PrivateKey.hpp"

namespace corvane {

class CertificateSigner {
 public:
  virtual ~CertificateSigner() = default;
  // The public key: the 65-byte uncompressed P-256 point.
  virtual const std::vector<std::uint8_t>& publicKey() const = 0;
  // ECDSA with SHA-256 over `message`, as a DER ECDSA-Sig-Value; signingFailed on failure.
  virtual std::expected<std::vector<std::uint8_t>, CertificateError> sign(
      std::span<const std::uint8_t> message) const = 0;
};

using CertificateSignerPtr = std::shared_ptr<const CertificateSigner>;

// The signer of one keychain key; its public key is taken once, when it is made.
class SecKeySigner final : public CertificateSigner {
 public:
  // publicKeyUnavailable when the key's public half cannot be exported.
  static std::expected<std::shared_ptr<const SecKeySigner>, CertificateError> make(P256PrivateKeyPtr privateKey);

  const std::vector<std::uint8_t>& publicKey() const override { return publicKey_; }
  std::expected<std::vector<std::uint8_t>, CertificateError> sign(std::span<const std::uint8_t> message) const override;
  const P256PrivateKeyPtr& privateKey() const { return privateKey_; }

  SecKeySigner(P256PrivateKeyPtr privateKey, std::vector<std::uint8_t> publicKey)
      : privateKey_(std::move(privateKey)), publicKey_(std::move(publicKey)) {}

 private:
  P256PrivateKeyPtr privateKey_;
  std::vector<std::uint8_t> publicKey_;
};

}  // namespace corvane
