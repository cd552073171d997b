#pragma once
// Announces devices that join the local network through the application's one desktop notifier:
// "New device on your network", when the user has switched the notices on (off by default, kept
// under "corvane.lan.notify") and the desktop has a notification service. It keeps the last known
// permission for the Network section. Main thread only.

#include <QObject>
#include <functional>

#include "corvane/app/lan/LANDevice.hpp"
#include "corvane/app/traffic/DesktopNotifier.hpp"
#include "corvane/app/traffic/NotificationPermission.hpp"
#include "corvane/platform/linux/UserDefaults.hpp"

namespace corvane {

class LANDeviceNotifier : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool isEnabled READ isEnabled WRITE setEnabled NOTIFY enabledChanged)

 public:
  static constexpr const char* enabledKey = "corvane.lan.notify";
  static constexpr const char* thread = "corvane.lan";

  // No notifier: the switch reads off and nothing is ever posted. No defaults: the switch lives
  // in memory only.
  LANDeviceNotifier(DesktopNotifierPtr notifier, UserDefaultsPtr defaults, QObject* parent = nullptr);

  bool isEnabled() const { return enabled_; }
  // The user's switch; switching on asks for the permission when it is not decided yet.
  void setEnabled(bool on);
  NotificationAuthorization authorization() const { return permission_.authorization(); }

  // Reads the permission again; `done` (optional) runs after it is stored.
  void refreshAuthorization(std::function<void()> done = {});
  // The notice for a device just seen for the first time, when switched on and allowed.
  void post(const LANDevice& device);

  // The notice's texts for a device.
  static DesktopNotification notification(const LANDevice& device);

 Q_SIGNALS:
  void enabledChanged();
  void authorizationChanged();

 private:
  DesktopNotifierPtr notifier_;
  UserDefaultsPtr defaults_;
  bool enabled_ = false;
  NotificationPermission permission_;
};

}  // namespace corvane
