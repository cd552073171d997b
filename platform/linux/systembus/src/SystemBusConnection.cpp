#include "corvane/platform/systembus/SystemBusConnection.hpp"

#include <systemd/sd-bus.h>

#include <utility>

namespace corvane {

SystemBusConnection::SystemBusConnection() : SystemBusConnection(Options{}) {}

SystemBusConnection::SystemBusConnection(Options options) : options_(std::move(options)) {}

SystemBusConnection::~SystemBusConnection() { close(); }

std::expected<sd_bus*, int> SystemBusConnection::bus() {
  if (bus_ && sd_bus_is_open(bus_) > 0) return bus_;
  close();
  sd_bus* fresh = nullptr;
  int r = 0;
  if (options_.address.empty()) {
    r = sd_bus_open_system(&fresh);
  } else {
    r = sd_bus_new(&fresh);
    if (r >= 0) r = sd_bus_set_address(fresh, options_.address.c_str());
    if (r >= 0) r = sd_bus_set_bus_client(fresh, 1);
    if (r >= 0 && options_.passFileHandles) r = sd_bus_negotiate_fds(fresh, 1);
    if (r >= 0) r = sd_bus_start(fresh);
  }
  if (r >= 0 && options_.prepare) r = options_.prepare(fresh);
  if (r < 0) {
    sd_bus_flush_close_unref(fresh);
    return std::unexpected(r);
  }
  bus_ = fresh;
  return bus_;
}

void SystemBusConnection::close() { bus_ = sd_bus_flush_close_unref(bus_); }

}  // namespace corvane
