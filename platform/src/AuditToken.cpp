#include "corvane/platform/AuditToken.hpp"

namespace corvane {

namespace {

template <class T>
void put(AuditToken::Bytes& out, std::size_t offset, T value) {
  for (std::size_t i = 0; i < sizeof(T); ++i) {
    out[offset + i] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(value) >> (8 * i));
  }
}

template <class T>
T take(std::span<const std::uint8_t> in, std::size_t offset) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < sizeof(T); ++i) value |= std::uint64_t{in[offset + i]} << (8 * i);
  return static_cast<T>(value);
}

}  // namespace

AuditToken::Bytes AuditToken::bytes() const {
  Bytes out{};
  put(out, 0, executableInode);
  put(out, 8, executableDevice);
  put(out, 20, static_cast<std::uint32_t>(pid));
  put(out, 24, startTime);
  return out;
}

std::optional<AuditToken> AuditToken::fromBytes(std::span<const std::uint8_t> bytes) {
  if (bytes.size() != size) return std::nullopt;
  AuditToken token;
  token.executableInode = take<std::uint64_t>(bytes, 0);
  token.executableDevice = take<std::uint64_t>(bytes, 8);
  token.pid = static_cast<std::int32_t>(take<std::uint32_t>(bytes, 20));
  token.startTime = take<std::uint64_t>(bytes, 24);
  return token;
}

}  // namespace corvane

std::size_t std::hash<corvane::AuditToken>::operator()(const corvane::AuditToken& token) const noexcept {
  // FNV-1a over the canonical bytes.
  std::uint64_t hash = 0xCBF29CE484222325ULL;
  for (std::uint8_t byte : token.bytes()) {
    hash ^= byte;
    hash *= 0x100000001B3ULL;
  }
  return static_cast<std::size_t>(hash);
}
