#include "corvane/filter/inspector/authority/CertificateSigner.hpp"

namespace corvane {

std::expected<std::shared_ptr<const SecKeySigner>, CertificateError> SecKeySigner::make(P256PrivateKeyPtr privateKey) {
  if (!privateKey) return std::unexpected(CertificateError::publicKeyUnavailable());
  std::optional<std::vector<std::uint8_t>> publicKey = privateKey->publicKey();
  if (!publicKey) return std::unexpected(CertificateError::publicKeyUnavailable());
  return std::make_shared<const SecKeySigner>(std::move(privateKey), std::move(*publicKey));
}

std::expected<std::vector<std::uint8_t>, CertificateError> SecKeySigner::sign(
    std::span<const std::uint8_t> message) const {
  auto signature = privateKey_->sign(message);
  if (!signature) return std::unexpected(CertificateError::signingFailed(signature.error()));
  return std::move(*signature);
}

}  // namespace corvane
