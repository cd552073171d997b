#include "corvane/app/devices/CaptureHolders.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstring>
#include <optional>
#include <string_view>
#include <thread>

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

// What getdents64 writes per entry (linux_dirent64).
struct LinuxDirent {
  std::uint64_t inode;
  std::int64_t offset;
  unsigned short length;
  unsigned char type;
  char name[1];
};

// The holders among the processes `pids` of the open /proc folder `proc`, added to `holders`.
void scanProcesses(int proc, std::span<const std::int32_t> pids, const std::set<std::string, std::less<>>& wanted,
                   std::map<std::string, std::vector<std::int32_t>>& holders) {
  // The descriptors' names straight from getdents64: no directory stream to set up per process.
  alignas(8) char names[16384];
  for (const std::int32_t pid : pids) {
    const FileDescriptor folder(
        ::openat(proc, (std::to_string(pid) + "/fd").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder) continue;
    while (true) {
      const long got = ::syscall(SYS_getdents64, folder.get(), names, sizeof names);
      if (got <= 0) break;
      for (long at = 0; at < got;) {
        unsigned short size = 0;
        std::memcpy(&size, names + at + offsetof(LinuxDirent, length), sizeof size);
        const char* name = names + at + offsetof(LinuxDirent, name);
        if (size == 0) break;
        at += size;
        if (name[0] == '.') continue;
        char target[4096];
        const ssize_t length = ::readlinkat(folder.get(), name, target, sizeof target);
        if (length <= 0 || static_cast<std::size_t>(length) >= sizeof target || target[0] != '/') continue;
        const auto found = wanted.find(std::string_view(target, static_cast<std::size_t>(length)));
        if (found == wanted.end()) continue;
        std::vector<std::int32_t>& found_pids = holders[*found];
        if (found_pids.empty() || found_pids.back() != pid) found_pids.push_back(pid);
      }
    }
  }
}

}  // namespace

std::map<std::string, std::vector<std::int32_t>> captureHolders(std::span<const std::string> nodes,
                                                                const std::filesystem::path& procRoot) {
  std::map<std::string, std::vector<std::int32_t>> holders;
  if (nodes.empty()) return holders;
  const std::set<std::string, std::less<>> wanted(nodes.begin(), nodes.end());
  DIR* proc = ::opendir(procRoot.c_str());
  if (proc == nullptr) return holders;
  std::vector<std::int32_t> pids;
  while (const dirent* entry = ::readdir(proc)) {
    if (const std::optional<std::int32_t> pid = pidOf(entry->d_name)) pids.push_back(*pid);
  }
  // A descriptor costs a system call to read; a few workers share the processes.
  const std::size_t workers = std::clamp<std::size_t>(pids.size() / 256, 1, 4);
  std::vector<std::map<std::string, std::vector<std::int32_t>>> found(workers);
  std::vector<std::thread> threads;
  const std::size_t share = (pids.size() + workers - 1) / workers;
  for (std::size_t w = 0; w < workers; ++w) {
    const std::span<const std::int32_t> part =
        std::span<const std::int32_t>(pids)
            .subspan(std::min(pids.size(), w * share))
            .first(std::min(share, pids.size() - std::min(pids.size(), w * share)));
    if (w + 1 == workers) {
      scanProcesses(::dirfd(proc), part, wanted, found[w]);
    } else {
      threads.emplace_back([&, part, w] { scanProcesses(::dirfd(proc), part, wanted, found[w]); });
    }
  }
  for (std::thread& thread : threads) thread.join();
  ::closedir(proc);
  for (auto& part : found) {
    for (auto& [node, list] : part) holders[node].insert(holders[node].end(), list.begin(), list.end());
  }
  for (auto& [node, list] : holders) {
    std::ranges::sort(list);
    list.erase(std::ranges::unique(list).begin(), list.end());
  }
  return holders;
}

}  // namespace corvane
