#pragma once
// The keychain's private keys: permanent P-256 keys found by an application tag. Statuses are the
// keychain's numbers, so callers can report them as they are.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>

#include "corvane/platform/P256PrivateKey.hpp"
#include "corvane/platform/X509Certificate.hpp"
#include "corvane/platform/helpers/Sha256.hpp"

namespace corvane {

using KeychainStatus = std::int32_t;

namespace keychainStatus {
inline constexpr KeychainStatus param = -50;             // a request the keychain cannot take
inline constexpr KeychainStatus io = -36;                // the storage failed or is refused
inline constexpr KeychainStatus duplicateItem = -25299;  // a key under that tag already exists
inline constexpr KeychainStatus itemNotFound = -25300;
inline constexpr KeychainStatus decode = -26275;  // a stored item cannot be read
}  // namespace keychainStatus

class Keychain {
 public:
  virtual ~Keychain() = default;
  // Makes a new permanent key under `tag`, labelled `label`. A key already under the tag is never
  // replaced: duplicateItem, and the stored key stays.
  virtual std::expected<P256PrivateKeyPtr, KeychainStatus> generateKey(std::span<const std::uint8_t> tag,
                                                                       const std::string& label) = 0;
  // The key under `tag`; itemNotFound when there is none.
  virtual std::expected<P256PrivateKeyPtr, KeychainStatus> findKey(std::span<const std::uint8_t> tag) = 0;
  // Removes every key under `tag`; itemNotFound when there was none.
  virtual std::expected<void, KeychainStatus> deleteKeys(std::span<const std::uint8_t> tag) = 0;
  // The identity of `certificate`: the certificate with the stored key whose public half it
  // carries; itemNotFound when no stored key matches.
  virtual std::expected<TLSIdentity, KeychainStatus> identity(const X509Certificate& certificate) = 0;
};

using KeychainPtr = std::shared_ptr<Keychain>;

}  // namespace corvane
