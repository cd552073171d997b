#pragma once
// Whether one of the product's helper daemons is installed and switched on, and switching it. On
// this system a daemon is a systemd unit ("quillot.corvane.dnshelper.service",
// "quillot.corvane.throttle.service"): no unit file means this copy has no such helper, a disabled
// unit that it is not registered, an enabled one that it runs. Registering is `systemctl enable
// --now` and unregistering `systemctl disable --now`, both run with an administrator's rights
// (pkexec, under the helper's polkit action). Nothing here asks for approval separately, so a
// "requires approval" state never arises. Each call blocks.

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "corvane/platform/PrivilegedCommand.hpp"
#include "corvane/platform/linux/Subprocess.hpp"

namespace corvane {

class HelperRegistration {
 public:
  enum class Status { notFound, disabled, enabled };

  virtual ~HelperRegistration() = default;
  // Never fails: what cannot be read counts as disabled.
  virtual Status status() = 0;
  // The error is a sentence for the owner.
  virtual std::expected<void, std::string> enable() = 0;
  virtual std::expected<void, std::string> disable() = 0;
};

using HelperRegistrationPtr = std::shared_ptr<HelperRegistration>;

// A helper's state as its client shows it; requiresApproval never arises on this system (see
// above), though the views still have a word for it.
enum class HelperStateKind { unavailable, notRegistered, requiresApproval, enabled };
// The registration read now: none (this copy has no helper) and no unit are unavailable, a
// disabled unit notRegistered, an enabled one enabled.
HelperStateKind readHelperState(HelperRegistration* registration);

class SystemdHelperRegistration final : public HelperRegistration {
 public:
  using Runner = std::function<std::expected<SubprocessResult, SubprocessError>(
      const std::filesystem::path& program, const std::vector<std::string>& arguments, const SubprocessOptions&)>;

  struct Options {
    // "quillot.corvane.dnshelper.service".
    std::string unit;
    // Begins the sentences of failures: "The DNS helper".
    std::string helperName;
    std::filesystem::path systemctl = "/usr/bin/systemctl";
    // Required: runs the changes with an administrator's rights.
    PrivilegedCommandPtr privileged;
    // Runs the status query; Subprocess::run unless a test records it.
    Runner runner;
    // The command that enables the unit, when it is not systemctl's own (a fixed program a polkit
    // action names, so that a kept authorisation enables this unit and nothing else).
    std::optional<std::vector<std::string>> enableCommand;
  };

  // std::invalid_argument without a privileged command or a unit.
  explicit SystemdHelperRegistration(Options options);

  // The argument vectors of the two changes, the program first.
  std::vector<std::string> enableCommand() const;
  std::vector<std::string> disableCommand() const;
  // The status that `systemctl show` printed.
  static Status statusFromShow(const std::string& output);

  Status status() override;
  std::expected<void, std::string> enable() override;
  std::expected<void, std::string> disable() override;

 private:
  std::expected<void, std::string> change(const std::vector<std::string>& command, const std::string& what);
  Options options_;
};

}  // namespace corvane
