#include "corvane/app/shell/TrayStatusRows.hpp"

#include <algorithm>
#include <cmath>

#include "corvane/shared/ruletools/DisplayWording.hpp"

namespace corvane {

UpdateLockRowLook updateLockRowLook(const std::optional<UpdateLockState>& record) {
  if (record && record->restartPending) return {"Paused until restart", true};
  return {"Paused for the update", false};
}

std::vector<TrayDeviceRow> trayDeviceRows(const std::vector<DeviceUse>& camera,
                                          const std::vector<DeviceUse>& microphone, Date now) {
  std::vector<TrayDeviceRow> rows;
  if (!camera.empty())
    rows.push_back({CaptureDevice::camera, "camera.fill", "Camera", deviceUsageSummary(camera, now)});
  if (!microphone.empty()) {
    rows.push_back({CaptureDevice::microphone, "mic.fill", "Microphone", deviceUsageSummary(microphone, now)});
  }
  return rows;
}

TrayRecent trayRecent(const std::vector<FlowEvent>& events, ProtectionStatus::Case status, bool filterEnabled, Date now,
                      const DesktopEntryIndex* entries) {
  TrayRecent recent;
  const bool working = !setupUnfinished(status);
  if (!events.empty() && working && filterEnabled) {
    const std::size_t shown = std::min<std::size_t>(events.size(), 5);
    recent.rows.reserve(shown);
    for (std::size_t i = 0; i < shown; ++i) {
      const FlowEvent& event = events[i];
      const bool named = event.remote.hostname && !event.remote.hostname->empty();
      recent.rows.push_back({event.id, event.verdict, event.app.path, displayNameFromPath(event.app, entries),
                             named ? *event.remote.hostname : event.remote.address, relativeAgeText(event.date, now)});
    }
    return recent;
  }
  recent.placeholder = judgesTraffic(status) ? "No connections yet. They show up here as apps reach out."
                                             : "Connections show up here once protection is on.";
  return recent;
}

int setupStepIndex(const SetupFacts& facts) {
  switch (facts.extension) {
    case SystemUnitState::Case::needsApproval:
    case SystemUnitState::Case::willActivateAfterReboot: return 1;
    case SystemUnitState::Case::active:
      if (!facts.filterEnabled || !facts.connected) return 2;
      if (facts.filterError) return 2;
      return facts.needsFailModeChoice ? 3 : 4;
    default: return 0;
  }
}

std::string setupSubtitle(int stepIndex) {
  switch (stepIndex) {
    case 1: return "Three of four steps left, about a minute.";
    case 2: return "Two of four steps left, about a minute.";
    case 3: return "One step left, about a minute.";
    case 4: return "Almost done.";
    default: return "Four steps, about a minute.";
  }
}

}  // namespace corvane
