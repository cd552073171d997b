#pragma once
// An Ed25519 key made for one test, to sign feed manifests the way the update server does.

#include <openssl/evp.h>

#include <memory>
#include <string>
#include <string_view>

namespace corvane::testing {

inline std::string base64(std::string_view bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

class FeedSigner {
 public:
  FeedSigner() {
    EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    EVP_PKEY_keygen_init(context);
    EVP_PKEY_keygen(context, &key_);
    EVP_PKEY_CTX_free(context);
  }
  ~FeedSigner() { EVP_PKEY_free(key_); }
  FeedSigner(const FeedSigner&) = delete;
  FeedSigner& operator=(const FeedSigner&) = delete;

  // The raw public key as base64.
  std::string publicKey() const {
    std::string raw(32, '\0');
    std::size_t length = raw.size();
    EVP_PKEY_get_raw_public_key(key_, reinterpret_cast<unsigned char*>(raw.data()), &length);
    return base64(raw);
  }
  // The raw signature of `message`, not yet base64.
  std::string signRaw(std::string_view message) const {
    std::string signature(64, '\0');
    std::size_t length = signature.size();
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    EVP_DigestSignInit(context, nullptr, nullptr, nullptr, key_);
    EVP_DigestSign(context, reinterpret_cast<unsigned char*>(signature.data()), &length,
                   reinterpret_cast<const unsigned char*>(message.data()), message.size());
    EVP_MD_CTX_free(context);
    return signature;
  }
  std::string sign(std::string_view message) const { return base64(signRaw(message)); }

 private:
  EVP_PKEY* key_ = nullptr;
};

}  // namespace corvane::testing
