#pragma once
// The public Ed25519 key our update feed and packages are signed with, read from a root-owned
// file of the installed package. Nothing of a feed is parsed or downloaded before its signature
// checks against this key.

#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace corvane {

class UpdateSigningKey {
 public:
  // Where the installed package keeps it.
  static constexpr const char* installedPath = "/usr/share/corvane/update-signing-key.pem";

  // A PEM public key ("BEGIN PUBLIC KEY") of type Ed25519, in a file owned by `trustedOwner`
  // (root outside tests) that neither group nor others may write. Errors are sentences.
  static std::expected<UpdateSigningKey, std::string> load(const std::filesystem::path& file, uid_t trustedOwner = 0);
  // From PEM text, with no file checks (tests and benchmarks).
  static std::expected<UpdateSigningKey, std::string> fromPem(std::string_view pem);

  // Whether `signature` (64 bytes) is this key's signature of `message`.
  bool verify(std::string_view message, std::span<const std::uint8_t> signature) const;

 private:
  struct Key;
  explicit UpdateSigningKey(std::shared_ptr<Key> key) : key_(std::move(key)) {}
  std::shared_ptr<Key> key_;
};

}  // namespace corvane
