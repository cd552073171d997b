#include "corvane/app/devices/DeviceUsage.hpp"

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

}  // namespace corvane
