#include "corvane/platform/P256PrivateKey.hpp"

#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/evp.h>

#include <cstring>

namespace corvane {
namespace {

// The newest OpenSSL error as a sentence, or "unknown" when it left none; clears the queue.
std::string lastOpenSSLError() {
  const unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0) return "unknown";
  char text[256];
  ERR_error_string_n(code, text, sizeof text);
  return text;
}

bool isP256(const EVP_PKEY* key) {
  if (!key || !EVP_PKEY_is_a(key, "EC")) return false;
  char group[64] = {};
  std::size_t length = 0;
  if (EVP_PKEY_get_utf8_string_param(key, OSSL_PKEY_PARAM_GROUP_NAME, group, sizeof group, &length) != 1) {
    return false;
  }
  return std::strcmp(group, "prime256v1") == 0 || std::strcmp(group, "P-256") == 0;
}

}  // namespace

P256PrivateKey::P256PrivateKey(EVP_PKEY* key) : key_(key) {}

P256PrivateKey::~P256PrivateKey() { EVP_PKEY_free(key_); }

std::optional<P256PrivateKeyPtr> P256PrivateKey::generate() {
  EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
  if (!key) {
    ERR_clear_error();
    return std::nullopt;
  }
  return std::make_shared<const P256PrivateKey>(key);
}

std::optional<P256PrivateKeyPtr> P256PrivateKey::fromNative(EVP_PKEY* key) {
  BIGNUM* secret = nullptr;
  const bool usable = isP256(key) && EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_PRIV_KEY, &secret) == 1;
  BN_clear_free(secret);
  if (!usable) {
    EVP_PKEY_free(key);
    ERR_clear_error();
    return std::nullopt;
  }
  return std::make_shared<const P256PrivateKey>(key);
}

std::optional<std::vector<std::uint8_t>> P256PrivateKey::publicKey() const { return p256PublicPoint(key_); }

std::expected<std::vector<std::uint8_t>, std::string> P256PrivateKey::sign(
    std::span<const std::uint8_t> message) const {
  static EVP_MD* const sha256 = EVP_MD_fetch(nullptr, "SHA256", nullptr);
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  if (!context || !sha256) {
    EVP_MD_CTX_free(context);
    return std::unexpected(lastOpenSSLError());
  }
  std::vector<std::uint8_t> signature;
  std::size_t length = 0;
  bool ok = EVP_DigestSignInit(context, nullptr, sha256, nullptr, key_) == 1 &&
            EVP_DigestSign(context, nullptr, &length, message.data(), message.size()) == 1;
  if (ok) {
    signature.resize(length);
    ok = EVP_DigestSign(context, signature.data(), &length, message.data(), message.size()) == 1;
    signature.resize(length);
  }
  EVP_MD_CTX_free(context);
  if (!ok) return std::unexpected(lastOpenSSLError());
  return signature;
}

std::optional<std::vector<std::uint8_t>> p256PublicPoint(const EVP_PKEY* key) {
  if (!isP256(key)) {
    ERR_clear_error();
    return std::nullopt;
  }
  std::vector<std::uint8_t> point(65);
  std::size_t length = 0;
  if (EVP_PKEY_get_octet_string_param(key, OSSL_PKEY_PARAM_ENCODED_PUBLIC_KEY, point.data(), point.size(), &length) !=
          1 ||
      length != 65 || point[0] != 0x04) {
    ERR_clear_error();
    return std::nullopt;
  }
  return point;
}

}  // namespace corvane
