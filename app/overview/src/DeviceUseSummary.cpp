#include "corvane/app/overview/DeviceUseSummary.hpp"

#include "corvane/app/devicesview/DeviceUsageTexts.hpp"

namespace corvane {

std::string deviceUsageSummary(const std::vector<DeviceUse>& uses, Date now) {
  using devicetexts::appPhrase;
  if (uses.empty()) return "not in use";
  if (uses.size() == 1) {
    std::string text = appPhrase(uses.front().usage);
    if (uses.front().start) text += ", " + devicetexts::usageDurationText(now - *uses.front().start);
    return text;
  }
  if (uses.size() == 2) return appPhrase(uses[0].usage) + " and " + appPhrase(uses[1].usage);
  return appPhrase(uses[0].usage) + " and " + std::to_string(uses.size() - 1) + " more";
}

}  // namespace corvane
