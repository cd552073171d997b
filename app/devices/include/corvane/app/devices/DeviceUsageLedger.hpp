#pragma once
// Turns complete lists of a device's current uses into start and stop events. A use no program
// could be named for waits `unattributedGrace` seconds before it counts, so a device opened for a
// moment by a program we cannot see (a probe of its abilities) raises no notice.

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "corvane/app/devices/DeviceUsage.hpp"

namespace corvane {

struct DeviceUsageLedger {
  struct Pending {
    CaptureDevice device = CaptureDevice::camera;
    Date since;
  };

  std::size_t historyCapacity = 200;
  double unattributedGrace = 1.5;
  std::map<CaptureDevice, std::vector<DeviceUsage>> active;
  // Newest first.
  std::vector<DeviceUsageEvent> history;
  // By usage key: unattributed uses waiting for their grace.
  std::map<std::string, Pending> pending;

  // `usages`: every use of `device` at `now`. Returns the new events, stops before starts.
  std::vector<DeviceUsageEvent> update(const std::vector<DeviceUsage>& usages, CaptureDevice device, Date now);
  // The earliest moment a pending use waits from; none when nothing waits.
  std::optional<Date> earliestPending() const;
};

}  // namespace corvane
