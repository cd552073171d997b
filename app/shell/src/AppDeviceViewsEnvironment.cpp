#include "corvane/app/shell/AppDeviceViewsEnvironment.hpp"

namespace corvane {

AppDeviceViewsEnvironment::AppDeviceViewsEnvironment(AppModel* model, InterfaceSettings* interface, QObject* parent)
    : DeviceViewsEnvironment(parent), model_(model), interface_(interface) {
  if (interface) connect(interface, &InterfaceSettings::modeChanged, this, &DeviceViewsEnvironment::modeChanged);
}

Date AppDeviceViewsEnvironment::now() const {
  return model_ && model_->centres().environment().clock ? model_->centres().environment().clock->now() : Date::now();
}

void AppDeviceViewsEnvironment::openDevicesSection() {
  if (!model_ || model_->navigation().selectedSection() == AppSection::devices) return;
  model_->navigation().setSelectedSection(AppSection::devices);
}

std::optional<std::string> AppDeviceViewsEnvironment::applicationPath(const std::string&) const {
  // The device records carry the program's path whenever the monitors saw one.
  return std::nullopt;
}

}  // namespace corvane
