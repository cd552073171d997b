#pragma once
// Who uses a camera or a microphone, as the device centre records it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "corvane/platform/Date.hpp"

namespace corvane {

enum class CaptureDevice : std::uint8_t { camera, microphone };

// How sure the centre is of the program behind a use.
enum class AttributionConfidence : std::uint8_t { exact, inferred, unknown };

std::string_view text(CaptureDevice device);
std::string_view text(AttributionConfidence confidence);

struct AttributedApp {
  std::optional<std::int32_t> pid;
  std::optional<std::string> bundleIdentifier;
  std::optional<std::string> path;
  std::optional<std::string> displayName;

  bool operator==(const AttributedApp&) const = default;
};

struct DeviceUsage {
  CaptureDevice device = CaptureDevice::camera;
  std::optional<std::string> deviceUID;
  std::optional<std::string> deviceName;
  std::optional<AttributedApp> app;  // none: the program could not be named
  AttributionConfidence attribution = AttributionConfidence::unknown;

  bool operator==(const DeviceUsage&) const = default;
};

// One use from its start to its end; no end while it lasts.
struct DeviceSession {
  DeviceUsage usage;
  Date start;
  std::optional<Date> end;

  bool operator==(const DeviceSession&) const = default;
};

}  // namespace corvane
