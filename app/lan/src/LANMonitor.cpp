#include "corvane/app/lan/LANMonitor.hpp"

#include <utility>

namespace corvane {

LANMonitor::LANMonitor(bool isDemo, QObject* parent) : QObject(parent), isDemo_(isDemo) {}

std::vector<LANDevice> LANMonitor::newDevices() const {
  std::vector<LANDevice> found;
  for (const LANDevice& device : devices_) {
    if (newDeviceIDs_.contains(device.id())) found.push_back(device);
  }
  return found;
}

void LANMonitor::start() {
  if (started_) return;
  started_ = true;
  Q_EMIT started();
}

void LANMonitor::setDevices(std::vector<LANDevice> devices) {
  if (devices == devices_) return;
  devices_ = std::move(devices);
  Q_EMIT devicesChanged();
}

void LANMonitor::setNewDeviceIDs(std::set<std::string> ids) {
  if (ids == newDeviceIDs_) return;
  newDeviceIDs_ = std::move(ids);
  Q_EMIT newDeviceIDsChanged();
}

}  // namespace corvane
