#pragma once
// What corvane-dns-setting does, apart from reading its own process: `install` writes Corvane's
// systemd-resolved drop-in (atomically) from the resolver's fields and restarts the resolver,
// `remove` takes the drop-in out and restarts it; one program, so one password for the whole
// change. The drop-in's path is fixed; the caller gives only the resolver's fields, each checked so
// that none can add a line to the file. Only the filter's owner (filter.json's ownerUID) or root
// may ask.

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "corvane/platform/linux/PrivilegedInvocation.hpp"
#include "corvane/platform/linux/ResolvedDropIn.hpp"
#include "corvane/platform/linux/Subprocess.hpp"

namespace corvane::dnssetting {

inline constexpr const char* installedProgram = "/usr/libexec/corvane/corvane-dns-setting";

// "install <id> <name> <tls-host> <address>..." or "remove", without the program's name.
struct Request {
  enum class Kind { install, remove };
  Kind kind = Kind::remove;
  resolveddropin::Fields fields;
};
std::optional<Request> requestFrom(const std::vector<std::string>& arguments);

struct Places {
  std::filesystem::path etcDirectory = "/etc/corvane";
  std::filesystem::path dropInFolder = resolveddropin::installedFolder;
  std::filesystem::path systemctl = "/usr/bin/systemctl";

  std::filesystem::path dropInFile() const { return dropInFolder / resolveddropin::fileName; }
};

// Who asked. Under pkexec the caller is PKEXEC_UID and only the installed places are used;
// otherwise the caller is this process's user and the test settings apply, each an absolute path:
// CORVANE_ETC_DIR, CORVANE_RESOLVED_DROPIN_DIR, CORVANE_SYSTEMCTL. None when PKEXEC_UID is set but
// is no user id.
using Invocation = privileged::Invocation<Places>;
std::optional<Invocation> invocationFromEnvironment();

// Exit statuses (pkexec keeps 126 and 127 for itself) and the outcome: one line for the user, a
// whole sentence, empty on success.
using privileged::failed;
using privileged::Outcome;
using privileged::refused;
using privileged::Status;
using privileged::succeeded;
using privileged::usage;

// Runs systemctl; Subprocess::run when empty.
using Runner = std::function<std::expected<SubprocessResult, SubprocessError>(
    const std::filesystem::path&, const std::vector<std::string>&, const SubprocessOptions&)>;

Outcome run(const Request& request, uid_t caller, const Places& places, const Runner& runner = {});

// The whole program: arguments without the program's name.
Outcome runProgram(const std::vector<std::string>& arguments, const std::optional<Invocation>& invocation,
                   const Runner& runner = {});

}  // namespace corvane::dnssetting
