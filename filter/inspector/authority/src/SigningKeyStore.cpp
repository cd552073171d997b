#include "corvane/filter/inspector/authority/SigningKeyStore.hpp"

namespace corvane {

KeychainKeyStore::KeychainKeyStore(KeychainPtr keychain, std::vector<std::uint8_t> tag, std::string label)
    : keychain_(std::move(keychain)), tag_(std::move(tag)), label_(std::move(label)) {}

std::expected<std::optional<CertificateSignerPtr>, CertificateError> KeychainKeyStore::loadSigner() {
  std::expected<P256PrivateKeyPtr, KeychainStatus> key = keychain_->findKey(tag_);
  if (!key) {
    if (key.error() == keychainStatus::itemNotFound) return std::optional<CertificateSignerPtr>{};
    return std::unexpected(CertificateError::keychain(key.error()));
  }
  if (!*key) return std::unexpected(CertificateError::keychain(0));
  auto signer = SecKeySigner::make(*key);
  if (!signer) return std::unexpected(signer.error());
  return std::optional<CertificateSignerPtr>(*signer);
}

std::expected<CertificateSignerPtr, CertificateError> KeychainKeyStore::createSigner() {
  std::expected<P256PrivateKeyPtr, KeychainStatus> key = keychain_->generateKey(tag_, label_);
  if (!key) return std::unexpected(CertificateError::keyGeneration(key.error()));
  if (!*key) return std::unexpected(CertificateError::keyGeneration(keychainStatus::param));
  auto signer = SecKeySigner::make(*key);
  if (!signer) return std::unexpected(signer.error());
  return CertificateSignerPtr(*signer);
}

std::expected<void, CertificateError> KeychainKeyStore::deleteSigner() {
  std::expected<void, KeychainStatus> done = keychain_->deleteKeys(tag_);
  if (!done && done.error() != keychainStatus::itemNotFound)
    return std::unexpected(CertificateError::keychain(done.error()));
  return {};
}

std::expected<std::optional<CertificateSignerPtr>, CertificateError> MemoryKeyStore::loadSigner() {
  std::lock_guard guard(lock_);
  return signer_;
}

std::expected<CertificateSignerPtr, CertificateError> MemoryKeyStore::createSigner() {
  std::optional<P256PrivateKeyPtr> key = P256PrivateKey::generate();
  if (!key) return std::unexpected(CertificateError::keyGeneration(keychainStatus::param));
  auto signer = SecKeySigner::make(*key);
  if (!signer) return std::unexpected(signer.error());
  std::lock_guard guard(lock_);
  signer_ = CertificateSignerPtr(*signer);
  ++created_;
  return *signer_;
}

std::expected<void, CertificateError> MemoryKeyStore::deleteSigner() {
  std::lock_guard guard(lock_);
  signer_.reset();
  return {};
}

std::size_t MemoryKeyStore::created() const {
  std::lock_guard guard(lock_);
  return created_;
}

}  // namespace corvane
