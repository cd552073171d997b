#pragma once
// A version of an executable file as stat names it: its device (st_dev), inode and change time.
// Rewriting, replacing or changing the mode of the file gives another version, so anything learnt
// of one version (the kernel fast path's answers) never names another.

#include <cstdint>

namespace corvane {

struct ExecutableVersion {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t changeTimeNanoseconds = 0;

  bool operator==(const ExecutableVersion&) const = default;
};

}  // namespace corvane
