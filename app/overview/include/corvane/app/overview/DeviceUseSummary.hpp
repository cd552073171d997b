#pragma once
// Who uses the camera or the microphone, in the words of the Overview's device strip and the tray
// panel's device rows. Pure.

#include <optional>
#include <string>
#include <vector>

#include "corvane/app/devices/DeviceUsage.hpp"
#include "corvane/platform/Date.hpp"

namespace corvane {

// One program on a device, with when it started when that is known.
struct DeviceUse {
  DeviceUsage usage;
  std::optional<Date> start;
};

// "not in use"; "Zoom, 3 min"; "probably Zoom"; "Zoom and an unknown app"; "Zoom and 2 more".
std::string deviceUsageSummary(const std::vector<DeviceUse>& uses, Date now);

}  // namespace corvane
