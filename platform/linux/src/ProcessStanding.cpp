#include "corvane/platform/linux/ProcessStanding.hpp"

#include <charconv>
#include <cstdlib>
#include <iterator>

#include "corvane/platform/IpcPeer.hpp"
#include "corvane/platform/helpers/FileReading.hpp"
#include "corvane/platform/linux/ProcessStat.hpp"
#include "corvane/platform/linux/TestSeams.hpp"

namespace corvane {
namespace {

// Both files are a few lines; a cgroup path is at most a page or so.
constexpr std::size_t procFileLimit = 64 * 1024;

std::optional<std::uint32_t> leadingNumber(std::string_view& rest) {
  const auto start = rest.find_first_not_of(" \t");
  if (start == std::string_view::npos) return std::nullopt;
  rest.remove_prefix(start);
  std::uint32_t value = 0;
  const auto [end, failure] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
  if (failure != std::errc{} || end == rest.data()) return std::nullopt;
  rest.remove_prefix(static_cast<std::size_t>(end - rest.data()));
  return value;
}

}  // namespace

std::optional<std::pair<std::uint32_t, std::uint32_t>> realAndEffectiveUIDFromStatus(std::string_view status) {
  std::optional<std::string_view> line = statusValue(status, "Uid");
  if (!line) return std::nullopt;
  std::string_view rest = *line;
  const std::optional<std::uint32_t> real = leadingNumber(rest);
  const std::optional<std::uint32_t> effective = leadingNumber(rest);
  if (!real || !effective) return std::nullopt;
  return std::pair{*real, *effective};
}

std::optional<std::string> unifiedCgroupPath(std::string_view cgroupFile) {
  while (!cgroupFile.empty()) {
    const auto newline = cgroupFile.find('\n');
    const std::string_view line = cgroupFile.substr(0, newline);
    cgroupFile = newline == std::string_view::npos ? std::string_view{} : cgroupFile.substr(newline + 1);
    // The hierarchy id 0 with no controllers is the v2 hierarchy; the v1 ones name controllers.
    if (line.starts_with("0::")) return std::string(line.substr(3));
  }
  return std::nullopt;
}

std::expected<ProcessStanding, std::string> readProcessStanding(int pidfd, std::int32_t pid,
                                                                const std::filesystem::path& procRoot) {
  const std::string who = "Pid " + std::to_string(pid);
  if (pidfd < 0 || pid <= 0) return std::unexpected(who + " has no pidfd to read it by.");
  const std::filesystem::path folder = procRoot / std::to_string(pid);
  const std::expected<std::string, int> status = readAtMost(folder / "status", procFileLimit);
  const std::expected<std::string, int> cgroup = readAtMost(folder / "cgroup", procFileLimit);
  // Read after both files: while the pidfd's process runs, the pid is that process's.
  if (!pidfdProcessRunning(pidfd)) return std::unexpected(who + " has ended.");
  if (!status || !cgroup) return std::unexpected(who + "'s status or cgroup cannot be read.");
  const auto uids = realAndEffectiveUIDFromStatus(*status);
  if (!uids) return std::unexpected(who + "'s status names no user.");
  std::optional<std::string> path = unifiedCgroupPath(*cgroup);
  if (!path) return std::unexpected(who + " is in no cgroup v2 hierarchy.");
  return ProcessStanding{uids->first, uids->second, std::move(*path)};
}

std::optional<std::string> cgroupPathOfFolder(std::string_view mountinfo, const std::filesystem::path& folder) {
  const std::filesystem::path target = folder.lexically_normal();
  std::optional<std::string> best;
  std::size_t bestDepth = 0;
  while (!mountinfo.empty()) {
    const auto newline = mountinfo.find('\n');
    const std::string_view line = mountinfo.substr(0, newline);
    mountinfo = newline == std::string_view::npos ? std::string_view{} : mountinfo.substr(newline + 1);
    // id parent major:minor root mount-point options [optional fields] - type source options
    const auto separator = line.find(" - ");
    if (separator == std::string_view::npos || !line.substr(separator + 3).starts_with("cgroup2 ")) continue;
    std::string_view fields[5];
    std::string_view rest = line.substr(0, separator);
    std::size_t count = 0;
    while (count < 5 && !rest.empty()) {
      const auto space = rest.find(' ');
      fields[count++] = rest.substr(0, space);
      rest = space == std::string_view::npos ? std::string_view{} : rest.substr(space + 1);
    }
    if (count < 5) continue;
    const std::filesystem::path mount = std::filesystem::path(std::string(fields[4])).lexically_normal();
    const std::filesystem::path below = target.lexically_relative(mount);
    if (below.empty() || *below.begin() == "..") continue;
    const std::size_t depth = static_cast<std::size_t>(std::distance(mount.begin(), mount.end()));
    if (best && depth < bestDepth) continue;
    std::filesystem::path path = std::filesystem::path(std::string(fields[3]));
    if (below != ".") path /= below;
    best = path.lexically_normal().string();
    if (best->size() > 1 && best->back() == '/') best->pop_back();
    bestDepth = depth;
  }
  return best;
}

bool cgroupContains(std::string_view cgroup, std::string_view processCgroup) {
  if (cgroup == "/") return processCgroup.starts_with('/');
  if (!processCgroup.starts_with(cgroup)) return false;
  return processCgroup.size() == cgroup.size() || processCgroup[cgroup.size()] == '/';
}

std::optional<std::string> ownCgroup() {
  const std::expected<std::string, int> text = readAtMost("/proc/self/cgroup", procFileLimit);
  if (!text) return std::nullopt;
  return unifiedCgroupPath(*text);
}

std::optional<std::string> ownCgroupFromEnvironment(const char* variable, const std::optional<std::string>& own) {
  const std::optional<std::string> text = testseams::value(variable);
  if (!text || text->empty() || !own || *text != *own) return std::nullopt;
  return *own;
}

}  // namespace corvane
