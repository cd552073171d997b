#pragma once
// Demo mode's administrator: every command answers as a run the owner authorised and that
// succeeded, and none of them runs, so a demo changes nothing on the machine while its views move
// as they would. It keeps the commands it was given, for tests to read. Any thread.

#include <mutex>
#include <string>
#include <vector>

#include "corvane/platform/PrivilegedCommand.hpp"

namespace corvane {

class DemoPrivilegedCommand final : public PrivilegedCommand {
 public:
  std::expected<void, PrivilegedCommandError> run(const std::vector<std::string>& command) override;

  std::vector<std::vector<std::string>> commands() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::vector<std::string>> commands_;
};

}  // namespace corvane
