#include "corvane/app/devices/DeviceUsage.hpp"

#include <filesystem>

namespace corvane {

std::string_view text(CaptureDevice device) {
  switch (device) {
    case CaptureDevice::camera: return "camera";
    case CaptureDevice::microphone: return "microphone";
  }
  return "camera";
}

std::string_view text(AttributionConfidence confidence) {
  switch (confidence) {
    case AttributionConfidence::exact: return "exact";
    case AttributionConfidence::inferred: return "inferred";
    case AttributionConfidence::unknown: return "unknown";
  }
  return "unknown";
}

std::string label(const AttributedApp& app) {
  if (app.displayName && !app.displayName->empty()) return *app.displayName;
  if (app.bundleIdentifier) return *app.bundleIdentifier;
  if (app.path) return std::filesystem::path(*app.path).stem().string();
  if (!app.pid) return "Unknown app";
  return "PID " + std::to_string(*app.pid);
}

std::string usageKey(const DeviceUsage& usage) {
  std::string key = std::string(text(usage.device)) + "|" + usage.deviceUID.value_or("-") + "|";
  if (!usage.app) return key + "unknown";
  const AttributedApp& app = *usage.app;
  if (app.pid) return key + "pid:" + std::to_string(*app.pid);
  if (app.bundleIdentifier) return key + "bundle:" + *app.bundleIdentifier;
  if (app.path) return key + "path:" + *app.path;
  return key + "unknown";
}

}  // namespace corvane
