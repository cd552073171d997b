#include "corvane/platform/linux/ProcDescriptors.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstddef>
#include <cstring>
#include <expected>
#include <utility>

#include "corvane/platform/helpers/FileDescriptor.hpp"
#include "corvane/platform/helpers/FileReading.hpp"
#include "corvane/platform/linux/ProcessStat.hpp"

namespace corvane {
namespace {

template <class T>
std::optional<T> decimalNumber(std::string_view text) {
  T value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

bool listNumericEntries(int folder, std::vector<int>& names) {
  if (::lseek(folder, 0, SEEK_SET) != 0) return false;
  alignas(dirent64) char buffer[16384];
  while (true) {
    const ssize_t got = ::getdents64(folder, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    for (std::size_t at = 0; at < static_cast<std::size_t>(got);) {
      dirent64 entry;
      const std::size_t fixed = offsetof(dirent64, d_name);
      if (static_cast<std::size_t>(got) - at < fixed) return false;
      std::memcpy(&entry, buffer + at, fixed);
      if (entry.d_reclen <= fixed || entry.d_reclen > static_cast<std::size_t>(got) - at) return false;
      const char* name = buffer + at + fixed;
      const std::size_t length = ::strnlen(name, entry.d_reclen - fixed);
      if (std::optional<int> number = decimalNumber<int>(std::string_view(name, length))) names.push_back(*number);
      at += entry.d_reclen;
    }
  }
}

std::optional<std::uint64_t> socketInodeOfLink(std::string_view link) {
  constexpr std::string_view prefix = "socket:[";
  if (!link.starts_with(prefix) || !link.ends_with(']')) return std::nullopt;
  return decimalNumber<std::uint64_t>(link.substr(prefix.size(), link.size() - prefix.size() - 1));
}

std::optional<std::uint64_t> linkedSocketInode(int folder, const char* name) {
  char buffer[64];
  const ssize_t got = ::readlinkat(folder, name, buffer, sizeof buffer);
  if (got <= 0 || static_cast<std::size_t>(got) >= sizeof buffer) return std::nullopt;
  return socketInodeOfLink(std::string_view(buffer, static_cast<std::size_t>(got)));
}

std::optional<std::string> readProcText(int folder, const std::string& name) {
  FileDescriptor fd(::openat(folder, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!fd) return std::nullopt;
  std::expected<std::string, int> text = readAtMost(fd.get(), 4096, Overlong::cut);
  if (!text || text->empty()) return std::nullopt;
  return std::move(*text);
}

std::optional<pid_t> lastPIDGiven(int procRoot) {
  const std::optional<std::string> text = readProcText(procRoot, "loadavg");
  if (!text) return std::nullopt;
  std::string_view line(*text);
  while (!line.empty() && (line.back() == '\n' || line.back() == ' ')) line.remove_suffix(1);
  const auto space = line.rfind(' ');
  if (space == std::string_view::npos) return std::nullopt;
  return decimalNumber<pid_t>(line.substr(space + 1));
}

std::optional<TaskStatus> taskStatus(int procRoot, pid_t task) {
  const std::optional<std::string> text = readProcText(procRoot, std::to_string(task) + "/status");
  if (!text) return std::nullopt;
  const auto number = [&](std::string_view key) -> std::optional<pid_t> {
    const std::optional<std::string_view> value = statusValue(*text, key);
    return value ? decimalNumber<pid_t>(*value) : std::nullopt;
  };
  const std::optional<pid_t> process = number("Tgid");
  if (!process) return std::nullopt;
  return TaskStatus{*process, number("PPid")};
}

}  // namespace corvane
