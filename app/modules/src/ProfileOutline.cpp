#include "corvane/app/modules/ProfileOutline.hpp"

#include <cmath>
#include <cstdint>
#include <utility>

namespace corvane {
namespace {

ProfileOutline::Stance stanceOf(const FilterSettings& settings) {
  if (settings.travelMode) return ProfileOutline::Stance::travel;
  switch (settings.defaultVerdict) {
    case Verdict::allow: return ProfileOutline::Stance::allow;
    case Verdict::deny: return ProfileOutline::Stance::deny;
    case Verdict::ask: return ProfileOutline::Stance::ask;
  }
  return ProfileOutline::Stance::ask;
}

ProfileOutline outlineFrom(const FilterSettings& settings, std::set<ModuleID> modules) {
  ProfileOutline outline;
  outline.stance = stanceOf(settings);
  outline.modules = std::move(modules);
  outline.measureTraffic = settings.measureTraffic;
  outline.promptTimeout = settings.promptTimeout;
  outline.reAskInterval = settings.reAskInterval;
  return outline;
}

std::string_view stancePhrase(ProfileOutline::Stance stance) {
  switch (stance) {
    case ProfileOutline::Stance::allow: return "Allows new connections";
    case ProfileOutline::Stance::ask: return "Asks about new connections";
    case ProfileOutline::Stance::deny: return "Blocks new connections";
    case ProfileOutline::Stance::travel: return "Blocks everything without an allow rule";
  }
  return "";
}

// A NaN on either side counts as a difference.
bool durationsDiffer(double a, double b) { return !(a == b); }

}  // namespace

std::string_view title(ProfileColumn column) {
  switch (column) {
    case ProfileColumn::stance: return "New connections";
    case ProfileColumn::blocklist: return "Blocklist";
    case ProfileColumn::inbound: return "Inbound";
    case ProfileColumn::dataBudget: return "Data Budget";
    case ProfileColumn::promptTimeout: return "Prompt";
  }
  return "";
}

std::string_view stanceWord(ProfileOutline::Stance stance) {
  switch (stance) {
    case ProfileOutline::Stance::allow: return "allowed";
    case ProfileOutline::Stance::ask: return "asked";
    case ProfileOutline::Stance::deny: return "blocked";
    case ProfileOutline::Stance::travel: return "Travel Mode";
  }
  return "";
}

ProfileOutline ProfileOutline::of(const FilterSettings& settings, const ModuleActivations& activations) {
  std::set<ModuleID> modules;
  for (ModuleID id : SceneProfile::switchedModules) {
    if (activations.isEnabled(id)) modules.insert(id);
  }
  return outlineFrom(settings, std::move(modules));
}

ProfileOutline ProfileOutline::of(const SceneProfile& profile) {
  return outlineFrom(profile.settings, profile.enabledModules);
}

std::string ProfileOutline::summary() const {
  std::vector<std::string_view> phrases{stancePhrase(stance)};
  static constexpr std::pair<ModuleID, const char*> modulePhrases[] = {
      {ModuleID::trackerBlocker, "blocks trackers"},         {ModuleID::inboundFirewall, "blocks inbound connections"},
      {ModuleID::vpnKillSwitch, "arms the VPN kill switch"}, {ModuleID::wifiGuard, "guards public Wi-Fi"},
      {ModuleID::dataBudget, "tracks data budgets"},         {ModuleID::processGuard, "watches processes"},
  };
  for (const auto& [id, phrase] : modulePhrases) {
    if (modules.contains(id)) phrases.push_back(phrase);
  }
  if (measureTraffic && !modules.contains(ModuleID::dataBudget)) phrases.push_back("measures traffic");
  std::string sentence;
  for (std::string_view phrase : phrases) {
    if (!sentence.empty()) sentence += ", ";
    sentence += phrase;
  }
  return sentence + ".";
}

std::vector<std::string> ProfileOutline::changes(const ProfileOutline& after) const {
  std::vector<std::string> lines;
  if (stance != after.stance) {
    lines.push_back("New connections: " + std::string(stanceWord(after.stance)) + ", now " +
                    std::string(stanceWord(stance)));
  }
  for (ModuleID id : SceneProfile::switchedModules) {
    const bool on = after.modules.contains(id);
    if (modules.contains(id) == on) continue;
    lines.push_back(std::string(on ? "Turns on " : "Turns off ") + ModuleManifest::manifest(id).name);
  }
  if (measureTraffic != after.measureTraffic) {
    lines.push_back(after.measureTraffic ? "Starts measuring traffic" : "Stops measuring traffic");
  }
  if (durationsDiffer(promptTimeout, after.promptTimeout)) {
    lines.push_back("Prompt timeout: " + durationText(after.promptTimeout) + ", now " + durationText(promptTimeout));
  }
  if (durationsDiffer(reAskInterval, after.reAskInterval)) {
    lines.push_back("Asks again after: " + durationText(after.reAskInterval) + ", now " + durationText(reAskInterval));
  }
  return lines;
}

std::set<ProfileColumn> ProfileOutline::differingColumns(const ProfileOutline& other) const {
  std::set<ProfileColumn> columns;
  if (stance != other.stance) columns.insert(ProfileColumn::stance);
  const auto differs = [&](ModuleID id) { return modules.contains(id) != other.modules.contains(id); };
  if (differs(ModuleID::trackerBlocker)) columns.insert(ProfileColumn::blocklist);
  if (differs(ModuleID::inboundFirewall)) columns.insert(ProfileColumn::inbound);
  if (differs(ModuleID::dataBudget)) columns.insert(ProfileColumn::dataBudget);
  if (durationsDiffer(promptTimeout, other.promptTimeout)) columns.insert(ProfileColumn::promptTimeout);
  return columns;
}

std::string ProfileOutline::durationText(double seconds) {
  // Beyond what a whole number of seconds can hold, nothing sensible can be said in minutes.
  if (!std::isfinite(seconds) || std::fabs(seconds) > 9.2e18) return "-- s";
  const auto n = static_cast<std::int64_t>(std::round(seconds));
  if (n < 60 || n % 60 != 0) return std::to_string(n) + " s";
  return std::to_string(n / 60) + " min";
}

}  // namespace corvane
