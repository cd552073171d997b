#include "corvane/app/devices/DeviceNotifier.hpp"

#include <QPointer>

namespace corvane {

namespace {

std::string key(CaptureDevice device) { return DeviceNotifier::keyPrefix + std::string(text(device)); }

}  // namespace

DeviceNotifier::DeviceNotifier(DesktopNotifierPtr notifier, UserDefaultsPtr defaults, QObject* parent)
    : QObject(parent), notifier_(std::move(notifier)), defaults_(std::move(defaults)) {
  if (defaults_) {
    camera_ = defaults_->boolValue(key(CaptureDevice::camera)).value_or(true);
    microphone_ = defaults_->boolValue(key(CaptureDevice::microphone)).value_or(true);
  }
  if (!notifier_) return;
  connect(notifier_.get(), &DesktopNotifier::authorizationMayHaveChanged, this, [this] { refreshAuthorization(); });
  if (camera_ || microphone_) refreshAuthorization();
}

bool DeviceNotifier::isEnabled(CaptureDevice device) const {
  return device == CaptureDevice::camera ? camera_ : microphone_;
}

void DeviceNotifier::setEnabled(bool on, CaptureDevice device) {
  bool& value = device == CaptureDevice::camera ? camera_ : microphone_;
  if (value != on) {
    value = on;
    Q_EMIT enabledChanged();
  }
  if (defaults_) (void)defaults_->setBool(key(device), on);
  if (!on || !notifier_) return;
  const QPointer<DeviceNotifier> self(this);
  refreshAuthorization([self] {
    if (!self || self->authorization_ != NotificationAuthorization::notDetermined) return;
    self->notifier_->requestAuthorization([self](bool granted) {
      if (!self) return;
      self->store(granted ? NotificationAuthorization::authorized : NotificationAuthorization::denied);
      self->refreshAuthorization();
    });
  });
}

bool DeviceNotifier::isBlockedBySystem() const {
  return (camera_ || microphone_) && authorization_ == NotificationAuthorization::denied;
}

void DeviceNotifier::refreshAuthorization(std::function<void()> done) {
  if (!notifier_) {
    if (done) done();
    return;
  }
  const QPointer<DeviceNotifier> self(this);
  notifier_->readAuthorization([self, done = std::move(done)](NotificationAuthorization authorization) {
    if (!self) return;
    self->store(authorization);
    if (done) done();
  });
}

void DeviceNotifier::store(NotificationAuthorization authorization) {
  if (authorization == authorization_) return;
  authorization_ = authorization;
  Q_EMIT authorizationChanged();
}

bool DeviceNotifier::deliverable() const {
  return authorization_ == NotificationAuthorization::authorized ||
         authorization_ == NotificationAuthorization::provisional;
}

std::string DeviceNotifier::startSentence(const DeviceUsage& usage) {
  const std::string device(text(usage.device));
  const std::string app = usage.app ? label(*usage.app) : std::string("Unknown app");
  switch (usage.attribution) {
    case AttributionConfidence::exact: return app + " started using the " + device + ".";
    case AttributionConfidence::inferred:
      return "Probably " + app + " started using the " + device + ". Attribution is inferred.";
    case AttributionConfidence::unknown: break;
  }
  return "An app started using the " + device + ". Corvane could not tell which one.";
}

DesktopNotification DeviceNotifier::notification(const DeviceUsageEvent& event) {
  const bool camera = event.usage.device == CaptureDevice::camera;
  return DesktopNotification{QString::fromStdString(event.id.text()),
                             camera ? QStringLiteral("Camera in use") : QStringLiteral("Microphone in use"),
                             QString::fromStdString(startSentence(event.usage)), QString(thread)};
}

void DeviceNotifier::notify(const DeviceUsageEvent& event) {
  if (event.transition != DeviceUsageTransition::started || !notifier_) return;
  if (!isEnabled(event.usage.device)) return;
  if (deliverable()) {
    notifier_->post(notification(event), [](bool) {});
    return;
  }
  // The permission may have come since it was last read (a notification service started).
  const QPointer<DeviceNotifier> self(this);
  const auto deliverIfAllowed = [self, event] {
    if (!self || !self->deliverable() || !self->isEnabled(event.usage.device)) return;
    self->notifier_->post(notification(event), [](bool) {});
  };
  refreshAuthorization([self, deliverIfAllowed] {
    if (!self) return;
    if (self->authorization_ != NotificationAuthorization::notDetermined) {
      deliverIfAllowed();
      return;
    }
    self->notifier_->requestAuthorization([self, deliverIfAllowed](bool granted) {
      if (!self) return;
      self->store(granted ? NotificationAuthorization::authorized : NotificationAuthorization::denied);
      deliverIfAllowed();
    });
  });
}

}  // namespace corvane
