#pragma once
// The application's alerts as freedesktop notifications: Notify on org.freedesktop.Notifications over a
// D-Bus connection (the session bus in the application; a private bus in tests), with the
// application's desktop entry as hint. Permission is whether the name has an owner; a watcher on
// the name tells the centre when a service starts or stops.

#include <QDBusConnection>
#include <QDBusServiceWatcher>

#include "corvane/app/traffic/DesktopNotifier.hpp"

namespace corvane {

class DesktopNotificationService final : public DesktopNotifier {
  Q_OBJECT

 public:
  static constexpr const char* serviceName = "org.freedesktop.Notifications";
  static constexpr const char* objectPath = "/org/freedesktop/Notifications";
  // The application's desktop entry (packaging/quillot.corvane.desktop), without ".desktop".
  static constexpr const char* desktopEntry = "quillot.corvane";

  explicit DesktopNotificationService(QDBusConnection bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);

  void readAuthorization(std::function<void(NotificationAuthorization)> done) override;
  // Nothing to ask on this desktop: granted exactly when a service runs or the bus can start one.
  void requestAuthorization(std::function<void(bool granted)> done) override;
  void post(const DesktopNotification& notification, std::function<void(bool shown)> done) override;

 private:
  QDBusConnection bus_;
  QDBusServiceWatcher watcher_;
};

}  // namespace corvane
