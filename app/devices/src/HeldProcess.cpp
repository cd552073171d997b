#include "corvane/app/devices/HeldProcess.hpp"

#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include "corvane/app/devices/ProcessLookup.hpp"
#include "corvane/platform/IpcPeer.hpp"
#include "corvane/platform/Log.hpp"

namespace corvane {

std::shared_ptr<const HeldProcess> HeldProcess::take(std::int32_t pid) {
  if (pid <= 0) return nullptr;
  FileDescriptor fd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
  if (!fd) return nullptr;
  return std::shared_ptr<const HeldProcess>(new HeldProcess(pid, std::move(fd)));
}

bool HeldProcess::isRunning() const { return pidfdProcessRunning(fd_.get()); }

std::expected<void, int> HeldProcess::kill() const {
  if (::syscall(SYS_pidfd_send_signal, fd_.get(), SIGKILL, nullptr, 0) != 0) return std::unexpected(errno);
  return {};
}

std::expected<void, TerminateError> forceQuit(const AttributedApp& app, const HeldProcess* held, bool force,
                                              const ProcessLookup& lookup) {
  using Kind = TerminateError::Kind;
  if (!app.pid || *app.pid <= 1 || *app.pid == ::getpid()) return std::unexpected(TerminateError{Kind::missingProcess});
  if (held == nullptr || held->pid() != *app.pid || !held->isRunning()) {
    return std::unexpected(TerminateError{Kind::missingProcess});
  }
  const std::optional<std::string> path = lookup.path(*app.pid);
  // Read while the held process runs: the path is that process's.
  if (!path || !held->isRunning()) return std::unexpected(TerminateError{Kind::missingProcess});
  if (app.path && *app.path != *path) return std::unexpected(TerminateError{Kind::processChanged});
  if (!force && ProcessLookup::isSystemPath(*path)) return std::unexpected(TerminateError{Kind::protectedProcess});
  if (const auto killed = held->kill(); !killed) return std::unexpected(TerminateError{Kind::failed, killed.error()});
  Logger("quillot.corvane", "devices")
      .notice("terminated pid " + std::to_string(*app.pid) + " at " + *path + " on user request");
  return {};
}

}  // namespace corvane
