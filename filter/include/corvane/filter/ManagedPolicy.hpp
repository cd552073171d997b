#pragma once
// What the organisation's managed preferences make of a peer's change to the filter's settings,
// rules and protection, decided from the payload alone. The filter reads the payload itself
// (ManagedPreferencesWatch) and FlowGate and ContentFilterWatch apply these answers, so whatever a
// peer on the service sends, the forced values hold:
// - "DefaultVerdict" and "CrashResponse" keep their values in the settings in force: a peer's
//   other changes apply with them held; an update whose only change was a forced value is refused.
// - "LockSettings" makes the settings read-only: an update that changes any of them is refused.
//   The user's own rules stay editable (the lock covers the settings panes, not the user's rules),
//   but organisation rules are the administrator's, so under the lock no peer changes them.
// - "Rules" are the organisation rules in force; a peer's list other than that one is refused.
// - "FilterAlwaysOn" keeps the content filter on whatever its configuration says; "LockSettings"
//   keeps a running filter from being turned off (the protection switch is locked).

#include <optional>
#include <string>
#include <vector>

#include "corvane/shared/managed/ManagedSettings.hpp"
#include "corvane/shared/protocol/FilterSettings.hpp"
#include "corvane/shared/rules/Rule.hpp"

namespace corvane {

struct ManagedPolicy {
  struct SettingsUpdate {
    // What goes in force: the proposal with the forced values held; none when it is refused.
    std::optional<FilterSettings> accepted;
    // The managed key that refused the update, or whose value it held; none when nothing managed
    // was touched.
    std::optional<std::string> key;

    bool operator==(const SettingsUpdate&) const = default;
  };

  // `settings` with the forced values in place.
  static FilterSettings forced(FilterSettings settings, const ManagedSettings& managed);

  // A peer asks to replace the settings in force, `current`, with `proposed`.
  static SettingsUpdate judgeSettings(const FilterSettings& current, const FilterSettings& proposed,
                                      const ManagedSettings& managed);

  // The managed key that refuses replacing the organisation rules `current` with `proposed`;
  // none lets the peer's list in.
  static std::optional<std::string> organizationRulesRefusal(const std::vector<Rule>& current,
                                                             const std::vector<Rule>& proposed,
                                                             const ManagedSettings& managed);

  // The managed key that keeps the content filter on while its configuration turns it off, given
  // whether it runs now; none lets the configuration turn it off.
  static std::optional<std::string> keepsFilterOn(const ManagedSettings& managed, bool running);

  // How many keys the payload forces (the update keys included), for the log.
  static std::size_t forcedKeyCount(const ManagedSettings& managed);
};

}  // namespace corvane
