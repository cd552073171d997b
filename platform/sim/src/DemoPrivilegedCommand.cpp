#include "corvane/platform/sim/DemoPrivilegedCommand.hpp"

namespace corvane {

std::expected<void, PrivilegedCommandError> DemoPrivilegedCommand::run(const std::vector<std::string>& command) {
  const std::lock_guard lock(mutex_);
  commands_.push_back(command);
  return {};
}

std::vector<std::vector<std::string>> DemoPrivilegedCommand::commands() const {
  const std::lock_guard lock(mutex_);
  return commands_;
}

}  // namespace corvane
