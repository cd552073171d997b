// Feeds arbitrary bytes to the feed manifest's check twice: with a signature that cannot match
// (nothing may be accepted), and signed with a key of the fuzzer's own, so that the parsing
// behind the signature is reached. Traps when an unsigned manifest passes, or when an accepted
// one names a file that is not a plain name or has another kind or format.

#include <openssl/evp.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "corvane/shared/blocklist/BlocklistFeedManifest.hpp"

namespace {

void require(bool condition) {
  if (!condition) __builtin_trap();
}

std::string base64(std::string_view bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

struct Key {
  EVP_PKEY* key = nullptr;
  std::string publicKey;
  Key() {
    const unsigned char seed[32] = {7,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                                    16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31};
    key = EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed, sizeof seed);
    std::string raw(32, '\0');
    std::size_t length = raw.size();
    EVP_PKEY_get_raw_public_key(key, reinterpret_cast<unsigned char*>(raw.data()), &length);
    publicKey = base64(raw);
  }
  std::string sign(std::string_view message) const {
    std::string signature(64, '\0');
    std::size_t length = signature.size();
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    EVP_DigestSignInit(context, nullptr, nullptr, nullptr, key);
    EVP_DigestSign(context, reinterpret_cast<unsigned char*>(signature.data()), &length,
                   reinterpret_cast<const unsigned char*>(message.data()), message.size());
    EVP_MD_CTX_free(context);
    return base64(signature);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Key key;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto unsigned_ = corvane::verifiedFeedManifest(bytes, base64(std::string(64, 'x')), key.publicKey);
  require(std::holds_alternative<corvane::BlocklistFeedError>(unsigned_));
  require(std::get<corvane::BlocklistFeedError>(unsigned_) == corvane::BlocklistFeedError::badSignature);

  const auto checked = corvane::verifiedFeedManifest(bytes, key.sign(bytes), key.publicKey);
  if (const auto* manifest = std::get_if<corvane::BlocklistFeedManifest>(&checked)) {
    require(manifest->kind == "blocklist" && manifest->format == 1);
    for (const auto& list : manifest->lists) {
      require(!list.file.empty() && list.file != "." && list.file != "..");
      require(list.file.find('/') == std::string::npos);
    }
  }
  // Signed again with any byte changed, it no longer verifies under the first signature.
  if (size > 0) {
    std::string changed(bytes);
    changed[size / 2] = static_cast<char>(changed[size / 2] ^ 0x01);
    const auto forged = corvane::verifiedFeedManifest(changed, key.sign(bytes), key.publicKey);
    require(std::holds_alternative<corvane::BlocklistFeedError>(forged));
  }
  return 0;
}
