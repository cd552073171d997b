#pragma once
// The root model as the camera and microphone views see it: the device centre, the clock, the
// interface mode and the navigation of AppModel. It holds nothing of its own. Main thread.

#include <QPointer>

#include "corvane/app/devicesview/DeviceViewsEnvironment.hpp"
#include "corvane/app/shell/AppModel.hpp"
#include "corvane/app/shell/InterfaceSettings.hpp"

namespace corvane {

class AppDeviceViewsEnvironment final : public DeviceViewsEnvironment {
  Q_OBJECT

 public:
  AppDeviceViewsEnvironment(AppModel* model, InterfaceSettings* interface, QObject* parent = nullptr);

  DeviceCenter* devices() override { return model_ ? &model_->centres().devices() : nullptr; }
  Date now() const override;
  bool isGeekMode() const override { return interface_ && interface_->mode() == UIMode::geek; }
  void openDevicesSection() override;
  std::optional<std::string> applicationPath(const std::string& desktopID) const override;

 private:
  QPointer<AppModel> model_;
  QPointer<InterfaceSettings> interface_;
};

}  // namespace corvane
