#include "corvane/platform/bpf/CgroupHierarchy.hpp"

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

#include "corvane/platform/Log.hpp"

namespace corvane {
namespace {

// The kernel writes space, tab, newline and backslash in a mount table's paths as \ooo.
std::string unescapedMountPath(std::string_view field) {
  std::string path;
  path.reserve(field.size());
  for (std::size_t at = 0; at < field.size(); ++at) {
    if (field[at] == '\\' && at + 3 < field.size()) {
      const std::string_view digits = field.substr(at + 1, 3);
      if (digits.find_first_not_of("01234567") == std::string_view::npos) {
        path.push_back(static_cast<char>(((digits[0] - '0') << 6) | ((digits[1] - '0') << 3) | (digits[2] - '0')));
        at += 3;
        continue;
      }
    }
    path.push_back(field[at]);
  }
  return path;
}

std::vector<std::string_view> fieldsOf(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t at = 0;
  while (at < line.size()) {
    const std::size_t start = line.find_first_not_of(' ', at);
    if (start == std::string_view::npos) break;
    const std::size_t end = std::min(line.find(' ', start), line.size());
    fields.push_back(line.substr(start, end - start));
    at = end;
  }
  return fields;
}

}  // namespace

CgroupHierarchy::CgroupHierarchy(std::filesystem::path path, FileDescriptor mount, bool root)
    : path_(std::move(path)), mount_(std::move(mount)), root_(root) {}

CgroupHierarchy CgroupHierarchy::subtree(std::filesystem::path folder) {
  return CgroupHierarchy(std::move(folder), FileDescriptor(), false);
}

std::optional<std::filesystem::path> CgroupHierarchy::rootIn(std::string_view mountinfo) {
  while (!mountinfo.empty()) {
    const std::size_t end = std::min(mountinfo.find('\n'), mountinfo.size());
    const std::vector<std::string_view> fields = fieldsOf(mountinfo.substr(0, end));
    mountinfo.remove_prefix(std::min(end + 1, mountinfo.size()));
    // id, parent, device, root, mount point, options, optional fields up to "-", then the type.
    if (fields.size() < 7) continue;
    std::size_t separator = 6;
    while (separator < fields.size() && fields[separator] != "-") ++separator;
    if (separator + 1 >= fields.size() || fields[separator + 1] != "cgroup2") continue;
    if (fields[3] != "/") continue;
    return std::filesystem::path(unescapedMountPath(fields[4]));
  }
  return std::nullopt;
}

std::expected<CgroupHierarchy, std::string> CgroupHierarchy::open() {
  std::ifstream table("/proc/self/mountinfo");
  std::ostringstream text;
  text << table.rdbuf();
  if (std::optional<std::filesystem::path> root = rootIn(text.str()))
    return CgroupHierarchy(*root, FileDescriptor(), true);

  const FileDescriptor context(::fsopen("cgroup2", FSOPEN_CLOEXEC));
  if (!context) {
    if (errno == ENODEV) return std::unexpected(std::string("This kernel has no cgroup v2 hierarchy."));
    return std::unexpected(
        "The cgroup v2 hierarchy is not mounted where this process can see it, and it could not "
        "be mounted for it: " +
        std::string(std::strerror(errno)) + ".");
  }
  if (::fsconfig(context.get(), FSCONFIG_CMD_CREATE, nullptr, nullptr, 0) != 0) {
    return std::unexpected(
        "The cgroup v2 hierarchy could not be mounted for this process: " + std::string(std::strerror(errno)) + ".");
  }
  FileDescriptor mount(::fsmount(context.get(), FSMOUNT_CLOEXEC,
                                 MOUNT_ATTR_NOSUID | MOUNT_ATTR_NODEV | MOUNT_ATTR_NOEXEC | MOUNT_ATTR_RDONLY));
  if (!mount) {
    return std::unexpected(
        "The cgroup v2 hierarchy could not be mounted for this process: " + std::string(std::strerror(errno)) + ".");
  }
  std::filesystem::path path = "/proc/self/fd/" + std::to_string(mount.get());
  return CgroupHierarchy(std::move(path), std::move(mount), true);
}

std::string CgroupHierarchy::description() const {
  if (!root_) {
    return "the cgroup " + escapedForLog(path_.string()) + " alone; processes outside it are judged through the queue";
  }
  if (detached()) return "the root of the cgroup v2 hierarchy (mounted for the filter alone)";
  return "the root of the cgroup v2 hierarchy (" + escapedForLog(path_.string()) + ")";
}

}  // namespace corvane
