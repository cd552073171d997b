#pragma once
// The kernel's record of who opened each TCP connection (ConnectRecord), for the filter's netfilter
// host: loaded whenever this build and kernel allow it, whether or not the fast path is on, on the
// cgroup CORVANE_FAST_PATH_CGROUP names or on the whole cgroup v2 hierarchy. Without it, every
// holder of a queued TCP connection's socket is judged.

#include <expected>
#include <string>

#include "corvane/platform/netfilter/ConnectingTasks.hpp"

namespace corvane {

// The record, loaded; an error sentence when it cannot be had (the caller logs it).
std::expected<ConnectingTasksPtr, std::string> loadKernelConnectRecord();

}  // namespace corvane
