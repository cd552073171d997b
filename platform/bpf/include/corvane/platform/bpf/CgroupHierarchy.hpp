#pragma once
// The root of this machine's cgroup v2 hierarchy, where the kernel fast path and the connect record
// attach so that they cover every process. A cgroup2 line of the mount table can be a sub-cgroup's
// bind (its root field is not "/"): attached there, the programs would cover only that subtree.
// Where the process's mount namespace shows no root mount (`ip netns exec` gives a fresh /sys), the
// hierarchy is mounted again, detached, for this process alone.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "corvane/platform/helpers/FileDescriptor.hpp"

namespace corvane {

class CgroupHierarchy {
 public:
  // The mount point of the hierarchy's root among the lines of a /proc/PID/mountinfo: the first
  // cgroup2 mount whose root field is "/"; nothing when there is none.
  static std::optional<std::filesystem::path> rootIn(std::string_view mountinfo);

  // The root as this process can reach it: the mount its namespace shows, else a detached mount of
  // its own (fsopen/fsmount). An error sentence when the kernel has no cgroup v2 or would not mount it.
  static std::expected<CgroupHierarchy, std::string> open();

  // A folder the caller chose below the root (tests): the programs cover only the processes in it.
  static CgroupHierarchy subtree(std::filesystem::path folder);

  // A path that opens the root while this object lives (the mount point, or /proc/self/fd/N of the
  // detached mount).
  const std::filesystem::path& path() const { return path_; }
  // Whether every process of the machine is below the folder.
  bool root() const { return root_; }
  // Whether the root was mounted for this process because its namespace showed none.
  bool detached() const { return static_cast<bool>(mount_); }
  // Where the programs attach, for the log.
  std::string description() const;

 private:
  CgroupHierarchy(std::filesystem::path path, FileDescriptor mount, bool root);
  std::filesystem::path path_;
  FileDescriptor mount_;
  bool root_ = true;
};

}  // namespace corvane
