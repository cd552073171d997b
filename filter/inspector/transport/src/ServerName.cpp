#include "corvane/filter/inspector/transport/ServerName.hpp"

namespace corvane {

std::optional<std::string> normalizedServerName(std::span<const std::uint8_t> raw) {
  if (!raw.empty() && raw.back() == '.') raw = raw.first(raw.size() - 1);
  if (raw.empty() || raw.size() > 253) return std::nullopt;
  std::string name(raw.size(), '\0');
  std::size_t label = 0;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    std::uint8_t c = raw[i];
    if (c == '.') {
      if (label == 0) return std::nullopt;
      label = 0;
    } else {
      const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
      if (!letter && !(c >= '0' && c <= '9') && c != '-' && c != '_') return std::nullopt;
      if (++label > 63) return std::nullopt;
      if (c >= 'A' && c <= 'Z') c = static_cast<std::uint8_t>(c - 'A' + 'a');
    }
    name[i] = static_cast<char>(c);
  }
  if (label == 0) return std::nullopt;
  return name;
}

}  // namespace corvane
