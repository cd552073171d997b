#include "corvane/app/settings/DeviceSettingsRows.hpp"

namespace corvane {

namespace {

SettingsRowSpec deviceSwitch(std::string action, std::string label, std::string help, const DeviceInputs& in,
                             bool DeviceSettingsState::*field) {
  SettingsRowSpec row;
  row.action = std::move(action);
  row.label = std::move(label);
  row.help = std::move(help);
  if (!in.state) {
    row.control = SettingsControl::text;
    row.value = notAvailableYet;
    return row;
  }
  row.control = SettingsControl::toggle;
  row.on = (*in.state).*field;
  return row;
}

}  // namespace

std::string cameraAttributionText(const DeviceSettingsState& state) {
  if (!state.running) return "Monitor stopped";
  return state.attributionAvailable ? "Holders read from the kernel" : "Unavailable, camera apps show as unknown";
}

std::vector<SettingsGroupSpec> deviceGroups(const DeviceInputs& in) {
  SettingsGroupSpec group{.title = "",
                          .footer =
                              "Corvane only watches. It cannot stop an app from using the camera or microphone; "
                              "the system decides that. On your request it can force quit the app.",
                          .rows = {}};
  SettingsRowSpec monitor = deviceSwitch(DeviceActions::monitoring, "Monitor camera and microphone",
                                         "Shows in the tray which app is using them, and for how long.", in,
                                         &DeviceSettingsState::monitoring);
  monitor.large = true;
  monitor.locked = in.state.has_value() && in.lockSettings;
  group.rows.push_back(std::move(monitor));

  const bool monitoring = in.state && in.state->monitoring;
  SettingsRowSpec camera = deviceSwitch(DeviceActions::notifyCamera, "Notify me when the camera starts", "", in,
                                        &DeviceSettingsState::notifyCamera);
  SettingsRowSpec microphone = deviceSwitch(DeviceActions::notifyMicrophone, "Notify me when the microphone starts", "",
                                            in, &DeviceSettingsState::notifyMicrophone);
  camera.enabled = monitoring;
  microphone.enabled = monitoring;
  group.rows.push_back(std::move(camera));
  group.rows.push_back(std::move(microphone));

  if (in.state && in.state->notificationsBlocked) {
    SettingsRowSpec blocked;
    blocked.control = SettingsControl::buttons;
    blocked.label = "Notifications for Corvane are off in the desktop's settings.";
    blocked.labelSymbol = "exclamationmark.triangle";
    blocked.labelTone = Tone::Secondary;
    blocked.buttons = {{DeviceActions::openNotificationSettings, "Open Notification Settings"}};
    group.rows.push_back(std::move(blocked));
  }

  if (in.geek) {
    SettingsRowSpec attribution;
    attribution.control = SettingsControl::text;
    attribution.label = "Camera attribution";
    attribution.value = in.state ? cameraAttributionText(*in.state) : notAvailableYet;
    group.rows.push_back(std::move(attribution));

    SettingsRowSpec history;
    history.control = SettingsControl::buttons;
    history.label = "History";
    if (in.state) {
      history.value =
          std::to_string(in.state->historyCount) + " of " + std::to_string(deviceHistoryCapacity) + " events";
      history.buttons = {{DeviceActions::clearHistory, "Clear History", in.state->historyCount > 0}};
    } else {
      history.control = SettingsControl::text;
      history.value = notAvailableYet;
    }
    group.rows.push_back(std::move(history));
  }
  return {std::move(group)};
}

}  // namespace corvane
