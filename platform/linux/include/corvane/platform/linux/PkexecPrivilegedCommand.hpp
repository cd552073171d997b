#pragma once

#include <expected>
#include <string>
#include <vector>

#include "corvane/platform/PrivilegedCommand.hpp"

namespace corvane {

// pkexec when not root (polkit asks for the password; its statuses 126 and 127 mean dismissed
// and not allowed), the command itself when root.
class PkexecPrivilegedCommand final : public PrivilegedCommand {
 public:
  explicit PkexecPrivilegedCommand(std::string pkexec = "/usr/bin/pkexec");
  std::expected<void, PrivilegedCommandError> run(const std::vector<std::string>& command) override;

 private:
  std::string pkexec_;
};

}  // namespace corvane
