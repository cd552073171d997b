#include "corvane/platform/linux/ConnectingGroup.hpp"

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>

namespace corvane::clientgroup {
namespace {

// Written once at start, before any thread; read from children after fork, so plain atomics.
std::atomic<gid_t> realGroup{static_cast<gid_t>(-1)};
std::atomic<gid_t> keptGroup{static_cast<gid_t>(-1)};
std::atomic<bool> keeping{false};

thread_local int scopeDepth = 0;

// The raw call: glibc's wrappers change every thread's credentials; the system call changes the
// caller's only.
long setThreadGroups(gid_t real, gid_t effective, gid_t saved) noexcept {
  return ::syscall(SYS_setresgid, real, effective, saved);
}

}  // namespace

void keepForConnecting() {
  gid_t real = 0;
  gid_t effective = 0;
  gid_t saved = 0;
  if (::getresgid(&real, &effective, &saved) != 0) return;
  realGroup = real;
  if (effective == real && saved == real) return;
  // A set-group-ID exec puts its group in the effective and saved slots.
  const gid_t group = effective != real ? effective : saved;
  // glibc's setresgid, on every thread (only the main thread runs this early anyway).
  if (::setresgid(real, real, group) != 0) return;
  keptGroup = group;
  keeping = true;
}

std::optional<gid_t> kept() {
  if (!keeping.load()) return std::nullopt;
  return keptGroup.load();
}

void dropInChild() noexcept {
  if (!keeping.load(std::memory_order_relaxed)) return;
  const gid_t real = realGroup.load(std::memory_order_relaxed);
  if (setThreadGroups(real, real, real) != 0) ::_exit(127);
}

ConnectingScope::ConnectingScope() {
  if (!keeping.load() || scopeDepth++ > 0) return;
  setThreadGroups(static_cast<gid_t>(-1), keptGroup.load(), static_cast<gid_t>(-1));
}

ConnectingScope::~ConnectingScope() {
  if (!keeping.load() || --scopeDepth > 0) return;
  setThreadGroups(static_cast<gid_t>(-1), realGroup.load(), static_cast<gid_t>(-1));
}

}  // namespace corvane::clientgroup
