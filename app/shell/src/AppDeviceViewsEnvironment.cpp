#include "corvane/app/shell/AppDeviceViewsEnvironment.hpp"

namespace corvane {

AppDeviceViewsEnvironment::AppDeviceViewsEnvironment(Parts parts, QObject* parent)
    : DeviceViewsEnvironment(parent), parts_(std::move(parts)) {
  if (parts_.interface)
    connect(parts_.interface.data(), &InterfaceSettings::modeChanged, this, &DeviceViewsEnvironment::modeChanged);
}

Date AppDeviceViewsEnvironment::now() const { return parts_.clock ? parts_.clock->now() : Date::now(); }

void AppDeviceViewsEnvironment::openDevicesSection() {
  if (!parts_.navigation || parts_.navigation->selectedSection() == AppSection::devices) return;
  parts_.navigation->setSelectedSection(AppSection::devices);
}

std::optional<std::string> AppDeviceViewsEnvironment::applicationPath(const std::string&) const {
  // The device records carry the program's path whenever the monitors saw one.
  return std::nullopt;
}

}  // namespace corvane
