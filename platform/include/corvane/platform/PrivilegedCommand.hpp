#pragma once
// One command run with an administrator's rights, for the few changes outside the owner's
// folders that the application makes on request. The command is an argument vector (an
// absolute program and its arguments), never a shell line. The call blocks until it ends,
// including while the system asks for the administrator's password.

#include <expected>
#include <memory>
#include <string>
#include <vector>

namespace corvane {

struct PrivilegedCommandError {
  enum class Kind {
    cancelled,  // the owner dismissed the password dialog
    failed,     // it could not run, or ended unsuccessfully
  };
  Kind kind = Kind::failed;
  // The system's sentence; empty when it gave none.
  std::string message;
};

class PrivilegedCommand {
 public:
  virtual ~PrivilegedCommand() = default;
  virtual std::expected<void, PrivilegedCommandError> run(const std::vector<std::string>& command) = 0;
};

using PrivilegedCommandPtr = std::shared_ptr<PrivilegedCommand>;

}  // namespace corvane
