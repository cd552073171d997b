#pragma once
// The numeric form of an IPv4 or IPv6 address.
//
// An IPv4-mapped IPv6 address (::ffff:a.b.c.d) stays IPv6 when parsed; whoever keys or compares
// addresses unmaps it first (unmapped(), canonicalText()), so both spellings meet as IPv4.

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace corvane {

class IPAddress {
 public:
  enum class Family : std::uint8_t { v4 = 0, v6 = 1 };

  // The four octets as one number, the first octet most significant (10.0.0.1 is 0x0A000001).
  static constexpr IPAddress v4(std::uint32_t value) { return IPAddress(Family::v4, 0, value); }
  // Octets 0-7 as one big-endian number in `high`, octets 8-15 in `low`.
  static constexpr IPAddress v6(std::uint64_t high, std::uint64_t low) { return IPAddress(Family::v6, high, low); }
  static IPAddress fromBytes(std::span<const std::uint8_t, 4> networkOrder);
  static IPAddress fromBytes(std::span<const std::uint8_t, 16> networkOrder);

  // IPv4 dotted-quad text, else IPv6 text, as inet_pton reads them; no trimming, no brackets,
  // ports or zones. Text holding a NUL byte is refused. No unmapping happens here.
  static std::optional<IPAddress> parse(std::string_view text);

  // The text of `text` parsed and unmapped, written with description(): the form in which an
  // address serves as a key or is compared as text. Nothing when it is not an address.
  static std::optional<std::string> canonicalText(std::string_view text);

  constexpr Family family() const { return family_; }
  constexpr bool isV4() const { return family_ == Family::v4; }
  constexpr bool isV6() const { return family_ == Family::v6; }
  // The IPv4 value; 0 for an IPv6 address.
  constexpr std::uint32_t v4Value() const { return isV4() ? static_cast<std::uint32_t>(low_) : 0; }
  // The IPv6 halves; 0 for an IPv4 address.
  constexpr std::uint64_t high() const { return isV6() ? high_ : 0; }
  constexpr std::uint64_t low() const { return isV6() ? low_ : 0; }

  static constexpr std::uint64_t mappedPrefix = 0x0000FFFF00000000ULL;

  // ::ffff:a.b.c.d: upper 80 bits zero, next 16 bits ones.
  constexpr bool isIPv4Mapped() const { return isV6() && high_ == 0 && (low_ & 0xFFFFFFFF00000000ULL) == mappedPrefix; }
  // The IPv4 address of an IPv4-mapped address; any other address unchanged.
  constexpr IPAddress unmapped() const {
    return isIPv4Mapped() ? v4(static_cast<std::uint32_t>(low_ & 0xFFFFFFFFULL)) : *this;
  }
  // The IPv4-mapped IPv6 form of an IPv4 address; an IPv6 address unchanged.
  constexpr IPAddress mapped() const { return isV4() ? v6(0, mappedPrefix | low_) : *this; }

  // 127.0.0.0/8 or ::1 (a mapped 127.x address is not; unmap first).
  constexpr bool isLoopback() const { return isV4() ? (low_ >> 24) == 127 : (high_ == 0 && low_ == 1); }

  // The octets in network order: 4 for IPv4, 16 for IPv6 (the rest zero).
  std::array<std::uint8_t, 16> bytes() const;
  std::size_t byteCount() const { return isV4() ? 4 : 16; }

  // The text inet_ntop writes: canonical (lower-case, "::" compression, mapped as ::ffff:1.2.3.4).
  std::string description() const;

  constexpr bool operator==(const IPAddress&) const = default;
  // Any IPv4 address orders before any IPv6 address; within a family, numerically.
  constexpr auto operator<=>(const IPAddress&) const = default;

 private:
  constexpr IPAddress(Family family, std::uint64_t high, std::uint64_t low) : family_(family), high_(high), low_(low) {}

  // Declaration order is comparison order. An IPv4 value lives in low_ with high_ 0.
  Family family_;
  std::uint64_t high_;
  std::uint64_t low_;
};

namespace detail {
// Mixes one word into a running hash (the 64-bit finaliser of MurmurHash3 over seed and word).
constexpr std::size_t hashCombine(std::size_t seed, std::uint64_t word) {
  std::uint64_t x = static_cast<std::uint64_t>(seed) ^ (word + 0x9E3779B97F4A7C15ULL + (seed << 6) + (seed >> 2));
  x ^= x >> 33;
  x *= 0xFF51AFD7ED558CCDULL;
  x ^= x >> 33;
  x *= 0xC4CEB9FE1A85EC53ULL;
  x ^= x >> 33;
  return static_cast<std::size_t>(x);
}
}  // namespace detail

}  // namespace corvane

template <>
struct std::hash<corvane::IPAddress> {
  std::size_t operator()(const corvane::IPAddress& address) const noexcept;
};
