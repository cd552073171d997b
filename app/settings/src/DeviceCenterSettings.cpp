#include "corvane/app/settings/DeviceCenterSettings.hpp"

namespace corvane {

std::unique_ptr<DeviceCenterSettings> DeviceCenterSettings::forSimulated(DeviceCenter* center) {
  if (!center || !center->isSimulated()) return nullptr;
  return std::make_unique<DeviceCenterSettings>(center);
}

std::unique_ptr<DeviceCenterSettings> DeviceCenterSettings::forCenter(DeviceCenter* center) {
  if (!center || (!center->isSimulated() && !center->monitor())) return nullptr;
  return std::make_unique<DeviceCenterSettings>(center);
}

DeviceCenterSettings::DeviceCenterSettings(DeviceCenter* center, QObject* parent)
    : DeviceSettingsBacking(parent), center_(center) {
  if (!center_) return;
  const auto changed = [this] { Q_EMIT this->changed(); };
  connect(center_, &DeviceCenter::monitoringEnabledChanged, this, changed);
  connect(center_, &DeviceCenter::simulatedAttributionAvailableChanged, this, changed);
  connect(center_, &DeviceCenter::notifySwitchesChanged, this, changed);
  connect(center_, &DeviceCenter::sessionsChanged, this, changed);
  connect(center_, &DeviceCenter::runningChanged, this, changed);
  connect(center_, &DeviceCenter::cameraAttributionChanged, this, changed);
}

DeviceSettingsState DeviceCenterSettings::state() const {
  DeviceSettingsState state;
  if (!center_) return state;
  state.monitoring = center_->monitoringEnabled();
  // Without a live monitor nothing else runs: the switch is the running state.
  state.running = center_->isSimulated() ? state.monitoring : center_->isRunning();
  state.attributionAvailable =
      center_->isSimulated() ? center_->simulatedAttributionAvailable() : center_->isCameraAttributionAvailable();
  state.notifyCamera = center_->notifiesStart(CaptureDevice::camera);
  state.notifyMicrophone = center_->notifiesStart(CaptureDevice::microphone);
  state.notificationsBlocked = center_->notifier() && center_->notifier()->isBlockedBySystem();
  state.historyCount = center_->isSimulated() ? center_->historyEventCount() : center_->events().size();
  return state;
}

void DeviceCenterSettings::setMonitoring(bool on) {
  if (center_) center_->setMonitoringEnabled(on);
}

void DeviceCenterSettings::setNotifyCamera(bool on) {
  if (center_) center_->setNotifiesStart(CaptureDevice::camera, on);
}

void DeviceCenterSettings::setNotifyMicrophone(bool on) {
  if (center_) center_->setNotifiesStart(CaptureDevice::microphone, on);
}

void DeviceCenterSettings::clearHistory() {
  if (center_) center_->clearHistory();
}

}  // namespace corvane
