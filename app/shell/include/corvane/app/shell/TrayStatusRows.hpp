#pragma once
// The tray panel's small rows as values: the update-lock notice, who uses the camera and the
// microphone, the five newest connections (or why there are none), the way into the unfinished
// set-up guide, and the footer's key caps. Pure; the rows that show ages take the date of their
// panel timeline's entry.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "corvane/app/devices/DeviceUsage.hpp"
#include "corvane/app/filtercontrol/SystemUnitState.hpp"
#include "corvane/app/kit/RootModelLink.hpp"
#include "corvane/app/overview/DeviceUseSummary.hpp"
#include "corvane/app/shell/PanelStatusLine.hpp"
#include "corvane/platform/Date.hpp"
#include "corvane/platform/Uuid.hpp"
#include "corvane/shared/records/FlowEvent.hpp"

namespace corvane {

class DesktopEntryIndex;

struct UpdateLockRowLook {
  std::string title;
  bool showsRestart = false;
  bool operator==(const UpdateLockRowLook&) const = default;
};

// "Paused until restart" with Restart Now while the record waits for a restart; otherwise (also
// without a record) "Paused for the update" with Unlock Now only.
UpdateLockRowLook updateLockRowLook(const std::optional<UpdateLockState>& record);

struct TrayDeviceRow {
  CaptureDevice device = CaptureDevice::camera;
  std::string symbol;
  std::string title;
  std::string summary;
  bool operator==(const TrayDeviceRow&) const = default;
};

// Camera first, then microphone; a device without uses has no row, and none in use gives none.
std::vector<TrayDeviceRow> trayDeviceRows(const std::vector<DeviceUse>& camera,
                                          const std::vector<DeviceUse>& microphone, Date now);

struct TrayRecentRow {
  Uuid id;
  Verdict verdict = Verdict::allow;
  std::string programPath;
  std::string name;
  std::string remote;
  std::string age;
  bool operator==(const TrayRecentRow&) const = default;
};

struct TrayRecent {
  // Empty while the placeholder shows.
  std::vector<TrayRecentRow> rows;
  std::string placeholder;
};

// The newest five flows while protection works and the filter is enabled; else the placeholder. The
// programs are named by `entries`, the desktop's program entries (none: their paths alone).
TrayRecent trayRecent(const std::vector<FlowEvent>& events, ProtectionStatus::Case status, bool filterEnabled, Date now,
                      const DesktopEntryIndex* entries);

struct SetupFacts {
  SystemUnitState::Case extension = SystemUnitState::Case::unknown;
  bool filterEnabled = false;
  bool connected = false;
  bool filterError = false;
  bool needsFailModeChoice = false;
};

// 0 (nothing done) to 4 (almost done).
int setupStepIndex(const SetupFacts& facts);
// "Four steps, about a minute." ... "Almost done."
std::string setupSubtitle(int stepIndex);

// The footer's key caps, shown in geek mode only: "Ctrl+O", "Ctrl+Q".
inline constexpr const char* openKeyCap = "Ctrl+O";
inline constexpr const char* quitKeyCap = "Ctrl+Q";

}  // namespace corvane
