#pragma once
// A signing key made for one test, signing as our release process does: the feed's bytes, and
// each item's statement.

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <array>
#include <fstream>
#include <stdexcept>
#include <string>

#include "corvane/platform/Json.hpp"
#include "corvane/shared/records/Base64.hpp"
#include "corvane/updateinstall/UpdateFeed.hpp"

namespace corvane::testing {

class TestSigningKey {
 public:
  TestSigningKey() : key_(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519")) {
    if (!key_) throw std::runtime_error("no Ed25519 key");
  }
  ~TestSigningKey() { EVP_PKEY_free(key_); }
  TestSigningKey(const TestSigningKey&) = delete;
  TestSigningKey& operator=(const TestSigningKey&) = delete;

  std::string publicPem() const {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PUBKEY(bio, key_);
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    std::string pem(data, static_cast<std::size_t>(size));
    BIO_free(bio);
    return pem;
  }
  UpdateSigningKey verifier() const { return *UpdateSigningKey::fromPem(publicPem()); }
  void writePublicKey(const std::filesystem::path& file) const {
    std::ofstream(file) << publicPem();
    std::filesystem::permissions(file, std::filesystem::perms(0644));
  }

  std::string sign(std::string_view message) const {
    std::array<std::uint8_t, 64> signature{};
    std::size_t length = signature.size();
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    EVP_DigestSignInit(context, nullptr, nullptr, nullptr, key_);
    EVP_DigestSign(context, signature.data(), &length, reinterpret_cast<const unsigned char*>(message.data()),
                   message.size());
    EVP_MD_CTX_free(context);
    return base64Encode(signature);
  }
  UpdateItem signedItem(UpdateItem item) const {
    item.signature = sign(itemStatement(item));
    return item;
  }

 private:
  EVP_PKEY* key_;
};

inline std::string feedText(const std::vector<UpdateItem>& items) {
  json::Value array = json::Value::array();
  for (const UpdateItem& item : items) {
    array.push_back({{"version", item.version},
                     {"url", item.url},
                     {"length", item.length},
                     {"sha256", item.sha256},
                     {"signature", item.signature}});
  }
  return json::write(json::Value{{"items", array}});
}

}  // namespace corvane::testing
