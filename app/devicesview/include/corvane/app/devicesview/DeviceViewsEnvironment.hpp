#pragma once
// What the camera and microphone views read of the application besides the device centre: the
// present moment, the interface mode, the section shown and where a desktop application lives.
// The shell fills it. Main thread.

#include <QObject>
#include <optional>
#include <string>

#include "corvane/app/devices/DeviceCenter.hpp"
#include "corvane/platform/Date.hpp"

namespace corvane {

class DeviceViewsEnvironment : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  virtual DeviceCenter* devices() = 0;
  virtual Date now() const = 0;
  virtual bool isGeekMode() const = 0;
  // Shows the Camera & Mic section; nothing when it is shown already.
  virtual void openDevicesSection() = 0;
  // The program file of the desktop application `desktopID`; none when no such application is known.
  virtual std::optional<std::string> applicationPath(const std::string& desktopID) const = 0;

 Q_SIGNALS:
  void modeChanged();
};

}  // namespace corvane
