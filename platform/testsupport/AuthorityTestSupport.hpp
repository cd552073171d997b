#pragma once
// Stores for an Inspector certificate authority that fail where a test says so: the key stores and
// the record store, else keeping their one item in memory.

#include <cerrno>
#include <optional>

#include "corvane/filter/inspector/authority/AuthorityRecordStore.hpp"
#include "corvane/filter/inspector/authority/SigningKeyStore.hpp"

namespace corvane::testing {

// A key store that fails where a test says so, else keeps one key in memory.
class ScriptedKeyStore final : public SigningKeyStore {
 public:
  std::expected<std::optional<CertificateSignerPtr>, CertificateError> loadSigner() override {
    if (loadFailure) return std::unexpected(*loadFailure);
    return memory.loadSigner();
  }
  std::expected<CertificateSignerPtr, CertificateError> createSigner() override {
    if (createFailure) return std::unexpected(*createFailure);
    return memory.createSigner();
  }
  std::expected<void, CertificateError> deleteSigner() override {
    if (deleteFailure) return std::unexpected(*deleteFailure);
    return memory.deleteSigner();
  }
  MemoryKeyStore memory;
  std::optional<CertificateError> loadFailure, createFailure, deleteFailure;
};

class FailingRecordStore final : public AuthorityRecordStore {
 public:
  std::optional<StoredAuthority> load() override { return memory.load(); }
  std::expected<void, FileError> save(const StoredAuthority& record) override {
    if (failSaves) return std::unexpected(FileError{FileError::Kind::unwritable, "The record could not be written."});
    return memory.save(record);
  }
  std::expected<void, FileError> remove() override {
    if (failRemoves) {
      return std::unexpected(FileError{FileError::Kind::unwritable, "The record could not be removed.", EBUSY});
    }
    return memory.remove();
  }
  MemoryAuthorityRecordStore memory;
  bool failSaves = false;
  bool failRemoves = false;
};

}  // namespace corvane::testing
