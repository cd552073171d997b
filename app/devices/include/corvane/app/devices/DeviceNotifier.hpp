#pragma once
// The notice that a program started using the camera or the microphone, through the application's
// one desktop notifier: "Camera in use" or "Microphone in use", one switch per device (on unless
// switched off, kept under "corvane.devices.notify.<device>"). A start met before the permission
// is known waits for it, and goes only if the device's switch is still on by then. Main thread.

#include <QObject>
#include <functional>

#include "corvane/app/devices/DeviceUsage.hpp"
#include "corvane/app/traffic/DesktopNotifier.hpp"
#include "corvane/app/traffic/NotificationPermission.hpp"
#include "corvane/platform/linux/UserDefaults.hpp"

namespace corvane {

class DeviceNotifier : public QObject {
  Q_OBJECT

 public:
  static constexpr const char* keyPrefix = "corvane.devices.notify.";
  static constexpr const char* thread = "corvane.devices";

  // No notifier: nothing is ever posted (demo mode). No defaults: the switches live in memory.
  DeviceNotifier(DesktopNotifierPtr notifier, UserDefaultsPtr defaults, QObject* parent = nullptr);

  bool isEnabled(CaptureDevice device) const;
  // Switching on asks for the permission when it is not decided yet.
  void setEnabled(bool on, CaptureDevice device);
  NotificationAuthorization authorization() const { return permission_.authorization(); }
  // A switch is on and the desktop takes no notifications.
  bool isBlockedBySystem() const;
  void refreshAuthorization(std::function<void()> done = {});

  // Announces a start (the device centre passes only fresh ones).
  void notify(const DeviceUsageEvent& event);

  static DesktopNotification notification(const DeviceUsageEvent& event);
  static std::string startSentence(const DeviceUsage& usage);

 Q_SIGNALS:
  void enabledChanged();
  void authorizationChanged();

 private:
  DesktopNotifierPtr notifier_;
  UserDefaultsPtr defaults_;
  bool camera_ = true;
  bool microphone_ = true;
  NotificationPermission permission_;
};

}  // namespace corvane
