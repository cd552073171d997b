#include "corvane/app/overview/DeviceUseSummary.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace corvane {

namespace {

std::string programLabel(const DeviceUsage& usage) {
  if (usage.attribution == AttributionConfidence::unknown) return "an unknown app";
  std::string name = usage.app && usage.app->displayName && !usage.app->displayName->empty()
                         ? *usage.app->displayName
                         : std::string("Unknown app");
  if (usage.attribution == AttributionConfidence::inferred) return "probably " + name;
  return name;
}

std::string inUseText(double seconds) {
  const auto whole = static_cast<std::int64_t>(std::max(0.0, std::trunc(seconds)));
  if (whole < 60) return std::to_string(whole) + " s";
  if (whole < 3600) return std::to_string(whole / 60) + " min";
  if (whole % 3600 < 60) return std::to_string(whole / 3600) + " h";
  return std::to_string(whole / 3600) + " h " + std::to_string(whole % 3600 / 60) + " min";
}

}  // namespace

std::string deviceUsageSummary(const std::vector<MenuDeviceUse>& uses, Date now) {
  if (uses.empty()) return "not in use";
  if (uses.size() == 1) {
    std::string text = programLabel(uses.front().usage);
    if (uses.front().start) text += ", " + inUseText(now - *uses.front().start);
    return text;
  }
  if (uses.size() == 2) return programLabel(uses[0].usage) + " and " + programLabel(uses[1].usage);
  return programLabel(uses[0].usage) + " and " + std::to_string(uses.size() - 1) + " more";
}

}  // namespace corvane
