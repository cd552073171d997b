#pragma once
// Where the application's alerts go (budgets, the process guard, throttling, the VPN kill switch,
// the Wi-Fi guard, devices): one desktop notification service. On this desktop the service is whoever
// owns org.freedesktop.Notifications on the session bus, or the program the bus starts for that
// name; "authorised" means there is one, since the freedesktop protocol has no per-application
// permission to ask for.

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

namespace corvane {

enum class NotificationAuthorization { notDetermined, denied, authorized, provisional };

// One alert as posted: `identifier` names it (the same identifier replaces an earlier one where
// the service allows), `thread` groups the alerts of one kind.
struct DesktopNotification {
  QString identifier;
  QString title;
  QString body;
  QString thread;
  bool operator==(const DesktopNotification&) const = default;
};

class DesktopNotifier : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  // Reads the current permission; `done` runs on the main thread, later or at once.
  virtual void readAuthorization(std::function<void(NotificationAuthorization)> done) = 0;
  // Asks the user for permission to alert with sound; `done` gets whether it was granted.
  virtual void requestAuthorization(std::function<void(bool granted)> done) = 0;
  // Delivers the alert at once; `done` gets, on the main thread, later or at once, whether the
  // service took it.
  virtual void post(const DesktopNotification& notification, std::function<void(bool shown)> done) = 0;

 Q_SIGNALS:
  // The permission may have changed (a notification service came or went).
  void authorizationMayHaveChanged();
};

using DesktopNotifierPtr = std::shared_ptr<DesktopNotifier>;

}  // namespace corvane
