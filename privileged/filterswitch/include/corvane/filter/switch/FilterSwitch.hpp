#pragma once
// What corvane-filter-switch does, apart from reading its own process: `on` and `off` write
// content-filter.json (enabled true or false) atomically, `start` enables and starts the filter's
// service. `off` also takes the filter's netfilter tables away itself: a filter that is stopped
// leaves them in place, so new connections wait for it, and switching protection off is what
// opens the network again whether or not the filter runs. `remove-tables` takes them away alone,
// for root only: the package's removal, which leaves the configuration as it is. Only the filter's owner (filter.json's
// ownerUID) or root may ask. A configuration an organisation installed, a file that is a symbolic link or not a regular
// file, or one the filter would not trust is left exactly as it is, and so is filtering that an organisation's managed
// settings keep on ("FilterAlwaysOn", or "LockSettings" while it is on).

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "corvane/platform/linux/PrivilegedInvocation.hpp"
#include "corvane/platform/linux/SystemdUnitServices.hpp"

namespace corvane::filterswitch {

enum class Command { on, off, start, removeTables };

// The command of the program's arguments (without its own name): exactly one of "on", "off",
// "start", "remove-tables".
std::optional<Command> commandFrom(const std::vector<std::string>& arguments);

inline constexpr const char* installedProgram = "/usr/libexec/corvane/corvane-filter-switch";
inline constexpr const char* unitName = "quillot.corvane.filter.service";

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

// Exit statuses (pkexec keeps 126 and 127 for itself) and the outcome: a sentence for the user,
// empty on success.
using privileged::failed;
using privileged::Outcome;
using privileged::refused;
using privileged::Status;
using privileged::succeeded;
using privileged::usage;

using Runner = SystemdServicesOptions::Runner;

// Removes the filter's netfilter tables from this network namespace; true when none is left.
using TablesRemover = std::function<bool()>;

// Removes the installed filter's tables (LinuxNetfilterKernel::removeTables).
bool removeInstalledTables();

// Does `command` for `caller` in `places`; `runner` runs systemctl (Subprocess::run when empty);
// `removeTables` takes the tables away (none: they are left alone).
Outcome run(Command command, uid_t caller, const Places& places, const Runner& runner = {},
            const TablesRemover& removeTables = {});

// The whole program: arguments without the program's name.
Outcome runProgram(const std::vector<std::string>& arguments, const std::optional<Invocation>& invocation,
                   const Runner& runner = {}, const TablesRemover& removeTables = removeInstalledTables);

}  // namespace corvane::filterswitch
