#pragma once
// The root model as the camera and microphone views see it: the device centre, the clock, the
// interface mode and the navigation, handed in by whoever builds it. It holds nothing of its own.
// Main thread.

#include <QPointer>

#include "corvane/app/devices/DeviceCenter.hpp"
#include "corvane/app/devicesview/DeviceViewsEnvironment.hpp"
#include "corvane/app/shell/AppNavigation.hpp"
#include "corvane/app/shell/InterfaceSettings.hpp"
#include "corvane/platform/Clock.hpp"

namespace corvane {

class AppDeviceViewsEnvironment final : public DeviceViewsEnvironment {
  Q_OBJECT

 public:
  struct Parts {
    // Held weakly: the views find none once the centres are gone.
    QPointer<DeviceCenter> devices;
    // None: the wall clock.
    ClockPtr clock;
    // Held weakly: with none, opening the devices section does nothing.
    QPointer<AppNavigation> navigation;
    QPointer<InterfaceSettings> interface;
  };

  explicit AppDeviceViewsEnvironment(Parts parts, QObject* parent = nullptr);

  DeviceCenter* devices() override { return parts_.devices.data(); }
  Date now() const override;
  bool isGeekMode() const override { return parts_.interface && parts_.interface->mode() == UIMode::geek; }
  void openDevicesSection() override;
  std::optional<std::string> applicationPath(const std::string& desktopID) const override;

 private:
  Parts parts_;
};

}  // namespace corvane
