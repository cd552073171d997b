#include "corvane/filter/inspector/authority/InspectorCA.hpp"

#include "corvane/shared/records/HostnameNormalization.hpp"

namespace corvane {
namespace {

constexpr double renewalWindow = 2592000;  // 30 days
constexpr double rootLifetime = 31536000;  // 365 days
constexpr double backdating = 3600;

std::vector<std::uint8_t> bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

// Advances the generation when it goes out of scope, on every way out of a change.
class GenerationBump {
 public:
  explicit GenerationBump(std::atomic<std::uint64_t>& generation) : generation_(generation) {}
  ~GenerationBump() { generation_.fetch_add(1, std::memory_order_acq_rel); }
  GenerationBump(const GenerationBump&) = delete;
  GenerationBump& operator=(const GenerationBump&) = delete;

 private:
  std::atomic<std::uint64_t>& generation_;
};

}  // namespace

std::string AuthorityError::text() const {
  if (const auto* certificate = std::get_if<CertificateError>(&value)) return corvane::text(*certificate);
  return std::get<FileError>(value).message;
}

InspectorCA::InspectorCA(SigningKeyStorePtr authorityKeys, SigningKeyStorePtr leafKeys, AuthorityRecordStorePtr records,
                         std::string machineName, std::size_t cacheCapacity)
    : authorityKeys_(std::move(authorityKeys)),
      leafKeys_(std::move(leafKeys)),
      records_(std::move(records)),
      machineName_(std::move(machineName)),
      cache_(cacheCapacity) {}

std::unique_ptr<InspectorCA> InspectorCA::production(KeychainPtr keychain,
                                                     const std::filesystem::path& containerDirectory,
                                                     std::string machineName) {
  return std::make_unique<InspectorCA>(
      std::make_shared<KeychainKeyStore>(keychain, bytesOf("quillot.corvane.inspector.ca"), "Corvane Inspector CA key"),
      std::make_shared<KeychainKeyStore>(keychain, bytesOf("quillot.corvane.inspector.leaf"),
                                         "Corvane Inspector leaf key"),
      std::make_shared<FileAuthorityRecordStore>(containerDirectory / "inspector-ca.json"), std::move(machineName));
}

CertificateProfile InspectorCA::rootProfile(const std::string& machineName, std::span<const std::uint8_t> publicKey,
                                            Date now, std::vector<std::uint8_t> serialNumber) {
  CertificateProfile profile;
  profile.serialNumber = std::move(serialNumber);
  profile.subject.commonName = "Corvane Inspector CA, " + machineName;
  profile.subject.organization = "Corvane Inspector";
  profile.subject.organizationalUnit = "Local debugging proxy";
  profile.issuer = profile.subject;
  profile.notBefore = now - backdating;
  profile.notAfter = now + rootLifetime;
  profile.isCertificateAuthority = true;
  profile.subjectPublicKey.assign(publicKey.begin(), publicKey.end());
  return profile;
}

CAStatus InspectorCA::status(Date now) const {
  CAStatus status;
  const std::optional<StoredAuthority> record = records_->load();
  if (!record) return status;
  auto loaded = authorityKeys_->loadSigner();
  const bool keyMatches = loaded && *loaded && (**loaded)->publicKey() == record->publicKey;
  status.commonName = record->subject.commonName.value_or("");
  status.notAfter = record->notAfter;
  if (!keyMatches) {
    status.state = CAStatus::State::keyMissing;
    return status;
  }
  status.state = rootState(record->notAfter, now);
  status.certificate = record->certificate;
  return status;
}

CAStatus::State InspectorCA::rootState(Date notAfter, Date now) {
  if (now >= notAfter) return CAStatus::State::expired;
  if (notAfter - now < renewalWindow) return CAStatus::State::renewSoon;
  return CAStatus::State::ready;
}

std::expected<StoredAuthority, AuthorityError> InspectorCA::ensureAuthority(Date now) {
  std::lock_guard guard(lock_);
  if (std::optional<StoredAuthority> record = records_->load()) {
    auto loaded = authorityKeys_->loadSigner();
    if (!loaded) return std::unexpected(AuthorityError{loaded.error()});
    if (*loaded && (**loaded)->publicKey() == record->publicKey && record->notAfter - now >= renewalWindow) {
      return *record;
    }
  }
  const GenerationBump bump(generation_);
  // Renewal always replaces the key with the certificate; an orphaned key goes the same way.
  if (auto deleted = authorityKeys_->deleteSigner(); !deleted) return std::unexpected(AuthorityError{deleted.error()});
  auto signer = authorityKeys_->createSigner();
  if (!signer) return std::unexpected(AuthorityError{signer.error()});

  const CertificateProfile profile = rootProfile(machineName_, (*signer)->publicKey(), now, randomSerialNumber());
  auto certificate = signCertificate(profile, **signer);
  if (!certificate) return std::unexpected(AuthorityError{certificate.error()});

  StoredAuthority record{std::move(*certificate), profile.subject, profile.notAfter, profile.subjectPublicKey};
  if (auto saved = records_->save(record); !saved) return std::unexpected(AuthorityError{saved.error()});
  cache_.removeAll();
  return record;
}

std::expected<CertificateSignerPtr, CertificateError> InspectorCA::leafSigner() {
  std::lock_guard guard(leafKeyLock_);
  auto loaded = leafKeys_->loadSigner();
  if (!loaded) return std::unexpected(loaded.error());
  if (*loaded) return **loaded;
  auto created = leafKeys_->createSigner();
  // Another process may have stored the key between our look and our making: take that one.
  if (!created && created.error() == CertificateError::keyGeneration(keychainStatus::duplicateItem)) {
    auto again = leafKeys_->loadSigner();
    if (again && *again) return **again;
  }
  return created;
}

std::expected<IssuedLeaf, CertificateError> InspectorCA::issueLeaf(std::string_view host, Date now) {
  const std::optional<StoredAuthority> record = records_->load();
  if (!record) return std::unexpected(CertificateError::keyNotFound());
  auto root = authorityKeys_->loadSigner();
  if (!root) return std::unexpected(root.error());
  if (!*root || (**root)->publicKey() != record->publicKey) return std::unexpected(CertificateError::keyNotFound());
  if (!(record->notAfter > now)) return std::unexpected(CertificateError::authorityExpired());

  const std::vector<std::uint8_t> authority = keyIdentifier(record->publicKey);
  const std::string key = canonicalHost(host);
  if (std::optional<IssuedLeaf> cached = cache_.leaf(key, authority, now)) return std::move(*cached);

  auto signer = leafSigner();
  if (!signer) return std::unexpected(signer.error());
  std::optional<CertificateProfile> profile = CertificateProfile::leaf(
      key, (*signer)->publicKey(), record->subject, record->notAfter, record->publicKey, now, randomSerialNumber());
  if (!profile) return std::unexpected(CertificateError::invalidHost());
  auto certificate = signCertificate(*profile, ***root);
  if (!certificate) return std::unexpected(certificate.error());
  IssuedLeaf leaf{key, std::move(*certificate), profile->notAfter};
  cache_.insert(leaf, key, authority);
  return leaf;
}

std::expected<CAStatus, AuthorityError> InspectorCA::perform(std::string_view action, Date now) {
  if (action == "create") {
    if (auto made = ensureAuthority(now); !made) return std::unexpected(made.error());
  } else if (action == "reset") {
    if (auto done = reset(); !done) return std::unexpected(done.error());
  }
  return status(now);
}

std::expected<void, AuthorityError> InspectorCA::reset() {
  std::lock_guard guard(lock_);
  const GenerationBump bump(generation_);
  if (auto deleted = authorityKeys_->deleteSigner(); !deleted) return std::unexpected(AuthorityError{deleted.error()});
  if (auto deleted = leafKeys_->deleteSigner(); !deleted) return std::unexpected(AuthorityError{deleted.error()});
  if (auto removed = records_->remove(); !removed) return std::unexpected(AuthorityError{removed.error()});
  cache_.removeAll();
  return {};
}

}  // namespace corvane
