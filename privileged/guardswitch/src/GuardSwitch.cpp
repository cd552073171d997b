#include "corvane/guard/switch/GuardSwitch.hpp"

#include <chrono>
#include <system_error>

#include "corvane/platform/linux/Paths.hpp"
#include "corvane/platform/linux/Subprocess.hpp"

namespace corvane::guardswitch {
namespace {

constexpr const char* usageText = "Usage: corvane-guard-switch on|off. Nothing was changed.";

using privileged::failure;
using privileged::refusal;

constexpr privileged::CallerRefusals callerRefusals{
    "Corvane's filter has no owner on this computer yet, so Corvane Guard cannot be switched from here. "
    "Install the Corvane package again. Nothing was changed.",
    "Only the owner of Corvane's filter on this computer can switch Corvane Guard. Nothing was changed."};

// systemctl's own first line of complaint, as a sentence.
std::string reasonOf(const SubprocessResult& result) {
  std::string reason = result.errorOutput;
  const std::size_t start = reason.find_first_not_of(" \t\r\n");
  reason = start == std::string::npos ? std::string() : reason.substr(start);
  if (const std::size_t line = reason.find_first_of("\r\n"); line != std::string::npos) reason.resize(line);
  while (!reason.empty() && reason.back() == ' ') reason.pop_back();
  if (reason.empty()) reason = "systemctl ended with status " + std::to_string(result.exitStatus);
  if (reason.back() != '.') reason += '.';
  return reason;
}

}  // namespace

std::optional<Command> commandFrom(const std::vector<std::string>& arguments) {
  if (arguments.size() != 1) return std::nullopt;
  if (arguments.front() == "on") return Command::on;
  if (arguments.front() == "off") return Command::off;
  return std::nullopt;
}

std::optional<Invocation> invocationFromEnvironment() {
  return privileged::invocationFromEnvironment<Places>([](Places& places) {
    places.etcDirectory = paths::etcDirectory();
    if (auto systemctl = privileged::absoluteSetting("CORVANE_SYSTEMCTL")) places.systemctl = *systemctl;
    if (auto run = privileged::absoluteSetting("CORVANE_SYSTEMD_RUN_DIR")) places.systemdRunDirectory = *run;
  });
}

std::vector<std::vector<std::string>> systemctlRuns(Command command, bool systemdRunning) {
  if (command == Command::off) return {SystemdUnitServices::deactivationArguments(unitName, systemdRunning)};
  std::vector<std::vector<std::string>> runs;
  if (systemdRunning) runs.push_back({"reset-failed", unitName});
  runs.push_back(SystemdUnitServices::activationArguments(unitName, systemdRunning));
  return runs;
}

Outcome run(Command command, uid_t caller, const Places& places, const Runner& runner) {
  if (auto refused = privileged::callerRefusal(caller, places.etcDirectory, callerRefusals)) return refusal(*refused);
  std::error_code ignored;
  const bool systemdRunning = std::filesystem::is_directory(places.systemdRunDirectory, ignored);
  const std::vector<std::vector<std::string>> runs = systemctlRuns(command, systemdRunning);
  SubprocessOptions options;
  // Starting waits for the guard to say it is ready.
  options.timeLimit = std::chrono::minutes(2);
  const std::string what = command == Command::on ? "switch Corvane Guard on" : "switch Corvane Guard off";
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const auto result =
        runner ? runner(places.systemctl, runs[i], options) : Subprocess::run(places.systemctl, runs[i], options);
    // Only the last run changes the unit; clearing a failed state may fail for a unit that never ran.
    if (i + 1 < runs.size()) continue;
    if (!result) return failure("systemd could not be asked to " + what + ": " + result.error().message);
    if (!result->succeeded()) {
      return failure("systemd did not " + what + " (" + std::string(unitName) + "): " + reasonOf(*result));
    }
  }
  return {};
}

Outcome runProgram(const std::vector<std::string>& arguments, const std::optional<Invocation>& invocation,
                   const Runner& runner) {
  return privileged::runProgram(
      commandFrom(arguments), invocation, usageText,
      [&](Command command, uid_t caller, const Places& places) { return run(command, caller, places, runner); });
}

}  // namespace corvane::guardswitch
