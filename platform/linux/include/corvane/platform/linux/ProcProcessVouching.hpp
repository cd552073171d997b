#pragma once
// Vouching for a process through its /proc folder.
//
// A process is vouched for only when all of these hold, read while its pidfd says it still runs:
// - its executable and every file it has mapped executable (the "x" lines of maps) are owned by a
//   trusted owner and writable by neither group nor others, and each is the very inode the
//   mapping names (map_files/ first, where it may be read, else the path); a deleted file, a
//   memfd or another inode is refused. And smaps shows no executable memory of no file and no
//   written (copied-on-write) page of an executable file mapping, for a process with the client
//   group too: a secure execution keeps the loader's variables out, but a library reading
//   variables of its own, or code the process was made to run later, can still write code into
//   memory (the application and corvanectl run no JIT for that reason);
// - its starting environment (environ) holds none of the variables that make the loader, the C
//   library or a toolkit load code of the caller's choosing (the table is in the .cpp), but for a
//   process with the client group those its secure execution ignores (LD_*, GCONV_PATH, OpenSSL's);
// - no other process of its user may attach to it: for a process not of root, /proc/PID/status
//   belongs to root, which the kernel does once the process made itself not dumpable
//   (PR_SET_DUMPABLE 0); root's processes are open to root alone whatever they set. And no tracer
//   is attached;
// - it still runs the executable first seen;
// - for a connection, the other end of the filter's socket is one of its own descriptors, so a
//   process that connected and handed the socket to a child before exec'ing another program is
//   refused. It is checked after the dumpable check: the application and corvanectl close every
//   inherited descriptor before they make themselves not dumpable.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "corvane/platform/ProcessVouching.hpp"

namespace corvane {

// What vouching needs of a file.
struct VouchedFileFacts {
  std::uint64_t device = 0;  // st_dev
  std::uint64_t inode = 0;
  std::uint32_t owner = 0;
  mode_t mode = 0;
};

class ProcProcessVouching final : public ProcessVouching {
 public:
  struct Settings {
    std::filesystem::path procRoot = "/proc";
    // Whose files count as trusted code: root on an installed system.
    std::vector<std::uint32_t> trustedOwners{0};
    // For tests run by a user, whose filter runs as that user: a process of the filter's own
    // non-root user may attach to the filter itself, so not being dumpable would protect nothing,
    // and a process that is not dumpable hides its /proc files even from its own user. A peer of
    // this uid is then not refused for being dumpable. Never set for the installed filter.
    std::optional<std::uint32_t> filterUserOfTests;
    // The facts of a file, symbolic links followed; by default stat(2).
    std::function<std::optional<VouchedFileFacts>(const std::filesystem::path&)> fileFacts;
    // The inode of the other end of the Unix socket whose inode is given; by default asked of the
    // kernel (sock_diag), in this process's network namespace.
    std::function<std::optional<std::uint64_t>(std::uint64_t socketInode)> peerSocketInode;
  };

  ProcProcessVouching();
  explicit ProcProcessVouching(Settings settings);

  std::expected<void, std::string> vouch(const VouchingSubject& subject) const override;

  const Settings& settings() const { return settings_; }

 private:
  Settings settings_;
};

// The other end's inode of the Unix socket `socketInode` of this network namespace, from the
// kernel's socket diagnostics; none when the kernel does not know it.
std::optional<std::uint64_t> unixSocketPeerInode(std::uint64_t socketInode);

}  // namespace corvane
