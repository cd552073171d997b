#include <unistd.h>

#include "corvane/platform/PrivilegedCommand.hpp"
#include "corvane/platform/linux/PkexecPrivilegedCommand.hpp"
#include "corvane/platform/linux/Subprocess.hpp"

namespace corvane {

PkexecPrivilegedCommand::PkexecPrivilegedCommand(std::string pkexec) : pkexec_(std::move(pkexec)) {}

std::expected<void, PrivilegedCommandError> PkexecPrivilegedCommand::run(const std::vector<std::string>& command) {
  if (command.empty() || command.front().empty() || command.front().front() != '/') {
    return std::unexpected(
        PrivilegedCommandError{PrivilegedCommandError::Kind::failed, "The command is not an absolute program."});
  }
  const bool root = ::geteuid() == 0;
  std::vector<std::string> arguments = root ? std::vector<std::string>(command.begin() + 1, command.end()) : command;
  const auto result = Subprocess::run(root ? command.front() : pkexec_, arguments, {});
  if (!result)
    return std::unexpected(PrivilegedCommandError{PrivilegedCommandError::Kind::failed, result.error().message});
  if (result->succeeded()) return {};
  if (!root && result->exitStatus == 126)
    return std::unexpected(PrivilegedCommandError{PrivilegedCommandError::Kind::cancelled, ""});
  std::string message = result->errorOutput;
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();
  if (const std::size_t line = message.rfind('\n'); line != std::string::npos) message = message.substr(line + 1);
  return std::unexpected(PrivilegedCommandError{PrivilegedCommandError::Kind::failed, message});
}

}  // namespace corvane
