#pragma once
// What corvane-guard-switch does, apart from reading its own process: `on` enables and starts
// Corvane Guard's unit, `off` stops and disables it. It runs systemctl for that one unit only, with
// argument vectors of its own (never a shell, never a unit or option from its caller), so the
// administrator's password polkit keeps for it switches nothing else. Where systemd does not run
// the machine the unit is only enabled or disabled, which takes effect at the next boot. Only the
// filter's owner (filter.json's ownerUID) or root may ask.

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "corvane/platform/linux/PrivilegedInvocation.hpp"
#include "corvane/platform/linux/SystemdUnitServices.hpp"

namespace corvane::guardswitch {

enum class Command { on, off };

// The command of the program's arguments (without its own name): exactly one of "on", "off".
std::optional<Command> commandFrom(const std::vector<std::string>& arguments);

inline constexpr const char* installedProgram = "/usr/libexec/corvane/corvane-guard-switch";
inline constexpr const char* unitName = "quillot.corvane.guard.service";

struct Places {
  std::filesystem::path etcDirectory = "/etc/corvane";
  std::filesystem::path systemctl = "/usr/bin/systemctl";
  std::filesystem::path systemdRunDirectory = "/run/systemd/system";
};

// Who asked. Under pkexec the caller is PKEXEC_UID, and only the installed places are used;
// otherwise the caller is this process's user and the test settings apply (CORVANE_ETC_DIR,
// CORVANE_SYSTEMCTL, CORVANE_SYSTEMD_RUN_DIR, each an absolute path). None when PKEXEC_UID is
// set but is no user id.
using Invocation = privileged::Invocation<Places>;
std::optional<Invocation> invocationFromEnvironment();

using privileged::failed;
using privileged::Outcome;
using privileged::refused;
using privileged::Status;
using privileged::succeeded;
using privileged::usage;

using Runner = SystemdServicesOptions::Runner;

// The systemctl runs of `command`, in order. `on` first clears a failed state (its outcome is not
// looked at), so a guard that hit systemd's start limit can be started again.
std::vector<std::vector<std::string>> systemctlRuns(Command command, bool systemdRunning);

// Does `command` for `caller` in `places`; `runner` runs systemctl (Subprocess::run when empty).
Outcome run(Command command, uid_t caller, const Places& places, const Runner& runner = {});

// The whole program: arguments without the program's name.
Outcome runProgram(const std::vector<std::string>& arguments, const std::optional<Invocation>& invocation,
                   const Runner& runner = {});

}  // namespace corvane::guardswitch
