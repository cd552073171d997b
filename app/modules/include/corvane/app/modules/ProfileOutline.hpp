#pragma once
// A set-up reduced to what the profile views compare: the stance on new connections, the modules
// that are on, traffic measuring and the two durations; with the one-sentence summary, the change
// lines against another outline and the profile table's columns that differ. Plain values.

#include <array>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/app/modules/ModuleActivations.hpp"
#include "corvane/app/modules/SceneProfile.hpp"
#include "corvane/shared/protocol/FilterSettings.hpp"

namespace corvane {

enum class ProfileColumn { stance, blocklist, inbound, dataBudget, promptTimeout };
inline constexpr std::array<ProfileColumn, 5> allProfileColumns{ProfileColumn::stance, ProfileColumn::blocklist,
                                                                ProfileColumn::inbound, ProfileColumn::dataBudget,
                                                                ProfileColumn::promptTimeout};
std::string_view title(ProfileColumn column);

struct ProfileOutline {
  enum class Stance { allow, ask, deny, travel };

  Stance stance = Stance::ask;
  std::set<ModuleID> modules;
  bool measureTraffic = false;
  double promptTimeout = 0;
  double reAskInterval = 0;

  // Durations compare as numbers: a NaN equals nothing.
  bool operator==(const ProfileOutline&) const = default;

  // A live set-up: of the modules, only the switched ones that are on.
  static ProfileOutline of(const FilterSettings& settings, const ModuleActivations& activations);
  // What a saved profile stores, its modules as stored.
  static ProfileOutline of(const SceneProfile& profile);

  std::string summary() const;
  // Called on the outline of now: the lines saying what `after` changes, in a fixed order.
  std::vector<std::string> changes(const ProfileOutline& after) const;
  std::set<ProfileColumn> differingColumns(const ProfileOutline& other) const;

  // Whole seconds, halves away from zero: "30 s", "90 s", "2 min".
  static std::string durationText(double seconds);
};

std::string_view stanceWord(ProfileOutline::Stance stance);

}  // namespace corvane
