#include "corvane/platform/bpf/ExecGuardKernel.hpp"

#include <linux/types.h>
#include <sys/mount.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "ExecGuardRecords.h"

#ifdef CORVANE_HAVE_BPF
#include <bpf/bpf.h>
#include <bpf/libbpf.h>

#include "ExecGuard.skel.h"
#endif

namespace corvane {

bool ExecGuardKernel::kernelRunsBpfLsm(const std::filesystem::path& list) {
  std::error_code error;
  if (!std::filesystem::exists(list, error) && list == "/sys/kernel/security/lsm") {
    ::mount("none", "/sys/kernel/security", "securityfs", 0, nullptr);
  }
  std::ifstream in(list);
  std::string text;
  std::getline(in, text);
  std::stringstream names(text);
  for (std::string name; std::getline(names, name, ',');) {
    if (name == "bpf") return true;
  }
  return false;
}

std::uint64_t ExecGuardKernel::kernelDevice(std::uint64_t userDevice) {
  return (static_cast<std::uint64_t>(major(userDevice)) << 20) | minor(userDevice);
}

#ifdef CORVANE_HAVE_BPF

struct ExecGuardKernel::State {
  exec_guard* skeleton = nullptr;
  std::uint32_t scope = 0;
  ~State() {
    if (skeleton) exec_guard__destroy(skeleton);
  }
};

std::expected<std::unique_ptr<ExecGuardKernel>, std::string> ExecGuardKernel::load(std::uint32_t scope) {
  auto state = std::make_unique<State>();
  state->scope = scope;
  state->skeleton = exec_guard__open_and_load();
  if (!state->skeleton) {
    return std::unexpected("the kernel refused the launch guard's programs (" + std::string(std::strerror(errno)) +
                           ")");
  }
  std::unique_ptr<ExecGuardKernel> kernel(new ExecGuardKernel(std::move(state)));
  if (!kernel->setModes({})) return std::unexpected(std::string("the launch guard's settings could not be written"));
  if (exec_guard__attach(kernel->state_->skeleton) != 0) {
    return std::unexpected("the launch guard's programs could not be attached (" + std::string(std::strerror(errno)) +
                           ")");
  }
  return kernel;
}

bool ExecGuardKernel::markFilesystem(std::uint64_t kernelDevice) {
  const __u32 key = static_cast<__u32>(kernelDevice);
  const __u8 one = 1;
  return bpf_map_update_elem(bpf_map__fd(state_->skeleton->maps.marked_filesystems), &key, &one, BPF_ANY) == 0;
}

bool ExecGuardKernel::setModes(Modes modes) {
  const __u32 zero = 0;
  exec_guard_settings settings{};
  settings.refuse_unseen_execs = modes.refuseUnseenExecs ? 1 : 0;
  settings.refuse_unseen_mappings = modes.refuseUnseenMappings ? 1 : 0;
  settings.scope = state_->scope;
  return bpf_map_update_elem(bpf_map__fd(state_->skeleton->maps.guard_settings), &zero, &settings, BPF_ANY) == 0;
}

bool ExecGuardKernel::setVerdict(const ExecutableVersion& file, bool allowed) {
  const exec_guard_file key{kernelDevice(file.device), file.inode, file.changeTimeNanoseconds};
  const __u8 verdict = allowed ? EXEC_GUARD_ALLOW : EXEC_GUARD_REFUSE;
  return bpf_map_update_elem(bpf_map__fd(state_->skeleton->maps.verdicts), &key, &verdict, BPF_ANY) == 0;
}

void ExecGuardKernel::forgetVerdicts() {
  const int map = bpf_map__fd(state_->skeleton->maps.verdicts);
  exec_guard_file key{};
  exec_guard_file next{};
  while (bpf_map_get_next_key(map, nullptr, &next) == 0) {
    key = next;
    if (bpf_map_delete_elem(map, &key) != 0) break;
  }
}

#else

struct ExecGuardKernel::State {};

std::expected<std::unique_ptr<ExecGuardKernel>, std::string> ExecGuardKernel::load(std::uint32_t) {
  return std::unexpected(std::string("the launch guard's kernel programs were not built"));
}

bool ExecGuardKernel::markFilesystem(std::uint64_t) { return false; }
bool ExecGuardKernel::setModes(Modes) { return false; }
bool ExecGuardKernel::setVerdict(const ExecutableVersion&, bool) { return false; }
void ExecGuardKernel::forgetVerdicts() {}

#endif

ExecGuardKernel::ExecGuardKernel(std::unique_ptr<State> state) : state_(std::move(state)) {}
ExecGuardKernel::~ExecGuardKernel() = default;

}  // namespace corvane
