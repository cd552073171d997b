#pragma once
// Whether the code a running process runs can be vouched for, beyond the file its executable
// names: on Linux that file says nothing of a library preloaded into it, a debugger attached to
// it, or a program that connected and then exec'd another. A process is vouched for when every
// file it runs code from is guarded by a trusted owner, its starting environment asks the loader
// and the toolkits for no code of their own choosing, no other process of its user may attach to
// it, and (for a connection) it is the process that holds the connection it made.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "corvane/platform/IpcPeer.hpp"
#include "corvane/platform/helpers/FileDescriptor.hpp"

namespace corvane {

// The process to vouch for, as it was first seen.
struct VouchingSubject {
  std::int32_t pid = 0;
  // A pidfd of that very process: every look at its /proc folder counts only while the pidfd's
  // process is still alive. Without one the process cannot be vouched for.
  std::shared_ptr<const FileDescriptor> pidfd;
  // The executable first seen (path, device, inode); a process that runs another since is refused.
  std::optional<std::filesystem::path> executable;
  std::optional<std::uint64_t> executableDevice;
  std::optional<std::uint64_t> executableInode;
  // The inode of the filter's end of the connection the process made; the other end must be one of
  // the process's own descriptors. Zero: no connection to check (a process met another way).
  std::uint64_t connectionInode = 0;
  // Whether it connected with the group the installed application and corvanectl run
  // set-group-ID to: its exec was a secure one (the loader ignored LD_* and GCONV_PATH, no tracer
  // wrote over its code), so variables only the loader reads say nothing against it. Its memory
  // is looked at as everyone's: code no file holds is refused.
  bool withClientGroup = false;

  // The peer of an accepted connection; `withClientGroup` as the caller found its group.
  static VouchingSubject ofPeer(const IpcPeer& peer, bool withClientGroup = false);
};

class ProcessVouching {
 public:
  virtual ~ProcessVouching() = default;
  // Nothing when the process is vouched for; else one sentence saying why it is not.
  virtual std::expected<void, std::string> vouch(const VouchingSubject& subject) const = 0;
};

using ProcessVouchingPtr = std::shared_ptr<const ProcessVouching>;

// Whether the running process `pid` is vouched for, with a pidfd opened now (none: refused) and
// every check but the one of a held connection; for judging a process met outside the service.
std::expected<void, std::string> vouchForRunningProcess(const ProcessVouching& vouching, std::int32_t pid);

}  // namespace corvane
