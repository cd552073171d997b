#include "corvane/app/devices/DeviceNotifier.hpp"

#include <QPointer>

namespace corvane {

namespace {

std::string key(CaptureDevice device) { return DeviceNotifier::keyPrefix + std::string(text(device)); }

}  // namespace

DeviceNotifier::DeviceNotifier(DesktopNotifierPtr notifier, UserDefaultsPtr defaults, QObject* parent)
    : QObject(parent), notifier_(std::move(notifier)), defaults_(std::move(defaults)), permission_(notifier_) {
  connect(&permission_, &NotificationPermission::changed, this, &DeviceNotifier::authorizationChanged);
  if (defaults_) {
    camera_ = defaults_->boolValue(key(CaptureDevice::camera)).value_or(true);
    microphone_ = defaults_->boolValue(key(CaptureDevice::microphone)).value_or(true);
  }
  if (notifier_ && (camera_ || microphone_)) permission_.refresh();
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
  if (on && notifier_) permission_.request();
}

bool DeviceNotifier::isBlockedBySystem() const {
  return (camera_ || microphone_) && permission_.authorization() == NotificationAuthorization::denied;
}

void DeviceNotifier::refreshAuthorization(std::function<void()> done) { permission_.refresh(std::move(done)); }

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
  if (permission_.deliverable()) {
    notifier_->post(notification(event), [](bool) {});
    return;
  }
  // The permission may have come since it was last read (a notification service started); the
  // notice goes only if the device's switch is still on once it is known.
  const QPointer<DeviceNotifier> self(this);
  permission_.request([self, event] {
    if (!self || !self->permission_.deliverable() || !self->isEnabled(event.usage.device)) return;
    self->notifier_->post(notification(event), [](bool) {});
  });
}

}  // namespace corvane
