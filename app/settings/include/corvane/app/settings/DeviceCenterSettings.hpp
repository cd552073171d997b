#pragma once
// The Camera and Mic pane's backing over the device centre, for a centre that runs simulated (demo
// mode): its monitoring switch, whose state is also whether anything runs, the demo's attribution
// flag, the start-notice switches and the size of its ledger. Demo notices are never posted, so
// the desktop never refuses them. A live centre has no monitor on this system yet: none is made
// for it, and the pane says so. Main thread.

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
