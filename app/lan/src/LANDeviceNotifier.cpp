#include "corvane/app/lan/LANDeviceNotifier.hpp"

namespace corvane {

LANDeviceNotifier::LANDeviceNotifier(DesktopNotifierPtr notifier, UserDefaultsPtr defaults, QObject* parent)
    : QObject(parent), notifier_(std::move(notifier)), defaults_(std::move(defaults)), permission_(notifier_) {
  connect(&permission_, &NotificationPermission::changed, this, &LANDeviceNotifier::authorizationChanged);
  if (!notifier_) return;
  if (defaults_) enabled_ = defaults_->boolValue(enabledKey).value_or(false);
  if (enabled_) permission_.refresh();
}

void LANDeviceNotifier::setEnabled(bool on) {
  if (on != enabled_) {
    enabled_ = on;
    Q_EMIT enabledChanged();
  }
  if (defaults_) (void)defaults_->setBool(enabledKey, on);
  if (on && notifier_) permission_.request();
}

void LANDeviceNotifier::refreshAuthorization(std::function<void()> done) { permission_.refresh(std::move(done)); }

DesktopNotification LANDeviceNotifier::notification(const LANDevice& device) {
  return DesktopNotification{QString::fromStdString("lan." + device.mac), QStringLiteral("New device on your network"),
                             QString::fromStdString(device.displayName() + " at " + device.ip + " just appeared."),
                             QString(thread)};
}

void LANDeviceNotifier::post(const LANDevice& device) {
  if (!enabled_ || !notifier_ || !permission_.deliverable()) return;
  notifier_->post(notification(device), [](bool) {});
}

}  // namespace corvane
