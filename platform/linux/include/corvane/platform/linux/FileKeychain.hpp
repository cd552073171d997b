#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>

#include "corvane/platform/Keychain.hpp"
#include "corvane/platform/helpers/Sha256.hpp"

namespace corvane {

// Keys as files of mode 0600 in one folder of mode 0700 that belongs to this process's user (root's
// for the filter). A file is named after the SHA-256 of its tag, never after the tag itself; it is
// written whole or not at all, and the folder is refused when it is a symbolic link, belongs to
// another user or is open to others.
class FileKeychain final : public Keychain {
 public:
  explicit FileKeychain(std::filesystem::path folder);

  std::expected<P256PrivateKeyPtr, KeychainStatus> generateKey(std::span<const std::uint8_t> tag,
                                                               const std::string& label) override;
  std::expected<P256PrivateKeyPtr, KeychainStatus> findKey(std::span<const std::uint8_t> tag) override;
  std::expected<void, KeychainStatus> deleteKeys(std::span<const std::uint8_t> tag) override;
  std::expected<TLSIdentity, KeychainStatus> identity(const X509Certificate& certificate) override;

  const std::filesystem::path& folder() const { return folder_; }

  struct ParsedKeys {
    std::mutex lock;
    // By file: the digest of the content parsed, and the key it held.
    std::unordered_map<std::string, std::pair<Sha256Digest, P256PrivateKeyPtr>> keys;
  };

 private:
  std::filesystem::path folder_;
  std::shared_ptr<ParsedKeys> parsed_;
};

}  // namespace corvane
