#pragma once
// Where the Composer keeps its requests' secrets by reference, with writes that say when they
// failed, so the store can keep a refused secret pending rather than lose it. The user's store is
// the keyring over the Secret Service (schema "quillot.corvane.composer", attribute "account" the
// reference, label "Corvane Composer secret"); on a session without one, 0600 files in a 0700
// folder of the user's, each named by the SHA-256 of its reference. Keyring calls may wait on an
// unlock prompt: callers keep them off the interface thread.

#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "corvane/app/inspector/composer/ComposerSecrets.hpp"
#include "corvane/app/inspector/composer/SecretServiceItems.hpp"

namespace corvane {

// Where a store keeps the secrets, which the authentication editor tells the user.
enum class ComposerSecretPlace { keyring, files, memory };

// The place in a sentence: "your keyring", "your private secret files", "memory".
std::string_view secretPlaceWords(ComposerSecretPlace place);

class ComposerSecretStore : public ComposerSecrets {
 public:
  virtual ComposerSecretPlace place() const { return ComposerSecretPlace::memory; }
  // Stores `secret` under `ref`; none or the empty text removes it. The error is a sentence of the
  // keyring's or the file system's.
  virtual std::expected<void, std::string> setSecret(const std::optional<std::string>& secret,
                                                     std::string_view ref) = 0;
};

using ComposerSecretStorePtr = std::shared_ptr<ComposerSecretStore>;

class KeyringSecretStore final : public ComposerSecretStore {
 public:
  KeyringSecretStore();
  ComposerSecretPlace place() const override { return ComposerSecretPlace::keyring; }
  std::optional<std::string> secret(std::string_view ref) const override;
  std::expected<void, std::string> setSecret(const std::optional<std::string>& secret, std::string_view ref) override;

 private:
  SecretServiceItems items_;
};

class FileSecretStore final : public ComposerSecretStore {
 public:
  explicit FileSecretStore(std::filesystem::path folder);
  ComposerSecretPlace place() const override { return ComposerSecretPlace::files; }
  std::optional<std::string> secret(std::string_view ref) const override;
  std::expected<void, std::string> setSecret(const std::optional<std::string>& secret, std::string_view ref) override;

  // The file of `ref`: no reference text stands in a name.
  std::filesystem::path fileOf(std::string_view ref) const;

 private:
  std::filesystem::path folder_;
};

// The stand-in for tests: keeps even an empty secret, and can be told to refuse writes.
class MemorySecretStore final : public ComposerSecretStore {
 public:
  std::optional<std::string> secret(std::string_view ref) const override;
  std::expected<void, std::string> setSecret(const std::optional<std::string>& secret, std::string_view ref) override;
  void refuseWrites(std::optional<std::string> reason);

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::string, std::less<>> values_;
  std::optional<std::string> refusal_;
};

// The keyring when the session has a Secret Service, otherwise the files in `fallbackFolder`.
ComposerSecretStorePtr userSecretStore(const std::filesystem::path& fallbackFolder);

}  // namespace corvane
