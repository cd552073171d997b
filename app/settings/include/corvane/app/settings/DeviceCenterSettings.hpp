#pragma once
// The Camera and Mic pane's backing over the device centre. Simulated (demo mode): its monitoring
// switch, whose state is also whether anything runs, the demo's attribution flag, the start-notice
// switches and the size of its ledger; demo notices are never posted, so the desktop never refuses
// them. Live: the switch, whether the monitor runs, whether the sound server names camera users,
// the start notifier's switches and whether the desktop refuses its notices, and the monitor's
// events. A live centre without a monitor gets none, and the pane says it is not available.
// Main thread.

#include <QPointer>
#include <memory>

#include "corvane/app/devices/DeviceCenter.hpp"
#include "corvane/app/settings/SettingsEnvironment.hpp"

namespace corvane {

class DeviceCenterSettings final : public DeviceSettingsBacking {
  Q_OBJECT

 public:
  // None unless `center` runs simulated.
  static std::unique_ptr<DeviceCenterSettings> forSimulated(DeviceCenter* center);
  // None unless `center` runs simulated or over a live monitor.
  static std::unique_ptr<DeviceCenterSettings> forCenter(DeviceCenter* center);

  explicit DeviceCenterSettings(DeviceCenter* center, QObject* parent = nullptr);

  DeviceSettingsState state() const override;
  void setMonitoring(bool on) override;
  void setNotifyCamera(bool on) override;
  void setNotifyMicrophone(bool on) override;
  void clearHistory() override;

 private:
  QPointer<DeviceCenter> center_;
};

}  // namespace corvane
