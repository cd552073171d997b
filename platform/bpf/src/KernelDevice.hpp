#pragma once
// The kernel numbers a device major << 20 | minor in what its programs read (inodes, tasks); stat
// gives glibc's encoding. Versions and devices leave this library in stat's form only.

#include <sys/sysmacros.h>

#include <cstdint>

namespace corvane {

inline std::uint64_t kernelDeviceOf(std::uint64_t statDevice) {
  return (static_cast<std::uint64_t>(major(statDevice)) << 20) | minor(statDevice);
}

inline std::uint64_t statDeviceOf(std::uint64_t kernelDevice) {
  return static_cast<std::uint64_t>(
      makedev(static_cast<unsigned>(kernelDevice >> 20), static_cast<unsigned>(kernelDevice & 0xfffff)));
}

}  // namespace corvane
