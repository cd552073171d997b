#pragma once
// An ECDSA P-256 private key held by this process: made fresh or handed out by the keychain. Its
// private half never leaves the object except through the keychain's own storage.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

typedef struct evp_pkey_st EVP_PKEY;

namespace corvane {

class P256PrivateKey;
using P256PrivateKeyPtr = std::shared_ptr<const P256PrivateKey>;

class P256PrivateKey {
 public:
  // Takes ownership of `key`, which must be an EC key on P-256 (fromNative checks).
  explicit P256PrivateKey(EVP_PKEY* key);
  ~P256PrivateKey();
  P256PrivateKey(const P256PrivateKey&) = delete;
  P256PrivateKey& operator=(const P256PrivateKey&) = delete;

  // A new key that lives only in this process; nothing when the generator fails.
  static std::optional<P256PrivateKeyPtr> generate();
  // Adopts `key` when it is a P-256 private key, else frees it and gives nothing.
  static std::optional<P256PrivateKeyPtr> fromNative(EVP_PKEY* key);

  // The public key as the keychain exports it: the 65-byte uncompressed point (04, X, Y);
  // nothing when it cannot be derived.
  std::optional<std::vector<std::uint8_t>> publicKey() const;

  // ECDSA with SHA-256 over `message` (hashed here), as a DER ECDSA-Sig-Value; the error is a
  // description of the failure.
  std::expected<std::vector<std::uint8_t>, std::string> sign(std::span<const std::uint8_t> message) const;

  // For the TLS layer and the keychain's storage; owned by this object.
  EVP_PKEY* native() const { return key_; }

 private:
  EVP_PKEY* key_;
};

// The 65-byte uncompressed point of an EC P-256 key (public or private), or nothing.
std::optional<std::vector<std::uint8_t>> p256PublicPoint(const EVP_PKEY* key);

}  // namespace corvane
