#pragma once
// The kernel fast path of the filter's netfilter host, unless the daemon's setting turns it off:
// CORVANE_FAST_PATH=on (or unset; "off" turns it off) loads ConnectFastPath's programs on the
// cgroup CORVANE_FAST_PATH_CGROUP names, or on the whole cgroup v2 hierarchy. A kernel, build or
// unit that has no BPF for it leaves the filter on the queue alone, with the reason logged.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

#include "corvane/platform/bpf/CgroupHierarchy.hpp"
#include "corvane/platform/netfilter/DecidedFlowPath.hpp"

namespace corvane {

// The base of the mark of the sockets whose connections the fast path let through; apart from
// the verdict marks (0x6376xxxx) and the proxy's. The low 16 bits are the run's epoch.
inline constexpr std::uint32_t fastPathSocketMark = 0x63780000;

// This run's mark: the base with the next epoch after the one the last run kept in
// `epochFile` (never 0; a random one when the file has none), written back for the next run, so a
// socket an earlier run marked carries a mark the tables of this one do not honour.
std::uint32_t fastPathMarkOfThisRun(const std::filesystem::path& epochFile);

// Where the kernel's hooks attach: the cgroup CORVANE_FAST_PATH_CGROUP names (tests; it covers that
// subtree alone), else the root of the cgroup v2 hierarchy, mounted for the filter where its mount
// namespace shows none.
std::expected<CgroupHierarchy, std::string> kernelHooksCgroup();

// The fast path the setting asks for, loaded, giving allowed sockets `allowMark` and answering the
// connections of the calling thread's network namespace alone: none when the setting is off; an
// error sentence when it is on (or unset) and cannot be had (the caller logs it and keeps to the
// queue).
std::expected<DecidedFlowPathPtr, std::string> loadKernelFastPath(std::uint32_t allowMark);

}  // namespace corvane
