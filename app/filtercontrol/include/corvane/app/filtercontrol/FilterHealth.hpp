#pragma once
// Whether the content filter really works, judged from the application's side: an enabled
// configuration whose filter reports that it does not run is given a grace time, then re-saved
// once, then given up on until the filter is seen running again.

#include <cstdint>
#include <optional>
#include <string_view>

#include "corvane/platform/Date.hpp"

namespace corvane {

struct FilterHealth {
  enum class Verdict : std::uint8_t {
    running,   // nothing to do: the filter runs, is off, or does not report
    starting,  // look again later
    repair,    // re-save the configuration now, then look again
    failed,    // a repair was made and the filter still does not run
  };

  // Seconds, for both comparisons.
  static constexpr double graceTime = 15;

  // When the current outage was first seen.
  std::optional<Date> notRunningSince;
  // When the configuration was re-saved to repair an outage.
  std::optional<Date> repairedAt;

  // The verdict for the filter's enabled flag and its own running flag (absent when it does not
  // report one) at `now`, remembering the outage and the repair as it goes.
  Verdict assess(bool filterEnabled, std::optional<bool> filterRunning, Date now);

  bool operator==(const FilterHealth&) const = default;
};

// "running", "starting", "repair", "failed".
std::string_view text(FilterHealth::Verdict verdict);

}  // namespace corvane
