#include "corvane/app/traffic/NotificationPermission.hpp"

#include <QPointer>

namespace corvane {

NotificationPermission::NotificationPermission(DesktopNotifierPtr notifier, QObject* parent)
    : QObject(parent), notifier_(std::move(notifier)) {
  if (notifier_) {
    connect(notifier_.get(), &DesktopNotifier::authorizationMayHaveChanged, this, [this] { refresh(); });
  }
}

bool NotificationPermission::deliverable() const {
  return authorization_ == NotificationAuthorization::authorized ||
         authorization_ == NotificationAuthorization::provisional;
}

void NotificationPermission::refresh(std::function<void()> done) {
  if (!notifier_) {
    if (done) done();
    return;
  }
  const QPointer<NotificationPermission> self(this);
  notifier_->readAuthorization([self, done = std::move(done)](NotificationAuthorization authorization) {
    if (!self) return;
    self->store(authorization);
    if (done) done();
  });
}

void NotificationPermission::request(std::function<void()> done) {
  const QPointer<NotificationPermission> self(this);
  refresh([self, done = std::move(done)]() mutable {
    if (!self) return;
    if (!self->notifier_ || self->authorization_ != NotificationAuthorization::notDetermined) {
      if (done) done();
      return;
    }
    self->notifier_->requestAuthorization([self, done = std::move(done)](bool granted) {
      if (!self) return;
      self->store(granted ? NotificationAuthorization::authorized : NotificationAuthorization::denied);
      if (done) done();
    });
  });
}

void NotificationPermission::store(NotificationAuthorization authorization) {
  if (authorization == authorization_) return;
  authorization_ = authorization;
  Q_EMIT changed();
}

}  // namespace corvane
