#pragma once
// The state of the Inspector's root certificate authority, as the filter reports it to the
// application.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/platform/Date.hpp"
#include "corvane/platform/Json.hpp"

namespace corvane {

struct CAStatus {
  enum class State : std::uint8_t { missing, keyMissing, ready, renewSoon, expired };

  State state = State::missing;
  // Written in every state but `missing`, empty when the subject has none.
  std::optional<std::string> commonName;
  std::optional<Date> notAfter;
  // DER.
  std::optional<std::vector<std::uint8_t>> certificate;
  // The filter never knows it and never writes it.
  std::optional<bool> isTrusted;

  bool operator==(const CAStatus&) const = default;
};

std::string_view text(CAStatus::State state);
std::optional<CAStatus::State> parseCAStatusState(std::string_view text);

}  // namespace corvane

template <>
struct corvane::json::Codec<corvane::CAStatus> {
  static Value write(const CAStatus& status, DateForm form);
  static CAStatus read(const Reader& reader, DateForm form);
};
