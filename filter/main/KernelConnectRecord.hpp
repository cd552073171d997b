#pragma once
// The kernel's record of who opened each TCP connection (ConnectRecord), for the filter's netfilter
// host: loaded whenever this build and kernel allow it, whether or not the fast path is on, on the
// cgroup CORVANE_FAST_PATH_CGROUP names or on the whole cgroup v2 hierarchy. Without it, every
// holder of a queued TCP connection's socket is judged.

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "corvane/platform/netfilter/ConnectingTasks.hpp"

namespace corvane {

// The record, loaded; an error sentence when it cannot be had (the caller logs it).
std::expected<ConnectingTasksPtr, std::string> loadKernelConnectRecord();

// The cgroup folder the record is loaded on: CORVANE_FAST_PATH_CGROUP's, else an empty path for the
// root of the cgroup v2 hierarchy (kernelHooksCgroup()).
std::optional<std::filesystem::path> kernelConnectRecordCgroup();

// Whether the record loaded on `folder` sees the sends of process `pid`: every process for the
// hierarchy's root; else its cgroup v2 path lies in the folder's subtree.
bool kernelConnectRecordCovers(const std::filesystem::path& folder, pid_t pid);

}  // namespace corvane
