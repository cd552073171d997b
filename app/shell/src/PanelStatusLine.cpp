#include "corvane/app/shell/PanelStatusLine.hpp"

#include <cmath>
#include <cstdint>

#include "corvane/app/connections/ConnectionTexts.hpp"

namespace corvane {

namespace {

std::string lockedLine(const PanelStatusInputs& inputs, Date now) {
  const std::optional<Date>& until = inputs.restrictions.updateLockUntil;
  const bool updateLockHolds = until && *until > now;
  if (updateLockHolds && inputs.updateLock && inputs.updateLock->restartPending) return "Restart to finish the update";
  if (updateLockHolds && !inputs.restrictions.networkLock) return "Network paused for the update";
  return "Cut off from the network";
}

std::string countsLine(const PanelStatusInputs& inputs) {
  std::int64_t total = 0;
  std::int64_t blocked = 0;
  if (inputs.events) {
    total = static_cast<std::int64_t>(inputs.events->size());
    for (const FlowEvent& event : *inputs.events) {
      if (event.verdict == Verdict::deny) ++blocked;
    }
  }
  return groupedNumber(total) + " connections, " + groupedNumber(blocked) + " blocked";
}

// "Wi-Fi Office, " from the first Wi-Fi interface when it names its network; later radios are not
// looked at.
std::string networkPrefix(const PanelStatusInputs& inputs) {
  if (!inputs.interfaces) return {};
  for (const InterfaceStat& stat : *inputs.interfaces) {
    if (stat.kind != InterfaceKind::wifi) continue;
    if (stat.wifi && stat.wifi->ssid && !stat.wifi->ssid->empty()) return "Wi-Fi " + *stat.wifi->ssid + ", ";
    return {};
  }
  return {};
}

}  // namespace

std::string panelStatusLine(const PanelStatusInputs& inputs, Date now) {
  switch (inputs.status) {
    case ProtectionStatus::Case::notInstalled: return "Filter not installed";
    case ProtectionStatus::Case::needsApproval: return "Approve in Settings";
    case ProtectionStatus::Case::restartRequired: return "Restart to finish installing";
    case ProtectionStatus::Case::off: return "Protection is off";
    case ProtectionStatus::Case::connecting: return "Waiting for the filter";
    case ProtectionStatus::Case::protected_: return countsLine(inputs);
    case ProtectionStatus::Case::travel: return "Only what your rules allow, nothing asked";
    case ProtectionStatus::Case::locked: return lockedLine(inputs, now);
    case ProtectionStatus::Case::problem:
      if (inputs.isDemo) return inputs.demoFilterEnabled ? "Filter active (demo)" : "Filter disabled (demo)";
      return inputs.filterErrorText;
  }
  return {};
}

std::string panelStatusLineWithNetwork(const PanelStatusInputs& inputs, Date now) {
  const std::string prefix = judgesTraffic(inputs.status) ? networkPrefix(inputs) : std::string();
  switch (inputs.status) {
    case ProtectionStatus::Case::travel:
      return prefix.empty() ? "Only rule-allowed traffic" : prefix + "only rule-allowed traffic";
    case ProtectionStatus::Case::protected_:
      if (inputs.protectedSince) return prefix + "protected for " + protectedDurationText(*inputs.protectedSince, now);
      return prefix + panelStatusLine(inputs, now);
    default: return panelStatusLine(inputs, now);
  }
}

std::string protectedDurationText(Date since, Date now) {
  const double span = now - since;
  const std::int64_t seconds = span > 0 ? static_cast<std::int64_t>(std::trunc(span)) : 0;
  if (seconds >= 3600) return std::to_string(seconds / 3600) + " h " + std::to_string(seconds % 3600 / 60) + " m";
  if (seconds < 60) return "under a minute";
  return std::to_string(seconds / 60) + " m";
}

}  // namespace corvane
