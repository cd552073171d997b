#include "corvane/platform/linux/DebianPackageRemoval.hpp"

#include <unistd.h>
#include <stdexcept>

#include <algorithm>
#include <cstdlib>

#include "corvane/platform/linux/DpkgDatabase.hpp"
#include "corvane/platform/linux/TestSeams.hpp"

namespace corvane {
namespace {

std::filesystem::path dpkgInfoFolder(const DebianPackageRemovalOptions& options) {
  if (options.dpkgInfoDirectory) return *options.dpkgInfoDirectory;
  const std::optional<std::string> value = testseams::value("CORVANE_DPKG_DIR");
  const std::filesystem::path base = value && value->starts_with('/') ? *value : "/var/lib/dpkg";
  return base / "info";
}

std::string firstLine(const std::string& text) {
  const std::size_t start = text.find_first_not_of(" \t\r\n");
  if (start == std::string::npos) return {};
  const std::size_t end = text.find_first_of("\r\n", start);
  return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::string sentence(std::string text) {
  if (!text.empty() && !text.ends_with('.')) text += '.';
  return text;
}

}  // namespace

DebianPackageRemoval::DebianPackageRemoval(SchedulerPtr callbacks, DebianPackageRemovalOptions options)
    : callbacks_(std::move(callbacks)), options_(std::move(options)), worker_(options_.worker) {
  if (!worker_) throw std::invalid_argument("The package removal needs a worker.");
}

std::pair<std::filesystem::path, std::vector<std::string>> DebianPackageRemoval::command(
    const DebianPackageRemovalOptions& options, uid_t effectiveUID) {
  if (effectiveUID == 0) return {options.dpkg, {"--remove", packageName}};
  return {options.pkexec, {options.dpkg.string(), "--remove", packageName}};
}

std::expected<void, std::string> DebianPackageRemoval::remove(const DebianPackageRemovalOptions& options,
                                                              const std::string& programFolder) {
  std::string folder = std::filesystem::path(programFolder).lexically_normal().string();
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  const DpkgDatabase database(dpkgInfoFolder(options));
  const std::vector<std::string> owners = database.packagesListing(folder);
  const bool ours = std::any_of(owners.begin(), owners.end(), [](const std::string& owner) {
    return DpkgDatabase::packageName(owner) == packageName;
  });
  if (!ours) {
    return std::unexpected("Corvane in " + folder + " was not installed by the " + packageName +
                           " package, so it was left in place.");
  }
  const auto [program, arguments] = command(options, options.effectiveUID.value_or(::geteuid()));
  SubprocessOptions run;
  run.timeLimit = options.timeLimit;
  const auto result =
      options.runner ? options.runner(program, arguments, run) : Subprocess::run(program, arguments, run);
  if (!result)
    return std::unexpected("Removing the " + std::string(packageName) +
                           " package failed: " + sentence(result.error().message));
  if (!result->succeeded()) {
    // pkexec's statuses when the password dialog was dismissed or the owner is not allowed.
    if (program == options.pkexec && (result->exitStatus == 126 || result->exitStatus == 127)) {
      return std::unexpected("Removing the " + std::string(packageName) +
                             " package needs an administrator's approval.");
    }
    std::string reason = firstLine(result->errorOutput);
    if (reason.empty()) reason = "dpkg ended with status " + std::to_string(result->exitStatus);
    return std::unexpected("Removing the " + std::string(packageName) + " package failed: " + sentence(reason));
  }
  return {};
}

void DebianPackageRemoval::removeApplication(const std::string& programFolder, Completion done) {
  // The task holds copies: it may run after this object is gone.
  worker_->post([options = options_, callbacks = callbacks_, programFolder, done = std::move(done)] {
    auto outcome = remove(options, programFolder);
    callbacks->post([done, outcome] {
      if (done) done(outcome);
    });
  });
}

}  // namespace corvane
