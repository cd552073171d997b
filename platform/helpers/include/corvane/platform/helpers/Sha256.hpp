#pragma once
// SHA-256 through OpenSSL, in one call or streamed.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace corvane {

using Sha256Digest = std::array<std::uint8_t, 32>;

class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void update(std::span<const std::uint8_t> bytes);
  void update(std::string_view bytes);
  // Ends the hash. Updating or ending it again afterwards throws std::logic_error.
  Sha256Digest finish();

  static Sha256Digest of(std::span<const std::uint8_t> bytes);
  static Sha256Digest of(std::string_view bytes);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Lower-case hexadecimal, two digits per byte.
std::string hexLower(std::span<const std::uint8_t> bytes);

}  // namespace corvane
