#pragma once
// A 128-bit identifier written as its canonical upper-case 36-character text.

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace corvane {

struct Uuid {
  std::array<std::uint8_t, 16> bytes{};

  // Reads the 8-4-4-4-12 hexadecimal form in either letter case; nothing else.
  static std::optional<Uuid> parse(std::string_view text);
  // A new random (version 4) identifier from the system's secure random source.
  static Uuid random();

  // Upper-case hex digits with hyphens.
  std::string text() const;

  auto operator<=>(const Uuid&) const = default;
};

}  // namespace corvane

template <>
struct std::hash<corvane::Uuid> {
  std::size_t operator()(const corvane::Uuid& id) const noexcept;
};
