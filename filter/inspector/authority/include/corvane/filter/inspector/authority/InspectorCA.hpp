#pragma once
// The Inspector's certificate authority: one self-signed root whose private key stays in the
// keychain, its state for the clients, its creation, renewal and removal, and per-host leaves that
// all share one leaf key, for the relay's TLS termination.

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <variant>

#include "corvane/filter/inspector/authority/AuthorityRecordStore.hpp"
#include "corvane/filter/inspector/authority/CertificateError.hpp"
#include "corvane/filter/inspector/authority/LeafCertificateCache.hpp"
#include "corvane/filter/inspector/authority/SigningKeyStore.hpp"
#include "corvane/platform/FileError.hpp"
#include "corvane/platform/Keychain.hpp"
#include "corvane/shared/inspector/CAStatus.hpp"

namespace corvane {

// A failure of creating the root: the certificate work's, or the record file's.
struct AuthorityError {
  std::variant<CertificateError, FileError> value;

  // CertificateError's text, or the file error's sentence.
  std::string text() const;
  bool operator==(const AuthorityError&) const = default;
};

class InspectorCA {
 public:
  InspectorCA(SigningKeyStorePtr authorityKeys, SigningKeyStorePtr leafKeys, AuthorityRecordStorePtr records,
              std::string machineName, std::size_t cacheCapacity = 512);

  // The filter's own: keychain keys tagged "quillot.corvane.inspector.ca" and
  // "quillot.corvane.inspector.leaf", the record "inspector-ca.json" in `containerDirectory`.
  static std::unique_ptr<InspectorCA> production(KeychainPtr keychain, const std::filesystem::path& containerDirectory,
                                                 std::string machineName);

  // The root's certificate content: named after the machine, valid from an hour before `now` for
  // 365 days, signed by its own key.
  static CertificateProfile rootProfile(const std::string& machineName, std::span<const std::uint8_t> publicKey,
                                        Date now, std::vector<std::uint8_t> serialNumber);

  // The root's state at `now`; reads the record and the keychain afresh every time.
  CAStatus status(Date now) const;
  // The state of a root whose key is in place and which ends at `notAfter`, at `now`.
  static CAStatus::State rootState(Date notAfter, Date now);
  // Advances whenever ensureAuthority or reset may have changed the root, the keys or the record
  // (also when they failed part way), so what was read before is known to be out of date.
  std::uint64_t generation() const { return generation_.load(std::memory_order_acquire); }
  // The root in force after making sure a usable one exists: a missing, keyless, expired or
  // nearly expired root (under 30 days left) is replaced by a new key and certificate.
  std::expected<StoredAuthority, AuthorityError> ensureAuthority(Date now);
  // A leaf for `host`, from the cache while it is good for another day.
  std::expected<IssuedLeaf, CertificateError> issueLeaf(std::string_view host, Date now);
  // Removes the root key, the leaf key and the record, and empties the cache; stops at the first
  // key or file that cannot be removed.
  std::expected<void, AuthorityError> reset();

  // A client's action: "create" (ensureAuthority), "reset", or any other word (nothing), then the
  // status at `now`. A failed create or reset is that failure, never the status it left behind, so
  // no client takes the old root for the outcome of its request.
  std::expected<CAStatus, AuthorityError> perform(std::string_view action, Date now);

  const std::string& machineName() const { return machineName_; }
  LeafCertificateCache& cache() { return cache_; }

 private:
  std::expected<CertificateSignerPtr, CertificateError> leafSigner();

  SigningKeyStorePtr authorityKeys_;
  SigningKeyStorePtr leafKeys_;
  AuthorityRecordStorePtr records_;
  std::string machineName_;
  LeafCertificateCache cache_;
  // Serialises creation, renewal and reset.
  std::mutex lock_;
  std::atomic<std::uint64_t> generation_{0};
  // Serialises the first making of the leaf key, so two first issuances cannot make two keys.
  std::mutex leafKeyLock_;
};

}  // namespace corvane
