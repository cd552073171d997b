#pragma once
// What the profile table and a row's details say, and the two column layouts the section picks by
// its width: the switch button's count and hint, a module cell's spoken value and warning, the
// stance sentence, the missing-modules notice and the details' grid. Pure; any thread.

#include <string>
#include <vector>

#include "corvane/app/modules/ProfileOutline.hpp"
#include "corvane/app/modules/SceneProfile.hpp"

namespace corvane {

// Column widths of the table's header and rows (the profile column takes the rest); narrow drops
// the Prompt column, whose value moves into the details.
struct ProfileTableLayout {
  bool showsPrompt = true;
  double spacing = 12, stance = 112, module = 70, budget = 82, action = 104;
  bool operator==(const ProfileTableLayout&) const = default;
};
inline constexpr double profileColumnMinimum = 120, profilePromptWidth = 60, profileChevronWidth = 22;

// The width left for the blocks from the width the scroll area reports: capped at 1000, less
// the two 20-point margins.
double profileTableWidth(double reported);
// Wide from 760 on, narrow below.
ProfileTableLayout profileTableLayout(double tableWidth);

// "Apply this profile now." with nothing to change, else "Applies now: " and the lines.
std::string profileSwitchHint(const std::vector<std::string>& changes);
// "1 change", else the count and " changes" (also 0 changes).
std::string profileChangeCount(std::size_t changes);

// A module cell: "On, not installed", "On" or "Off", and the warning of a module the profile
// cannot turn on.
std::string profileModuleSpoken(bool on, bool missing);
std::string profileModuleMissingTip(ModuleID id);

// The names of the modules the profile turns on but are not installed, joined with ", ".
std::string profileMissingNames(const std::vector<ModuleID>& missing);
// "Not installed: " and the names, the profile cell's warning.
std::string profileMissingTip(const std::vector<ModuleID>& missing);
// "<names> must be installed in Settings, Modules before this profile can turn it on."
std::string profileMissingNotice(const std::vector<ModuleID>& missing);

// How the profile treats a connection no rule covers, as one sentence.
std::string profileStanceExplanation(const FilterSettings& settings);
// The stance sentence, a blank, and the profile's own summary.
std::string profileDescription(const SceneProfile& profile);

struct ProfileDetailRow {
  std::string label, value;
  bool monospaced = false;
  bool operator==(const ProfileDetailRow&) const = default;
};
// The details' grid: the prompt time-out when the table has no Prompt column, traffic measuring
// and the re-ask interval.
std::vector<ProfileDetailRow> profileDetailRows(const SceneProfile& profile, bool showsPrompt);

}  // namespace corvane
