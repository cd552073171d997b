#pragma once
// Who a running process runs as and in which control group, read of that very process: the
// "Uid:" line of /proc/PID/status and the cgroup v2 line of /proc/PID/cgroup, counted only while
// a pidfd of it still names a running process after both reads, so a pid that changed hands
// gives no answer rather than another process's.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace corvane {

struct ProcessStanding {
  std::uint32_t realUID = 0;
  std::uint32_t effectiveUID = 0;
  // Its cgroup v2 path as this process's cgroup namespace shows it ("/system.slice/x.service").
  std::string cgroup;

  bool operator==(const ProcessStanding&) const = default;
};

// The real and effective user ids: the first two numbers of the "Uid:" line of /proc/PID/status.
std::optional<std::pair<std::uint32_t, std::uint32_t>> realAndEffectiveUIDFromStatus(std::string_view status);

// The cgroup v2 path: the rest of the "0::" line of /proc/PID/cgroup; none without one.
std::optional<std::string> unifiedCgroupPath(std::string_view cgroupFile);

// The standing of process `pid`, read from `procRoot`/PID while `pidfd` (of that pid, opened
// before) names a running process; one sentence saying why not otherwise.
std::expected<ProcessStanding, std::string> readProcessStanding(int pidfd, std::int32_t pid,
                                                                const std::filesystem::path& procRoot = "/proc");

// The cgroup v2 path of `folder` (as /proc/PID/cgroup names cgroups), from the text of
// /proc/self/mountinfo: the root of the cgroup2 mount holding it (a bind of a sub-cgroup has its
// own root) joined with the folder's path below that mount; none when no cgroup2 mount holds it.
std::optional<std::string> cgroupPathOfFolder(std::string_view mountinfo, const std::filesystem::path& folder);

// Whether `processCgroup` is `cgroup` or lies below it (cgroup v2 paths, "/" the whole hierarchy).
bool cgroupContains(std::string_view cgroup, std::string_view processCgroup);

// This process's own cgroup v2 path; none where it cannot be read.
std::optional<std::string> ownCgroup();

// For test settings that widen trust: the cgroup path the environment variable `variable` holds,
// only when it is `own` (the caller's own cgroup), so such a setting never names a cgroup other
// processes are in without the caller. None when unset or another cgroup.
std::optional<std::string> ownCgroupFromEnvironment(const char* variable, const std::optional<std::string>& own);

}  // namespace corvane
