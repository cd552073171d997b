#pragma once
// A program seen using a camera or a microphone, held by a pidfd taken when it was seen, and the
// force quit of it. Signalled through that pidfd, a force quit reaches the process that was seen
// or none: a pid that ended and was handed to another process in between is never killed.

#include <cstdint>
#include <expected>
#include <memory>

#include "corvane/app/devices/DeviceUsage.hpp"
#include "corvane/platform/helpers/FileDescriptor.hpp"

namespace corvane {

class ProcessLookup;

class HeldProcess {
 public:
  // A pidfd of `pid` now; none when no such process runs (or pidfds are not offered).
  static std::shared_ptr<const HeldProcess> take(std::int32_t pid);

  std::int32_t pid() const { return pid_; }
  // Whether the process that was seen still runs (so its pid names no other process).
  bool isRunning() const;
  // SIGKILL to the process that was seen; errno when the kernel refuses.
  std::expected<void, int> kill() const;

 private:
  HeldProcess(std::int32_t pid, FileDescriptor fd) : pid_(pid), fd_(std::move(fd)) {}

  std::int32_t pid_;
  FileDescriptor fd_;
};

struct TerminateError {
  enum class Kind { failed, missingProcess, protectedProcess, processChanged };
  Kind kind = Kind::missingProcess;
  int error = 0;  // errno of `failed`

  bool operator==(const TerminateError&) const = default;
};

// Force quits the program behind a use, checked in this order: no usable pid (none, 1 or lower,
// this application's own) or no held process of that pid still running: missingProcess; its
// executable unreadable: missingProcess; another executable than the use named: processChanged;
// a system program and not `force`: protectedProcess; the kernel refusing the signal: failed.
std::expected<void, TerminateError> forceQuit(const AttributedApp& app, const HeldProcess* held, bool force,
                                              const ProcessLookup& lookup);

}  // namespace corvane
