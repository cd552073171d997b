#pragma once
// The last known permission of the one desktop notifier, for an area whose notices the user
// switches on: read again whenever the notifier says it may have changed, and asked of the desktop
// only while it is undecided. Main thread only.

#include <QObject>
#include <functional>

#include "corvane/app/traffic/DesktopNotifier.hpp"

namespace corvane {

class NotificationPermission : public QObject {
  Q_OBJECT

 public:
  // No notifier: the permission stays undecided and nothing is ever read or asked.
  explicit NotificationPermission(DesktopNotifierPtr notifier, QObject* parent = nullptr);

  NotificationAuthorization authorization() const { return authorization_; }
  // Whether a notice posted now would be shown.
  bool deliverable() const;

  // Reads the permission again; `done` (optional) runs after it is stored.
  void refresh(std::function<void()> done = {});
  // Reads it, and while it is still undecided asks the desktop; `done` (optional) runs once the
  // permission read or answered is stored.
  void request(std::function<void()> done = {});

 Q_SIGNALS:
  void changed();

 private:
  void store(NotificationAuthorization authorization);

  DesktopNotifierPtr notifier_;
  NotificationAuthorization authorization_ = NotificationAuthorization::notDetermined;
};

}  // namespace corvane
