#include "corvane/guard/MountFilesystems.hpp"

#include <algorithm>
#include <charconv>
#include <set>
#include <utility>

namespace corvane {
namespace {

// Kernel filesystems with no files a program could be started from.
constexpr std::string_view programless[] = {"proc",       "sysfs",    "cgroup",     "cgroup2",  "devpts",
                                            "securityfs", "debugfs",  "tracefs",    "bpf",      "pstore",
                                            "mqueue",     "configfs", "fusectl",    "autofs",   "binfmt_misc",
                                            "efivarfs",   "nsfs",     "rpc_pipefs", "selinuxfs"};

std::vector<std::string_view> words(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t at = 0;
  while (at < line.size()) {
    const std::size_t start = line.find_first_not_of(' ', at);
    if (start == std::string_view::npos) break;
    const std::size_t end = std::min(line.find(' ', start), line.size());
    out.push_back(line.substr(start, end - start));
    at = end;
  }
  return out;
}

// Mount points carry blanks, tabs, newlines and backslashes as three octal digits ("\040").
std::string unescaped(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 3 < text.size()) {
      const std::string_view digits = text.substr(i + 1, 3);
      if (digits.size() == 3 && std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '7'; })) {
        out.push_back(static_cast<char>((digits[0] - '0') * 64 + (digits[1] - '0') * 8 + (digits[2] - '0')));
        i += 3;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

bool number(std::string_view text, std::uint32_t& into) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), into);
  return error == std::errc{} && end == text.data() + text.size();
}

}  // namespace

std::vector<MountedFilesystem> filesystemsToMark(std::string_view mountinfo) {
  std::vector<MountedFilesystem> out;
  std::set<std::pair<std::uint32_t, std::uint32_t>> seen;
  while (!mountinfo.empty()) {
    const std::size_t end = std::min(mountinfo.find('\n'), mountinfo.size());
    const std::vector<std::string_view> fields = words(mountinfo.substr(0, end));
    mountinfo.remove_prefix(std::min(end + 1, mountinfo.size()));
    // id, parent, major:minor, root, mount point, options, optional fields, "-", type, source, ...
    const auto separator = std::ranges::find(fields, std::string_view("-"));
    if (fields.size() < 7 || separator == fields.end() || separator - fields.begin() < 6 ||
        separator + 1 == fields.end()) {
      continue;
    }
    const std::string_view device = fields[2];
    const std::size_t colon = device.find(':');
    MountedFilesystem filesystem;
    if (colon == std::string_view::npos || !number(device.substr(0, colon), filesystem.major) ||
        !number(device.substr(colon + 1), filesystem.minor)) {
      continue;
    }
    filesystem.type = std::string(*(separator + 1));
    filesystem.mountPoint = unescaped(fields[4]);
    if (filesystem.mountPoint.empty() || filesystem.mountPoint.front() != '/') continue;
    if (std::ranges::find(programless, std::string_view(filesystem.type)) != std::end(programless)) continue;
    if (!seen.insert({filesystem.major, filesystem.minor}).second) continue;
    out.push_back(std::move(filesystem));
  }
  return out;
}

}  // namespace corvane
