#pragma once
// The kernel fast path of the filter's netfilter host, when the daemon's setting asks for it:
// CORVANE_FAST_PATH=on (off when unset; "off" says so) loads ConnectFastPath's programs on the
// cgroup CORVANE_FAST_PATH_CGROUP names, or on the whole cgroup v2 hierarchy. A kernel, build or
// unit that has no BPF for it leaves the filter on the queue alone, with the reason logged.

#include <cstdint>
#include <expected>
#include <string>

#include "corvane/platform/DecidedFlowPath.hpp"

namespace corvane {

// The mark of the sockets whose connections the fast path let through; apart from the verdict
// marks (0x6376xxxx) and the proxy's.
inline constexpr std::uint32_t fastPathSocketMark = 0x63780000;

// The fast path the setting asks for, loaded: none when the setting is off; an error sentence
// when it is on and cannot be had (the caller logs it and keeps to the queue).
std::expected<DecidedFlowPathPtr, std::string> loadKernelFastPath();

}  // namespace corvane
