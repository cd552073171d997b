#pragma once
// Who made a program: the code identity of an executable and of the code a running process runs.
//
// The code-directory hash is the SHA-256 of the executable's bytes. Signing and team identifiers
// come from the identity manifest (IdentityManifest.hpp), else, for a file a Debian package
// installed and whose content dpkg's checksum confirms, "deb.<package>.<file name>" with no team;
// anything else is unsigned. A process is always named by /proc/PID/exe, never by its command
// name, arguments or environment, which any program sets as it likes.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "corvane/platform/AuditToken.hpp"
#include "corvane/platform/ExecutableVersion.hpp"

namespace corvane {

struct CodeIdentity {
  // Absolute path without symbolic links; for a running program whose file has since been
  // removed or replaced, the path it was started from.
  std::string path;
  // SHA-256 of the file's bytes, lower-case hexadecimal.
  std::string cdhash;
  // Absent for an unsigned program.
  std::optional<std::string> signingIdentifier;
  std::optional<std::string> teamIdentifier;
  // The manifest marks the program as one of the system's own (its DNS resolver, time and
  // network services).
  bool system = false;

  bool operator==(const CodeIdentity&) const = default;
};

class CodeIdentitySource {
 public:
  virtual ~CodeIdentitySource() = default;

  // The token of what the process runs now; none when it has ended or cannot be inspected.
  virtual std::optional<AuditToken> auditToken(std::int32_t pid) const = 0;
  // What the process runs now, from one look at its executable: the token and that executable's
  // version, so the two always name the same program (an exec between two looks would pair one
  // program's token with another's version). None when auditToken would give none, or when the
  // source reads no versions.
  struct RunningProgram {
    AuditToken token;
    ExecutableVersion executable;
  };
  virtual std::optional<RunningProgram> runningProgram(std::int32_t /*pid*/) const { return std::nullopt; }
  // The path of the executable the process runs now, as the kernel names it.
  virtual std::optional<std::string> executablePath(std::int32_t pid) const = 0;
  // The parent's pid (0 for a process without one).
  virtual std::optional<std::int32_t> parentPID(std::int32_t pid) const = 0;
  // The effective user id.
  virtual std::optional<std::uint32_t> userID(std::int32_t pid) const = 0;

  // The identity of the executable file at `path` (symbolic links followed); none when it
  // cannot be read.
  virtual std::optional<CodeIdentity> identityOfFile(const std::filesystem::path& path) const = 0;
  // The identity of the code the token's process runs, read from that very code rather than from
  // whatever lies at its path now; none when the token no longer names the live process (it
  // ended, or exec'd another program) or its code cannot be read.
  virtual std::optional<CodeIdentity> identityOfProcess(const AuditToken& token) const = 0;
};

using CodeIdentitySourcePtr = std::shared_ptr<CodeIdentitySource>;

}  // namespace corvane
