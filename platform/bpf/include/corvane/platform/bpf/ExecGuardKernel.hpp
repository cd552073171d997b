#pragma once
// The launch guard's programs in the kernel's BPF LSM (bprm_check_security and mmap_file), which
// see every exec and executable mapping in every mount and user namespace, memfd included. They
// cannot wait for user space: an exec of a file on a filesystem fanotify marks is left to
// fanotify's permission event, which holds it; what no mark covers is refused where launches are
// refused unless a verdict here allows it, and a mapping of a file the guard refused is refused.
// The programs detach when the process that loaded them ends.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>

#include "corvane/platform/ExecutableVersion.hpp"

namespace corvane {

class ExecGuardKernel {
 public:
  struct Modes {
    bool refuseUnseenExecs = false;
    bool refuseUnseenMappings = false;
  };

  // Whether the kernel runs the BPF LSM: its list of active modules (securityfs, mounted here
  // where it is not) names bpf.
  static bool kernelRunsBpfLsm(const std::filesystem::path& list = "/sys/kernel/security/lsm");
  // Loads and attaches the programs, judging nothing yet. `scope`: only the descendants of this
  // process (0: every task), for tests on a shared machine.
  static std::expected<std::unique_ptr<ExecGuardKernel>, std::string> load(std::uint32_t scope = 0);
  // The kernel's encoding of a userspace device number.
  static std::uint64_t kernelDevice(std::uint64_t userDevice);

  ~ExecGuardKernel();
  ExecGuardKernel(const ExecGuardKernel&) = delete;
  ExecGuardKernel& operator=(const ExecGuardKernel&) = delete;

  bool markFilesystem(std::uint64_t kernelDevice);
  bool setModes(Modes modes);
  // `file` as stat gives it; the kernel's own device number is worked out here.
  bool setVerdict(const ExecutableVersion& file, bool allowed);
  // Forgets every verdict (the rules or the mode changed).
  void forgetVerdicts();

 private:
  struct State;
  explicit ExecGuardKernel(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace corvane
