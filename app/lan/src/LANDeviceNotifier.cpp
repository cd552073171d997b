#include "corvane/app/lan/LANDeviceNotifier.hpp"

#include <QPointer>

namespace corvane {

LANDeviceNotifier::LANDeviceNotifier(DesktopNotifierPtr notifier, UserDefaultsPtr defaults, QObject* parent)
    : QObject(parent), notifier_(std::move(notifier)), defaults_(std::move(defaults)) {
  if (!notifier_) return;
  if (defaults_) enabled_ = defaults_->boolValue(enabledKey).value_or(false);
  connect(notifier_.get(), &DesktopNotifier::authorizationMayHaveChanged, this, [this] { refreshAuthorization(); });
  if (enabled_) refreshAuthorization();
}

void LANDeviceNotifier::setEnabled(bool on) {
  if (on != enabled_) {
    enabled_ = on;
    Q_EMIT enabledChanged();
  }
  if (defaults_) (void)defaults_->setBool(enabledKey, on);
  if (!on || !notifier_) return;
  const QPointer<LANDeviceNotifier> self(this);
  refreshAuthorization([self] {
    if (!self || self->authorization_ != NotificationAuthorization::notDetermined) return;
    self->notifier_->requestAuthorization([self](bool granted) {
      if (!self) return;
      self->store(granted ? NotificationAuthorization::authorized : NotificationAuthorization::denied);
      self->refreshAuthorization();
    });
  });
}

void LANDeviceNotifier::refreshAuthorization(std::function<void()> done) {
  if (!notifier_) {
    if (done) done();
    return;
  }
  const QPointer<LANDeviceNotifier> self(this);
  notifier_->readAuthorization([self, done = std::move(done)](NotificationAuthorization authorization) {
    if (!self) return;
    self->store(authorization);
    if (done) done();
  });
}

void LANDeviceNotifier::store(NotificationAuthorization authorization) {
  if (authorization == authorization_) return;
  authorization_ = authorization;
  Q_EMIT authorizationChanged();
}

DesktopNotification LANDeviceNotifier::notification(const LANDevice& device) {
  return DesktopNotification{QString::fromStdString("lan." + device.mac), QStringLiteral("New device on your network"),
                             QString::fromStdString(device.displayName() + " at " + device.ip + " just appeared."),
                             QString(thread)};
}

void LANDeviceNotifier::post(const LANDevice& device) {
  if (!enabled_ || !notifier_) return;
  if (authorization_ != NotificationAuthorization::authorized &&
      authorization_ != NotificationAuthorization::provisional) {
    return;
  }
  notifier_->post(notification(device), [](bool) {});
}

}  // namespace corvane
