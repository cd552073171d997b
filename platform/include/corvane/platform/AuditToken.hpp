#pragma once
// Names one program run of one process. A pid alone is reused once its process ends, and a process
// keeps its pid across exec, so anything learnt about "pid 1234" is kept under its token instead.
//
// Linux has no exec counter that user space can read, and a process's start time stays the same
// across exec. The token therefore pairs the start time (which tells a reused pid apart) with the
// device and inode of the executable the process runs (which change when it execs another file).
// A process that execs the same file again keeps its token; it runs the same program.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

namespace corvane {

struct AuditToken {
  static constexpr std::size_t size = 32;
  using Bytes = std::array<std::uint8_t, size>;

  std::int32_t pid = 0;
  // Clock ticks from boot to the start of the process: field 22 of /proc/PID/stat.
  std::uint64_t startTime = 0;
  // st_dev and st_ino of the file /proc/PID/exe leads to.
  std::uint64_t executableDevice = 0;
  std::uint64_t executableInode = 0;

  // 32 bytes, little-endian: inode (0-7), device (8-15), zero (16-19), pid (20-23, where every
  // reader of these tokens finds it), start time (24-31).
  Bytes bytes() const;
  // Any 32 bytes read as a token (bytes 16-19 are ignored); any other length is no token.
  static std::optional<AuditToken> fromBytes(std::span<const std::uint8_t> bytes);

  bool operator==(const AuditToken&) const = default;
};

}  // namespace corvane

template <>
struct std::hash<corvane::AuditToken> {
  std::size_t operator()(const corvane::AuditToken& token) const noexcept;
};
