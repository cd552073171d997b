#pragma once
// The Camera and Mic pane: monitoring and its notifications, the warning while the desktop blocks
// them, and in geek mode camera attribution and the usage history. Camera and microphone
// monitoring reaches the pane through a small port (DeviceSettingsBacking); without one every row
// says that it is not available yet. Pure values.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "corvane/app/settings/SettingsRows.hpp"

namespace corvane {

inline constexpr const char* notAvailableYet = "Not available yet";
// The usage ledger's capacity (DeviceCenter::historyCapacity), shown as a fixed figure.
inline constexpr std::size_t deviceHistoryCapacity = 200;

// What the monitoring's owner holds, read when the pane draws.
struct DeviceSettingsState {
  bool monitoring = false;
  bool running = false;
  bool attributionAvailable = false;
  bool notifyCamera = false;
  bool notifyMicrophone = false;
  // A notify switch is on and the desktop refuses the application's notifications.
  bool notificationsBlocked = false;
  std::size_t historyCount = 0;
};

struct DeviceInputs {
  // None: camera and microphone monitoring is not on this system yet.
  std::optional<DeviceSettingsState> state;
  bool lockSettings = false;
  bool geek = false;
};

namespace DeviceActions {
inline constexpr const char* monitoring = "monitoring";
inline constexpr const char* notifyCamera = "notifyCamera";
inline constexpr const char* notifyMicrophone = "notifyMicrophone";
inline constexpr const char* openNotificationSettings = "openNotificationSettings";
inline constexpr const char* clearHistory = "clearHistory";
}  // namespace DeviceActions

std::string cameraAttributionText(const DeviceSettingsState& state);
std::vector<SettingsGroupSpec> deviceGroups(const DeviceInputs& inputs);

}  // namespace corvane
