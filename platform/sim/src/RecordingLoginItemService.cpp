#include "corvane/platform/sim/RecordingLoginItemService.hpp"

#include <utility>

namespace corvane {

std::expected<void, std::string> RecordingLoginItemService::registerItem() {
  calls.push_back(Call::registerItem);
  if (registerFailure) return std::unexpected(std::exchange(registerFailure, std::nullopt).value());
  rawStatus = enabled;
  return {};
}

std::expected<void, std::string> RecordingLoginItemService::unregisterItem() {
  calls.push_back(Call::unregisterItem);
  if (unregisterFailure) return std::unexpected(std::exchange(unregisterFailure, std::nullopt).value());
  rawStatus = notRegistered;
  return {};
}

}  // namespace corvane
