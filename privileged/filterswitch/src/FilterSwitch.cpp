#include "corvane/filter/switch/FilterSwitch.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <system_error>

#include "corvane/platform/helpers/AtomicFile.hpp"
#include "corvane/platform/linux/CheckedIpcService.hpp"
#include "corvane/platform/linux/ContentFilterFile.hpp"
#include "corvane/platform/linux/ManagedPreferences.hpp"
#include "corvane/platform/linux/Paths.hpp"
#include "corvane/platform/linux/PrivilegedInvocation.hpp"
#include "corvane/platform/linux/Subprocess.hpp"
#include "corvane/platform/netfilter/LinuxNetfilterKernel.hpp"
#include "corvane/shared/managed/ManagedSettings.hpp"

namespace corvane::filterswitch {
namespace {

constexpr const char* usageText = "Usage: corvane-filter-switch on|off|start|remove-tables. Nothing was changed.";

using privileged::failure;
using privileged::refusal;

// Only root, or the owner filter.json names, may switch the filter; anyone else is told so.
constexpr privileged::CallerRefusals callerRefusals{
    "Corvane's filter has no owner on this computer yet, so its protection cannot be switched from here. "
    "Install the Corvane package again. Nothing was changed.",
    "Only the owner of Corvane's filter on this computer can switch its protection. Nothing was changed."};

Outcome writeEnabled(bool enabled, const Places& places) {
  const std::filesystem::path file = contentfilterfile::path(places.etcDirectory);
  struct ::stat info {};
  const bool exists = ::lstat(file.c_str(), &info) == 0;
  if (exists && S_ISLNK(info.st_mode)) {
    return refusal("The filter's configuration " + file.string() +
                   " is a symbolic link, so it was left alone. Remove the link, then try again.");
  }
  if (exists && !S_ISREG(info.st_mode)) {
    return refusal("The filter's configuration " + file.string() +
                   " is not a regular file, so it was left alone. Remove it, then try again.");
  }
  ContentFilterPreferences preferences;
  // No file: the filter filters.
  preferences.enabled = true;
  preferences.localizedDescription = "Corvane";
  preferences.providerConfiguration = ContentFilterProviderConfiguration{};
  if (exists) {
    const contentfilterfile::Reading reading = contentfilterfile::read(file, ::geteuid());
    if (reading.isIgnored()) {
      return refusal("The filter's configuration was left alone: " + reading.ignored);
    }
    if (reading.preferences) {
      if (contentfilterfile::isOrganizationOwned(*reading.preferences)) {
        return refusal(
            "Your organization manages Corvane's filter on this computer, so its protection stays as they set it.");
      }
      preferences = *reading.preferences;
      if (preferences.localizedDescription.empty()) preferences.localizedDescription = "Corvane";
    }
  }
  if (!enabled) {
    // As the filter holds it: an organisation's "always on", or its lock while filtering is on.
    const ManagedSettings managed =
        ManagedSettings::load(ManagedPreferences(places.etcDirectory / "managed.json", ::geteuid()));
    if (managed.filterAlwaysOn) {
      return refusal("Your organization keeps Corvane's protection on for this computer, so it stays on.");
    }
    if (managed.lockSettings && preferences.enabled) {
      return refusal("Your organization locked Corvane's settings on this computer, so protection stays on.");
    }
  }
  preferences.enabled = enabled;
  if (const auto made = createDirectories(places.etcDirectory, 0755); !made) {
    return failure("The folder " + places.etcDirectory.string() + " could not be made: " + made.error().message);
  }
  if (const auto written = writeFileAtomically(file, contentfilterfile::encode(preferences), 0644); !written) {
    return failure("The filter's configuration could not be written: " + written.error().message);
  }
  return {};
}

// After `off` was written: the tables a stopped filter left go too (a running filter removes
// them as it follows the configuration; removing them first changes nothing for it).
Outcome openTheNetwork(const TablesRemover& removeTables, bool configurationWritten) {
  if (!removeTables || removeTables()) return {};
  return failure(std::string(configurationWritten ? "Protection is switched off, but the" : "The") +
                 " filter's netfilter tables could not be removed, so new connections still wait for the filter. "
                 "Run this again as root.");
}

Outcome startService(const Places& places, const Runner& runner) {
  std::error_code ignored;
  const bool running = std::filesystem::is_directory(places.systemdRunDirectory, ignored);
  const std::vector<std::string> arguments = SystemdUnitServices::activationArguments(unitName, running);
  SubprocessOptions options;
  options.timeLimit = std::chrono::minutes(2);
  const auto result =
      runner ? runner(places.systemctl, arguments, options) : Subprocess::run(places.systemctl, arguments, options);
  if (!result) return failure("The filter's service could not be started: " + result.error().message);
  if (!result->succeeded()) {
    std::string reason = result->errorOutput;
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == ' ')) reason.pop_back();
    if (const std::size_t line = reason.find('\n'); line != std::string::npos) reason.resize(line);
    if (reason.empty()) reason = "systemctl ended with status " + std::to_string(result->exitStatus);
    if (reason.back() != '.') reason += '.';
    return failure("systemd did not start the filter's service " + std::string(unitName) + ": " + reason);
  }
  return {};
}

}  // namespace

std::optional<Command> commandFrom(const std::vector<std::string>& arguments) {
  if (arguments.size() != 1) return std::nullopt;
  if (arguments.front() == "on") return Command::on;
  if (arguments.front() == "off") return Command::off;
  if (arguments.front() == "start") return Command::start;
  if (arguments.front() == "remove-tables") return Command::removeTables;
  return std::nullopt;
}

std::optional<Invocation> invocationFromEnvironment() {
  return privileged::invocationFromEnvironment<Places>([](Places& places) {
    places.etcDirectory = paths::etcDirectory();
    if (auto systemctl = privileged::absoluteSetting("CORVANE_SYSTEMCTL")) places.systemctl = *systemctl;
    if (auto run = privileged::absoluteSetting("CORVANE_SYSTEMD_RUN_DIR")) places.systemdRunDirectory = *run;
  });
}

bool removeInstalledTables() { return LinuxNetfilterKernel::removeTables(LinuxNetfilterKernel::Settings{}.tableName); }

Outcome run(Command command, uid_t caller, const Places& places, const Runner& runner,
            const TablesRemover& removeTables) {
  // Removing the tables alone leaves a running filter on with nothing in the kernel: root's
  // step of the package's removal, not the owner's.
  if (command == Command::removeTables) {
    if (caller != 0) {
      return refusal("Only root removes the filter's netfilter tables alone. Nothing was changed.");
    }
    return openTheNetwork(removeTables, false);
  }
  if (auto refused = privileged::callerRefusal(caller, places.etcDirectory, callerRefusals)) return refusal(*refused);
  switch (command) {
    case Command::on: return writeEnabled(true, places);
    case Command::off: {
      Outcome written = writeEnabled(false, places);
      if (written.status != succeeded) return written;
      return openTheNetwork(removeTables, true);
    }
    case Command::start: return startService(places, runner);
    case Command::removeTables: break;
  }
  return {usage, usageText};
}

Outcome runProgram(const std::vector<std::string>& arguments, const std::optional<Invocation>& invocation,
                   const Runner& runner, const TablesRemover& removeTables) {
  return privileged::runProgram(commandFrom(arguments), invocation, usageText,
                                [&](Command command, uid_t caller, const Places& places) {
                                  return run(command, caller, places, runner, removeTables);
                                });
}

}  // namespace corvane::filterswitch
