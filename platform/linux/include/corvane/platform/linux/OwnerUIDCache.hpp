#pragma once
// The machine owner's uid (readOwnerUID) for a check that runs on every connection a listener
// accepts: the file is read again only when it changed (device, inode, size, times), and looked at
// only when a uid would be refused or a second has passed, so a flood of connects costs no file
// reads and the admitted uids cost none at all. Any thread.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>

namespace corvane {

class OwnerUIDCache {
 public:
  explicit OwnerUIDCache(std::filesystem::path etcDirectory,
                         std::chrono::steady_clock::duration recheck = std::chrono::seconds(1));

  // Root, or the owner as filter.json names it now.
  bool isRootOrOwner(uid_t uid);
  std::optional<std::uint32_t> owner();

 private:
  struct Seen {
    std::uint64_t device = 0, inode = 0, size = 0;
    std::int64_t modified = 0, changed = 0;
    bool exists = false;
    bool operator==(const Seen&) const = default;
  };
  // Looks at the file and reads it when it changed; the lock is held.
  void refresh(std::chrono::steady_clock::time_point now);

  const std::filesystem::path etcDirectory_;
  const std::chrono::steady_clock::duration recheck_;
  std::mutex mutex_;
  std::optional<Seen> seen_;
  std::optional<std::uint32_t> owner_;
  std::chrono::steady_clock::time_point lastLook_{};
};

}  // namespace corvane
