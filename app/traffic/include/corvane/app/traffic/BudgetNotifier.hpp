#pragma once
// Where budget alerts go: a desktop notification service. On this desktop the service is whoever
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
struct BudgetNotification {
  QString identifier;
  QString title;
  QString body;
  QString thread;
  bool operator==(const BudgetNotification&) const = default;
};

class BudgetNotifier : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  // Reads the current permission; `done` runs on the main thread, later or at once.
  virtual void readAuthorization(std::function<void(NotificationAuthorization)> done) = 0;
  // Asks the user for permission to alert with sound; `done` gets whether it was granted.
  virtual void requestAuthorization(std::function<void(bool granted)> done) = 0;
  // Delivers the alert at once; `done` gets, on the main thread, later or at once, whether the
  // service took it.
  virtual void post(const BudgetNotification& notification, std::function<void(bool shown)> done) = 0;

 Q_SIGNALS:
  // The permission may have changed (a notification service came or went).
  void authorizationMayHaveChanged();
};

using BudgetNotifierPtr = std::shared_ptr<BudgetNotifier>;

}  // namespace corvane
