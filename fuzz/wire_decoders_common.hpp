#pragma once
// Checks every wire decoder's result must pass whatever the bytes: messages in stream order
// without overlap, inside the bytes, with texts of valid UTF-8, and `consumed` never past the end.

#include <cstddef>
#include <cstdint>
#include <span>

#include "corvane/platform/helpers/Utf8.hpp"
#include "corvane/shared/inspector/WireMessage.hpp"

namespace corvane::fuzz {

inline void require(bool condition) {
  if (!condition) __builtin_trap();
}

inline void requireWellFormed(const WireDecodeResult& result, std::size_t size) {
  const auto total = static_cast<std::int64_t>(size);
  require(result.consumed >= 0 && result.consumed <= total);
  std::int64_t end = 0;
  for (const WireMessage& m : result.messages) {
    require(m.start >= end && m.length >= 0 && m.start + m.length <= total);
    require(isWellFormedUtf8(std::string_view(m.text)));
    end = m.start + m.length;
  }
}

// The first byte chooses where the rest splits into the sent and the received side.
struct Sides {
  std::span<const std::uint8_t> sent;
  std::span<const std::uint8_t> received;
};

inline Sides split(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return {};
  const std::span<const std::uint8_t> rest(data + 1, size - 1);
  const std::size_t at = rest.empty() ? 0 : (static_cast<std::size_t>(data[0]) * rest.size()) / 255;
  return {rest.first(at), rest.subspan(at)};
}

}  // namespace corvane::fuzz
