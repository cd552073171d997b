#pragma once
// Who uses a camera or a microphone, as the device centre records it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "corvane/platform/Date.hpp"
#include "corvane/platform/Uuid.hpp"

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

// The text naming a program: its name, else its desktop id, else its file's name, else its pid.
std::string label(const AttributedApp& app);
// The identity of a use: the device, the device's id and the program. Uses with the same key are
// one use, whatever else differs.
std::string usageKey(const DeviceUsage& usage);

enum class DeviceUsageTransition : std::uint8_t { started, stopped };

// One start or stop of a use, as the ledger records it.
struct DeviceUsageEvent {
  Uuid id;
  Date date;
  DeviceUsageTransition transition = DeviceUsageTransition::started;
  DeviceUsage usage;

  bool operator==(const DeviceUsageEvent&) const = default;
};

// One use from its start to its end; no end while it lasts.
struct DeviceSession {
  DeviceUsage usage;
  Date start;
  std::optional<Date> end;

  bool operator==(const DeviceSession&) const = default;
};

}  // namespace corvane
