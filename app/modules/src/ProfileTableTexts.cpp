#include "corvane/app/modules/ProfileTableTexts.hpp"

#include <algorithm>

#include "corvane/app/modules/ModuleManifest.hpp"

namespace corvane {

double profileTableWidth(double reported) { return std::min(reported, 1000.0) - 40; }

ProfileTableLayout profileTableLayout(double tableWidth) {
  if (tableWidth >= 760) return {};
  return {false, 8, 100, 62, 70, 92};
}

std::string profileSwitchHint(const std::vector<std::string>& changes) {
  if (changes.empty()) return "Apply this profile now.";
  std::string text = "Applies now: ";
  for (std::size_t i = 0; i < changes.size(); ++i) text += (i ? "; " : "") + changes[i];
  return text + ".";
}

std::string profileChangeCount(std::size_t changes) {
  return changes == 1 ? "1 change" : std::to_string(changes) + " changes";
}

std::string profileModuleSpoken(bool on, bool missing) {
  if (!on) return "Off";
  return missing ? "On, not installed" : "On";
}

std::string profileModuleMissingTip(ModuleID id) {
  return ModuleManifest::manifest(id).name + " is not installed, so this profile cannot turn it on.";
}

std::string profileMissingNames(const std::vector<ModuleID>& missing) {
  std::string names;
  for (std::size_t i = 0; i < missing.size(); ++i) names += (i ? ", " : "") + ModuleManifest::manifest(missing[i]).name;
  return names;
}

std::string profileMissingTip(const std::vector<ModuleID>& missing) {
  return missing.empty() ? std::string() : "Not installed: " + profileMissingNames(missing);
}

std::string profileMissingNotice(const std::vector<ModuleID>& missing) {
  if (missing.empty()) return {};
  return profileMissingNames(missing) + " must be installed in Settings, Modules before this profile can turn " +
         (missing.size() == 1 ? "it" : "them") + " on.";
}

std::string profileStanceExplanation(const FilterSettings& settings) {
  if (settings.travelMode) return "Only traffic you explicitly allowed gets out, and nothing prompts.";
  switch (settings.defaultVerdict) {
    case Verdict::allow: return "A connection with no rule goes through.";
    case Verdict::deny: return "A connection with no rule is blocked.";
    case Verdict::ask: return "You decide each time an app with no rule connects.";
  }
  return "You decide each time an app with no rule connects.";
}

std::string profileDescription(const SceneProfile& profile) {
  return profileStanceExplanation(profile.settings) + " " + ProfileOutline::of(profile).summary();
}

std::vector<ProfileDetailRow> profileDetailRows(const SceneProfile& profile, bool showsPrompt) {
  std::vector<ProfileDetailRow> rows;
  if (!showsPrompt) {
    rows.push_back({"Prompt timeout", ProfileOutline::durationText(profile.settings.promptTimeout), true});
  }
  rows.push_back({"Traffic measuring", profile.settings.measureTraffic ? "On" : "Off", false});
  rows.push_back({"Asks again after", ProfileOutline::durationText(profile.settings.reAskInterval), true});
  return rows;
}

}  // namespace corvane
