#pragma once
// The filesystems the guard marks: one mount point for each filesystem that can hold a program,
// read from a mountinfo table (/proc/1/mountinfo: the machine's own namespace, not the unit's).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

struct MountedFilesystem {
  std::string mountPoint;
  std::string type;
  // The device numbers that name the filesystem: bind mounts of one share them.
  std::uint32_t major = 0;
  std::uint32_t minor = 0;

  bool operator==(const MountedFilesystem&) const = default;
};

// The first mount of each filesystem, in table order; kernel filesystems that hold no programs
// (proc, sysfs, cgroups and the like) are left out, and so are lines that do not read.
std::vector<MountedFilesystem> filesystemsToMark(std::string_view mountinfo);

}  // namespace corvane
