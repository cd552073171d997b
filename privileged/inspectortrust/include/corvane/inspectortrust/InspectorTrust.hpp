#pragma once
// What corvane-inspector-trust does, apart from reading its own process: `install` makes the
// system trust the Inspector's current root, `remove` takes every root of ours out again. It takes
// no certificate from its caller: it reads the root from the filter's own record, and writes it only
// when that record holds a self-signed certificate authority. Only the filter's owner
// (filter.json's ownerUID) or root may ask.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "corvane/platform/linux/PrivilegedInvocation.hpp"

namespace corvane::inspectortrust {

enum class Command { install, remove };

// The command of the program's arguments (without its own name): exactly one of "install",
// "remove".
std::optional<Command> commandFrom(const std::vector<std::string>& arguments);

inline constexpr const char* installedProgram = "/usr/libexec/corvane/corvane-inspector-trust";
// The file name update-ca-certificates picks up in the local certificates folder.
inline constexpr const char* certificateFileName = "corvane-inspector.crt";

struct Places {
  // The filter's record of its root, in its container folder.
  std::filesystem::path record = "/var/lib/corvane/group/inspector-ca.json";
  std::filesystem::path etcDirectory = "/etc/corvane";
  std::filesystem::path updateCACertificates = "/usr/sbin/update-ca-certificates";
  std::filesystem::path localCertificates = "/usr/local/share/ca-certificates";
  std::filesystem::path etcCertificates = "/etc/ssl/certs";
  // Handed to update-ca-certificates only when set (a scratch store off pkexec).
  std::optional<std::filesystem::path> certificatesConf;
  std::optional<std::filesystem::path> hooksDirectory;

  std::filesystem::path bundle() const { return etcCertificates / "ca-certificates.crt"; }
  std::filesystem::path certificateFile() const { return localCertificates / certificateFileName; }
};

// Who asked. Under pkexec the caller is PKEXEC_UID and only the installed places are used;
// otherwise the caller is this process's user and the test settings apply, each an absolute path:
// CORVANE_INSPECTOR_RECORD, CORVANE_ETC_DIR, CORVANE_UPDATE_CA_CERTIFICATES,
// CORVANE_CA_LOCAL_DIR, CORVANE_CA_ETC_DIR, CORVANE_CA_CONF, CORVANE_CA_HOOKS_DIR. None when
// PKEXEC_UID is set but is no user id.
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

// A sentence saying why `der` is no root to trust (not a certificate, not a certificate
// authority, not signed by its own key), none when it is one.
std::optional<std::string> rootRefusal(std::span<const std::uint8_t> der);

Outcome run(Command command, uid_t caller, const Places& places);

// The whole program: arguments without the program's name.
Outcome runProgram(const std::vector<std::string>& arguments, const std::optional<Invocation>& invocation);

}  // namespace corvane::inspectortrust
