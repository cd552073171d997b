#include "corvane/app/inspector/composer/ComposerSecretStore.hpp"

#include "corvane/platform/helpers/AtomicFile.hpp"
#include "corvane/platform/helpers/Sha256.hpp"
#include "corvane/platform/helpers/Utf8.hpp"

namespace corvane {

std::string_view secretPlaceWords(ComposerSecretPlace place) {
  switch (place) {
    case ComposerSecretPlace::keyring: return "your keyring";
    case ComposerSecretPlace::files: return "your private secret files";
    case ComposerSecretPlace::memory: return "memory";
  }
  return "memory";
}

KeyringSecretStore::KeyringSecretStore() : items_("quillot.corvane.composer", "account", "Corvane Composer secret") {}

std::optional<std::string> KeyringSecretStore::secret(std::string_view ref) const {
  auto found = items_.read(ref);
  if (!found) return std::nullopt;
  return std::move(*found);
}

std::expected<void, std::string> KeyringSecretStore::setSecret(const std::optional<std::string>& secret,
                                                               std::string_view ref) {
  if (!secret || secret->empty()) return items_.remove(ref);
  return items_.write(ref, *secret);
}

FileSecretStore::FileSecretStore(std::filesystem::path folder) : folder_(std::move(folder)) {}

std::filesystem::path FileSecretStore::fileOf(std::string_view ref) const {
  return folder_ / sha256Hex(Sha256::of(ref));
}

std::optional<std::string> FileSecretStore::secret(std::string_view ref) const {
  auto bytes = readFile(fileOf(ref));
  if (!bytes || !isWellFormedUtf8(*bytes)) return std::nullopt;
  return std::move(*bytes);
}

std::expected<void, std::string> FileSecretStore::setSecret(const std::optional<std::string>& secret,
                                                            std::string_view ref) {
  if (!secret || secret->empty()) {
    if (auto removed = removeFile(fileOf(ref)); !removed) return std::unexpected(removed.error().message);
    return {};
  }
  if (auto made = createDirectories(folder_, 0700); !made) return std::unexpected(made.error().message);
  if (auto written = writeFileAtomically(fileOf(ref), *secret, 0600); !written) {
    return std::unexpected(written.error().message);
  }
  return {};
}

std::optional<std::string> MemorySecretStore::secret(std::string_view ref) const {
  std::lock_guard lock(mutex_);
  const auto found = values_.find(ref);
  if (found == values_.end()) return std::nullopt;
  return found->second;
}

std::expected<void, std::string> MemorySecretStore::setSecret(const std::optional<std::string>& secret,
                                                              std::string_view ref) {
  std::lock_guard lock(mutex_);
  if (refusal_) return std::unexpected(*refusal_);
  if (secret) {
    values_.insert_or_assign(std::string(ref), *secret);
  } else if (const auto found = values_.find(ref); found != values_.end()) {
    values_.erase(found);
  }
  return {};
}

void MemorySecretStore::refuseWrites(std::optional<std::string> reason) {
  std::lock_guard lock(mutex_);
  refusal_ = std::move(reason);
}

ComposerSecretStorePtr userSecretStore(const std::filesystem::path& fallbackFolder) {
  if (SecretServiceItems::available()) return std::make_shared<KeyringSecretStore>();
  return std::make_shared<FileSecretStore>(fallbackFolder);
}

}  // namespace corvane
