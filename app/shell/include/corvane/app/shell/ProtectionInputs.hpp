#pragma once
// The application's one answer to whether this computer is protected (ProtectionStatus), and its short title, computed
// from the filter's own word over its link first (connected, and saying at its check-in that it
// runs), then the filter controller's state (the extension's look-up, the configuration file), the
// filter's settings and, in demo mode, the demo switch. A look-up that could not be made is a
// problem that says why. Pure values; any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "corvane/app/filtercontrol/FilterHealth.hpp"
#include "corvane/app/filtercontrol/ProtectionStatus.hpp"
#include "corvane/app/filtercontrol/SystemUnitState.hpp"
#include "corvane/platform/Date.hpp"
#include "corvane/shared/protocol/FilterSettings.hpp"

namespace corvane {

// Everything the status is computed from.
struct ProtectionInputs {
  bool isDemo = false;
  bool demoFilterEnabled = true;
  std::optional<std::string> filterError;
  // Why the extension's look-up could not say whether the filter runs (a whole sentence).
  std::optional<std::string> lookupError;
  // What the filter said at its latest check-in about whether it runs.
  std::optional<bool> filterReportsRunning;
  SystemUnitState unitState;
  bool isFilterEnabled = false;
  // Whether a configuration exists to say isFilterEnabled; without one the filter's word decides.
  bool hasConfiguration = true;
  FilterHealth::Verdict health = FilterHealth::Verdict::running;
  // Demo mode: the demo switch; otherwise a filter client exists and is connected.
  bool isFilterOn = false;
  FilterSettings settings;
  Date now;
};

ProtectionStatus protectionStatus(const ProtectionInputs& inputs);

// The filter's own word that it filters: connected, and saying so at its latest check-in (never in
// demo mode). It outranks the unit's look-up, an activation's error and the configuration file.
bool filterSaysItRuns(const ProtectionInputs& inputs);
// Whether filtering is switched on: the configuration says so or, without one, the filter says it runs.
bool filteringSwitchedOn(const ProtectionInputs& inputs);

// "Protected", "Travel Mode", "Network Lock"... "Updating" for a lock that is only the update lock.
std::string_view statusTitle(const ProtectionStatus& status, const FilterSettings& settings, Date now);

// The case's name: "problem", "protected"...
std::string_view text(ProtectionStatus::Case value);

}  // namespace corvane
