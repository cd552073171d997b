#pragma once
// The Inspector root's public record ("inspector-ca.json"): its certificate, subject, end of
// validity and public key. Its private key lives apart, in the keychain.

#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "corvane/filter/inspector/authority/CertificateProfile.hpp"
#include "corvane/platform/Date.hpp"
#include "corvane/platform/FileError.hpp"
#include "corvane/platform/Json.hpp"
#include "corvane/platform/Log.hpp"

namespace corvane {

struct StoredAuthority {
  std::vector<std::uint8_t> certificate;  // DER
  DistinguishedName subject;
  // The exact end of the root's validity, fraction of a second included.
  Date notAfter;
  std::vector<std::uint8_t> publicKey;  // the 65-byte point

  bool operator==(const StoredAuthority&) const = default;
};

class AuthorityRecordStore {
 public:
  virtual ~AuthorityRecordStore() = default;
  // The record, or nothing when there is none or it cannot be read.
  virtual std::optional<StoredAuthority> load() = 0;
  virtual std::expected<void, FileError> save(const StoredAuthority& record) = 0;
  // A missing record counts as removed; one left in place is an error, so a reset never claims a
  // root gone whose record stays behind.
  virtual std::expected<void, FileError> remove() = 0;
};

using AuthorityRecordStorePtr = std::shared_ptr<AuthorityRecordStore>;

// One JSON file, written in one atomic step (mode 0600). A file that exists but cannot be read
// counts as no record, and is moved aside under a dated name, never overwritten, by the next save.
class FileAuthorityRecordStore final : public AuthorityRecordStore {
 public:
  explicit FileAuthorityRecordStore(std::filesystem::path file);

  std::optional<StoredAuthority> load() override;
  std::expected<void, FileError> save(const StoredAuthority& record) override;
  std::expected<void, FileError> remove() override;

  const std::filesystem::path& file() const { return file_; }

 private:
  std::filesystem::path file_;
  Logger log_;
};

class MemoryAuthorityRecordStore final : public AuthorityRecordStore {
 public:
  std::optional<StoredAuthority> load() override;
  std::expected<void, FileError> save(const StoredAuthority& record) override;
  std::expected<void, FileError> remove() override;

 private:
  std::mutex lock_;
  std::optional<StoredAuthority> record_;
};

}  // namespace corvane

// {"certificate": Base64, "subject": DistinguishedName, "notAfter": seconds since 2001 with
// fraction, "publicKey": Base64}; all four required.
template <>
struct corvane::json::Codec<corvane::StoredAuthority> {
  static Value write(const StoredAuthority& record, DateForm form);
  static StoredAuthority read(const Reader& reader, DateForm form);
};
