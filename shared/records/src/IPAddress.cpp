#include "corvane/shared/records/IPAddress.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>

namespace corvane {

IPAddress IPAddress::fromBytes(std::span<const std::uint8_t, 4> networkOrder) {
  std::uint32_t value = 0;
  for (std::uint8_t b : networkOrder) value = (value << 8) | b;
  return v4(value);
}

IPAddress IPAddress::fromBytes(std::span<const std::uint8_t, 16> networkOrder) {
  std::uint64_t high = 0, low = 0;
  for (std::size_t i = 0; i < 8; ++i) high = (high << 8) | networkOrder[i];
  for (std::size_t i = 8; i < 16; ++i) low = (low << 8) | networkOrder[i];
  return v6(high, low);
}

namespace {

// The dotted-quad form exactly as inet_pton(AF_INET) takes it: four decimal parts of at most 255,
// no leading zeros, nothing else. Every flow's address passes through here, so it avoids the copy
// that the C call needs for its terminating NUL.
std::optional<std::uint32_t> parseDottedQuad(std::string_view text) {
  std::uint32_t value = 0;
  std::uint32_t part = 0;
  int parts = 0;
  bool sawDigit = false;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      if (sawDigit && part == 0) return std::nullopt;  // leading zero
      part = part * 10 + static_cast<std::uint32_t>(c - '0');
      if (part > 255) return std::nullopt;
      if (!sawDigit && ++parts > 4) return std::nullopt;
      sawDigit = true;
    } else if (c == '.' && sawDigit) {
      if (parts == 4) return std::nullopt;
      value = value << 8 | part;
      part = 0;
      sawDigit = false;
    } else {
      return std::nullopt;
    }
  }
  if (parts < 4 || !sawDigit) return std::nullopt;
  return value << 8 | part;
}

}  // namespace

std::optional<IPAddress> IPAddress::parse(std::string_view text) {
  if (auto quad = parseDottedQuad(text)) return v4(*quad);
  // inet_pton reads up to the first NUL; "1.2.3.4\0junk" must not pass as 1.2.3.4.
  if (text.find('\0') != std::string_view::npos) return std::nullopt;
  // Only an IPv6 text can remain: it holds a colon.
  if (text.find(':') == std::string_view::npos) return std::nullopt;
  const std::string terminated(text);
  std::uint8_t buffer[16];
  if (inet_pton(AF_INET, terminated.c_str(), buffer) == 1) {
    return fromBytes(std::span<const std::uint8_t, 4>(buffer, 4));
  }
  if (inet_pton(AF_INET6, terminated.c_str(), buffer) == 1) {
    return fromBytes(std::span<const std::uint8_t, 16>(buffer, 16));
  }
  return std::nullopt;
}

std::optional<std::string> IPAddress::canonicalText(std::string_view text) {
  // A dotted quad has one form only (no leading zeros): it is its own text, which spares the
  // printf of writing it again for both ends of every flow.
  if (parseDottedQuad(text)) return std::string(text);
  std::optional<IPAddress> address = parse(text);
  if (!address) return std::nullopt;
  return address->unmapped().description();
}

std::array<std::uint8_t, 16> IPAddress::bytes() const {
  std::array<std::uint8_t, 16> out{};
  if (isV4()) {
    for (std::size_t i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(low_ >> (24 - 8 * i));
  } else {
    for (std::size_t i = 0; i < 8; ++i) {
      out[i] = static_cast<std::uint8_t>(high_ >> (56 - 8 * i));
      out[8 + i] = static_cast<std::uint8_t>(low_ >> (56 - 8 * i));
    }
  }
  return out;
}

std::string IPAddress::description() const {
  char buffer[INET6_ADDRSTRLEN] = {};
  const std::array<std::uint8_t, 16> raw = bytes();
  if (!inet_ntop(isV4() ? AF_INET : AF_INET6, raw.data(), buffer, sizeof buffer)) return {};
  // inet_ntop writes ASCII only, so the text needs no UTF-8 repair.
  return std::string(buffer, strnlen(buffer, sizeof buffer));
}

}  // namespace corvane

std::size_t std::hash<corvane::IPAddress>::operator()(const corvane::IPAddress& address) const noexcept {
  using corvane::detail::hashCombine;
  std::size_t h = hashCombine(0, static_cast<std::uint64_t>(address.family()));
  if (address.isV4()) return hashCombine(h, address.v4Value());
  return hashCombine(hashCombine(h, address.high()), address.low());
}
