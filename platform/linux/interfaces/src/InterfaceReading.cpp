#include "corvane/platform/interfaces/InterfaceReading.hpp"

#include <array>
#include <utility>

namespace corvane {
namespace {

constexpr std::array<std::pair<InterfaceKind, std::string_view>, 5> kindNames{{
    {InterfaceKind::wifi, "wifi"},
    {InterfaceKind::ethernet, "ethernet"},
    {InterfaceKind::vpn, "vpn"},
    {InterfaceKind::loopback, "loopback"},
    {InterfaceKind::other, "other"},
}};

}  // namespace

std::string_view rawValue(InterfaceKind kind) {
  for (const auto& [each, name] : kindNames) {
    if (each == kind) return name;
  }
  return "other";
}

std::optional<InterfaceKind> interfaceKindFromRaw(std::string_view text) {
  for (const auto& [each, name] : kindNames) {
    if (name == text) return each;
  }
  return std::nullopt;
}

}  // namespace corvane
