#include "corvane/app/devices/CaptureHolders.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <optional>
#include <string_view>

#include "corvane/platform/helpers/FileDescriptor.hpp"

namespace corvane {
namespace {

std::optional<std::int32_t> pidOf(const char* name) {
  std::int32_t pid = 0;
  const std::string_view text(name);
  const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), pid);
  if (failure != std::errc{} || end != text.data() + text.size() || pid <= 0) return std::nullopt;
  return pid;
}

}  // namespace

std::map<std::string, std::vector<std::int32_t>> captureHolders(std::span<const std::string> nodes,
                                                                const std::filesystem::path& procRoot) {
  std::map<std::string, std::vector<std::int32_t>> holders;
  if (nodes.empty()) return holders;
  const std::set<std::string, std::less<>> wanted(nodes.begin(), nodes.end());
  DIR* proc = ::opendir(procRoot.c_str());
  if (proc == nullptr) return holders;
  // Walked with *at calls on open folders: one path lookup per process, not per descriptor.
  while (const dirent* entry = ::readdir(proc)) {
    const std::optional<std::int32_t> pid = pidOf(entry->d_name);
    if (!pid) continue;
    const FileDescriptor folder(::openat(::dirfd(proc), (std::string(entry->d_name) + "/fd").c_str(),
                                         O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder) continue;
    DIR* fds = ::fdopendir(::dup(folder.get()));
    if (fds == nullptr) continue;
    while (const dirent* fd = ::readdir(fds)) {
      if (fd->d_name[0] == '.') continue;
      char target[4096];
      const ssize_t length = ::readlinkat(folder.get(), fd->d_name, target, sizeof target);
      if (length <= 0 || static_cast<std::size_t>(length) >= sizeof target || target[0] != '/') continue;
      const auto found = wanted.find(std::string_view(target, static_cast<std::size_t>(length)));
      if (found == wanted.end()) continue;
      std::vector<std::int32_t>& pids = holders[*found];
      if (pids.empty() || pids.back() != *pid) pids.push_back(*pid);
    }
    ::closedir(fds);
  }
  ::closedir(proc);
  for (auto& [node, pids] : holders) {
    std::ranges::sort(pids);
    pids.erase(std::ranges::unique(pids).begin(), pids.end());
  }
  return holders;
}

}  // namespace corvane
