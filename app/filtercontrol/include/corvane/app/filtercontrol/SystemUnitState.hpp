#pragma once
// What the application knows of a systemd unit (the filter's or the guard's), and how its last activation request went.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvane {

struct SystemUnitState {
  enum class Case : std::uint8_t {
    error,
    unknown,
    notInstalled,
    needsApproval,
    activating,
    active,
    willActivateAfterReboot,
  };

  Case kind = Case::unknown;
  // The reason, for error only.
  std::string message;
  // For error only: the services' code of the failure (UnitRequestError's), which decides the
  // advice shown beside the reason; none when no request failed (a refused place, a lookup).
  std::optional<int> code;

  SystemUnitState(Case value = Case::unknown) : kind(value) {}
  static SystemUnitState error(std::string message, std::optional<int> code = std::nullopt);

  // The one-line status the views show.
  std::string statusText() const;

  // Same case, and for error the same message and code.
  bool operator==(const SystemUnitState& other) const;
};

// The case's name: "error", "unknown", "notInstalled"...
std::string_view text(SystemUnitState::Case value);

enum class UnitActivation : std::uint8_t { pending, completed, afterReboot, needsApproval, failed };

std::string_view text(UnitActivation value);

}  // namespace corvane
