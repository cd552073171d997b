#pragma once
// The application's removal on a Debian system: the package "corvane" that installed it is
// removed with `dpkg --remove corvane` (through pkexec, which asks for an administrator's
// password, when not root). Its maintainer scripts stop and disable the filter; the owner's data
// stays, as after any removal. An application that the package did not install (a build tree)
// is left where it is. The command is a fixed argument vector, never a shell; the work runs on the
// worker the program gives.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "corvane/platform/ApplicationRemoval.hpp"
#include "corvane/platform/Scheduler.hpp"
#include "corvane/platform/linux/Subprocess.hpp"

namespace corvane {

struct DebianPackageRemovalOptions {
  using Runner = std::function<std::expected<SubprocessResult, SubprocessError>(
      const std::filesystem::path& program, const std::vector<std::string>& arguments, const SubprocessOptions&)>;

  std::filesystem::path dpkg = "/usr/bin/dpkg";
  std::filesystem::path pkexec = "/usr/bin/pkexec";
  // dpkg's info folder; none: <CORVANE_DPKG_DIR>/info (dpkg's own is /var/lib/dpkg/info).
  std::optional<std::filesystem::path> dpkgInfoDirectory;
  // Whose rights the removal runs with; none asks the kernel (geteuid).
  std::optional<uid_t> effectiveUID;
  // The administrator may take a while to give the password.
  std::chrono::milliseconds timeLimit{std::chrono::minutes(10)};
  // Runs the command; Subprocess::run unless a test puts a recorder here.
  Runner runner;
  // Where the work runs, off the callbacks' thread; required.
  SchedulerPtr worker;
};

class DebianPackageRemoval final : public ApplicationRemoval {
 public:
  static constexpr const char* packageName = "corvane";

  // std::invalid_argument when the options give no worker.
  DebianPackageRemoval(SchedulerPtr callbacks, DebianPackageRemovalOptions options);

  // The program and arguments that remove the package with the rights of `effectiveUID`.
  static std::pair<std::filesystem::path, std::vector<std::string>> command(const DebianPackageRemovalOptions& options,
                                                                            uid_t effectiveUID);

  void removeApplication(const std::string& programFolder, Completion done) override;

 private:
  static std::expected<void, std::string> remove(const DebianPackageRemovalOptions& options,
                                                 const std::string& programFolder);

  SchedulerPtr callbacks_;
  DebianPackageRemovalOptions options_;
  SchedulerPtr worker_;
};

}  // namespace corvane
