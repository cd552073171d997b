#include "corvane/platform/helpers/SecureRandom.hpp"

#include <openssl/rand.h>

#include <climits>
#include <stdexcept>

namespace corvane {

void secureRandomBytes(std::span<std::uint8_t> out) {
  while (!out.empty()) {
    const std::size_t chunk = out.size() > INT_MAX ? INT_MAX : out.size();
    if (RAND_bytes(out.data(), static_cast<int>(chunk)) != 1) {
      throw std::runtime_error("The secure random generator failed.");
    }
    out = out.subspan(chunk);
  }
}

}  // namespace corvane
