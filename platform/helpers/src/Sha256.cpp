#include "corvane/platform/helpers/Sha256.hpp"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <stdexcept>

namespace corvane {

struct Sha256::State {
  // Freed here, not in ~Sha256, so a constructor that throws after allocating does not leak it.
  ~State() { EVP_MD_CTX_free(context); }
  EVP_MD_CTX* context = nullptr;
  bool finished = false;
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
  state_->context = EVP_MD_CTX_new();
  if (!state_->context || EVP_DigestInit_ex(state_->context, EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("The SHA-256 hash could not be started.");
  }
}

Sha256::~Sha256() = default;

void Sha256::update(std::span<const std::uint8_t> bytes) {
  // Hashing on after the end would silently give a digest of nothing useful.
  if (state_->finished) throw std::logic_error("A SHA-256 hash was updated after it had ended.");
  if (!bytes.empty() && EVP_DigestUpdate(state_->context, bytes.data(), bytes.size()) != 1) {
    throw std::runtime_error("The SHA-256 hash could not be computed.");
  }
}

void Sha256::update(std::string_view bytes) {
  update(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

Sha256Digest Sha256::finish() {
  if (state_->finished) throw std::logic_error("A SHA-256 hash was ended twice.");
  state_->finished = true;
  Sha256Digest digest{};
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(state_->context, digest.data(), &length) != 1 || length != digest.size()) {
    throw std::runtime_error("The SHA-256 hash could not be computed.");
  }
  return digest;
}

Sha256Digest Sha256::of(std::span<const std::uint8_t> bytes) {
  Sha256 hash;
  hash.update(bytes);
  return hash.finish();
}

Sha256Digest Sha256::of(std::string_view bytes) {
  Sha256 hash;
  hash.update(bytes);
  return hash.finish();
}

std::string hexLower(std::span<const std::uint8_t> bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (std::uint8_t b : bytes) {
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 0x0F]);
  }
  return out;
}

std::string sha256Hex(const Sha256Digest& digest) { return hexLower(digest); }

std::vector<std::string> hexBytes(std::span<const std::uint8_t> bytes) {
  std::vector<std::string> out;
  out.reserve(bytes.size());
  for (std::uint8_t b : bytes) out.push_back(hexLower(std::span(&b, 1)));
  return out;
}

std::optional<std::string> sha256OfDescriptor(int fd) {
  constexpr std::size_t chunkSize = std::size_t{1} << 20;
  try {
    const std::unique_ptr<std::uint8_t[]> chunk = std::make_unique_for_overwrite<std::uint8_t[]>(chunkSize);
    Sha256 hash;
    while (true) {
      const ssize_t got = ::read(fd, chunk.get(), chunkSize);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return std::nullopt;
      if (got == 0) break;
      hash.update(std::span<const std::uint8_t>(chunk.get(), static_cast<std::size_t>(got)));
    }
    return sha256Hex(hash.finish());
  } catch (const std::exception&) {
    // No memory for the chunk, or OpenSSL could not hash: no digest rather than a wrong one.
    return std::nullopt;
  }
}

std::optional<std::string> sha256OfFile(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> digest = sha256OfDescriptor(fd);
  ::close(fd);
  return digest;
}

}  // namespace corvane
