#pragma once
// SHA-256 through OpenSSL, in one call or streamed.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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

// A finished digest as 64 lower-case hexadecimal digits.
std::string sha256Hex(const Sha256Digest& digest);

// One two-digit lower-case text per byte, in order; callers join them as they show them.
std::vector<std::string> hexBytes(std::span<const std::uint8_t> bytes);

// The SHA-256 of a file's bytes as sha256Hex text, read in chunks of 1 MiB so memory stays bounded
// whatever the size. None when the file cannot be opened, and none when a read fails part-way:
// a digest of the bytes that happened to come before the failure would name no file at all.
// Blocking: call it off the main thread.
std::optional<std::string> sha256OfFile(const std::filesystem::path& path);
// The same over an open descriptor, read from where it stands to its end.
std::optional<std::string> sha256OfDescriptor(int fd);

}  // namespace corvane
