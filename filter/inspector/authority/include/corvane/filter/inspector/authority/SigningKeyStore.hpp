#pragma once
// Where the Inspector's authority keeps a private key: the keychain for the filter, or the
// process's memory for tests and demo mode.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "corvane/filter/inspector/authority/CertificateSigner.hpp"
#include "corvane/platform/Keychain.hpp"

namespace corvane {

class SigningKeyStore {
 public:
  virtual ~SigningKeyStore() = default;
  // The stored key's signer, or nothing when there is none.
  virtual std::expected<std::optional<CertificateSignerPtr>, CertificateError> loadSigner() = 0;
  // Makes and stores a new key.
  virtual std::expected<CertificateSignerPtr, CertificateError> createSigner() = 0;
  // Removes the stored key; no key is no error.
  virtual std::expected<void, CertificateError> deleteSigner() = 0;
};

using SigningKeyStorePtr = std::shared_ptr<SigningKeyStore>;

// Permanent keychain keys found by application tag.
class KeychainKeyStore final : public SigningKeyStore {
 public:
  KeychainKeyStore(KeychainPtr keychain, std::vector<std::uint8_t> tag, std::string label);

  std::expected<std::optional<CertificateSignerPtr>, CertificateError> loadSigner() override;
  std::expected<CertificateSignerPtr, CertificateError> createSigner() override;
  std::expected<void, CertificateError> deleteSigner() override;

 private:
  KeychainPtr keychain_;
  std::vector<std::uint8_t> tag_;
  std::string label_;
};

// One key in memory, never stored; counts the keys it made.
class MemoryKeyStore final : public SigningKeyStore {
 public:
  std::expected<std::optional<CertificateSignerPtr>, CertificateError> loadSigner() override;
  std::expected<CertificateSignerPtr, CertificateError> createSigner() override;
  std::expected<void, CertificateError> deleteSigner() override;

  std::size_t created() const;

 private:
  mutable std::mutex lock_;
  std::optional<CertificateSignerPtr> signer_;
  std::size_t created_ = 0;
};

}  // namespace corvane
