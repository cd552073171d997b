#include "corvane/platform/helpers/Sha1.hpp"

#include <openssl/evp.h>

#include <stdexcept>

namespace corvane {

Sha1Digest sha1(std::span<const std::uint8_t> bytes) {
  // Fetched once: looking the algorithm up by name on every call costs more than the digest.
  static EVP_MD* const algorithm = EVP_MD_fetch(nullptr, "SHA1", nullptr);
  Sha1Digest digest{};
  unsigned int length = 0;
  if (!algorithm || EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, algorithm, nullptr) != 1 ||
      length != digest.size()) {
    throw std::runtime_error("The SHA-1 digest could not be computed.");
  }
  return digest;
}

}  // namespace corvane
