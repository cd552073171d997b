#include "corvane/platform/Sha1.hpp"

#include <openssl/evp.h>

#include <stdexcept>

namespace corvane {

Sha1Digest sha1(std::span<const std::uint8_t> bytes) {
  Sha1Digest digest{};
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha1(), nullptr) != 1 ||
      length != digest.size()) {
    throw std::runtime_error("The SHA-1 digest could not be computed.");
  }
  return digest;
}

}  // namespace corvane
