#include "corvane/filter/inspector/authority/AuthorityRecordStore.hpp"

#include "corvane/platform/helpers/AtomicFile.hpp"
#include "corvane/shared/records/Base64.hpp"

namespace corvane {
namespace {

std::optional<StoredAuthority> decoded(const std::string& text) {
  json::Result<StoredAuthority> record = json::fromText<StoredAuthority>(text);
  if (!record) return std::nullopt;
  return std::move(*record);
}

}  // namespace

FileAuthorityRecordStore::FileAuthorityRecordStore(std::filesystem::path file)
    : file_(std::move(file)), log_("quillot.corvane.filter", "inspector") {}

std::optional<StoredAuthority> FileAuthorityRecordStore::load() {
  std::expected<std::string, FileError> text = readFile(file_);
  if (!text) return std::nullopt;
  return decoded(*text);
}

std::expected<void, FileError> FileAuthorityRecordStore::save(const StoredAuthority& record) {
  if (auto made = createDirectories(file_.parent_path()); !made) return std::unexpected(made.error());
  // A record that exists but cannot be read is kept aside rather than lost under the new one.
  std::expected<std::string, FileError> existing = readFile(file_);
  if ((existing && !decoded(*existing)) || (!existing && existing.error().kind != FileError::Kind::missing)) {
    if (auto moved = moveAside(file_, Date::now(), log_); !moved) return std::unexpected(moved.error());
  }
  json::Result<std::string> text = json::toText(record);
  if (!text) return std::unexpected(FileError{FileError::Kind::unwritable, text.error().message});
  return writeFileAtomically(file_, *text, 0600);
}

std::expected<void, FileError> FileAuthorityRecordStore::remove() { return removeFile(file_); }

std::optional<StoredAuthority> MemoryAuthorityRecordStore::load() {
  std::lock_guard guard(lock_);
  return record_;
}

std::expected<void, FileError> MemoryAuthorityRecordStore::save(const StoredAuthority& record) {
  std::lock_guard guard(lock_);
  record_ = record;
  return {};
}

std::expected<void, FileError> MemoryAuthorityRecordStore::remove() {
  std::lock_guard guard(lock_);
  record_.reset();
  return {};
}

}  // namespace corvane

namespace corvane::json {
namespace {

std::vector<std::uint8_t> bytes(const Reader& r, std::string_view key) {
  std::optional<std::vector<std::uint8_t>> decoded = base64Decode(r.string(key));
  if (!decoded) fail("The value of \"" + r.describe(key) + "\" is not Base64 text.");
  return std::move(*decoded);
}

}  // namespace

Value Codec<StoredAuthority>::write(const StoredAuthority& record, DateForm) {
  Value v = Value::object();
  v["certificate"] = base64Encode(record.certificate);
  v["subject"] = to(record.subject);
  v["notAfter"] = date(record.notAfter, DateForm::referenceSeconds);
  v["publicKey"] = base64Encode(record.publicKey);
  return v;
}

StoredAuthority Codec<StoredAuthority>::read(const Reader& r, DateForm) {
  StoredAuthority record;
  record.certificate = bytes(r, "certificate");
  record.subject = Codec<DistinguishedName>::read(r.object("subject"), DateForm::referenceSeconds);
  record.notAfter = r.date("notAfter", DateForm::referenceSeconds);
  record.publicKey = bytes(r, "publicKey");
  return record;
}

}  // namespace corvane::json
