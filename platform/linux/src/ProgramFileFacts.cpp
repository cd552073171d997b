#include "corvane/platform/linux/ProgramFileFacts.hpp"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string_view>

#include "corvane/platform/helpers/FileTrust.hpp"

namespace corvane {
namespace {

constexpr std::array<std::string_view, 41> capabilityNames = {"cap_chown",
                                                              "cap_dac_override",
                                                              "cap_dac_read_search",
                                                              "cap_fowner",
                                                              "cap_fsetid",
                                                              "cap_kill",
                                                              "cap_setgid",
                                                              "cap_setuid",
                                                              "cap_setpcap",
                                                              "cap_linux_immutable",
                                                              "cap_net_bind_service",
                                                              "cap_net_broadcast",
                                                              "cap_net_admin",
                                                              "cap_net_raw",
                                                              "cap_ipc_lock",
                                                              "cap_ipc_owner",
                                                              "cap_sys_module",
                                                              "cap_sys_rawio",
                                                              "cap_sys_chroot",
                                                              "cap_sys_ptrace",
                                                              "cap_sys_pacct",
                                                              "cap_sys_admin",
                                                              "cap_sys_boot",
                                                              "cap_sys_nice",
                                                              "cap_sys_resource",
                                                              "cap_sys_time",
                                                              "cap_sys_tty_config",
                                                              "cap_mknod",
                                                              "cap_lease",
                                                              "cap_audit_write",
                                                              "cap_audit_control",
                                                              "cap_setfcap",
                                                              "cap_mac_override",
                                                              "cap_mac_admin",
                                                              "cap_syslog",
                                                              "cap_wake_alarm",
                                                              "cap_block_suspend",
                                                              "cap_audit_read",
                                                              "cap_perfmon",
                                                              "cap_bpf",
                                                              "cap_checkpoint_restore"};

std::uint32_t little32(const std::string& bytes, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 3])) << 24;
}

std::optional<std::string> attribute(int fd, const char* name) {
  std::string value(4096, '\0');
  const ssize_t got = ::fgetxattr(fd, name, value.data(), value.size());
  if (got < 0) return std::nullopt;
  value.resize(static_cast<std::size_t>(got));
  return value;
}

std::string userName(std::uint32_t uid) {
  if (const struct ::passwd* entry = ::getpwuid(uid)) return entry->pw_name;
  return std::to_string(uid);
}

std::string groupName(std::uint32_t gid) {
  if (const struct ::group* entry = ::getgrgid(gid)) return entry->gr_name;
  return std::to_string(gid);
}

std::optional<std::string> firstLine(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::string line;
  if (!std::getline(in, line)) return std::nullopt;
  return line;
}

// The profile named in a task's "<profile> (<mode>)" confinement text; none when unconfined.
std::optional<std::string> profileOfLabel(std::string label) {
  while (!label.empty() && (label.back() == '\n' || label.back() == '\0')) label.pop_back();
  if (const std::size_t mode = label.rfind(" ("); mode != std::string::npos) label.resize(mode);
  if (label.empty() || label == "unconfined") return std::nullopt;
  return label;
}

std::optional<std::string> loadedProfileNamed(const std::filesystem::path& list, const std::string& name) {
  std::ifstream in(list);
  std::string line;
  while (std::getline(in, line)) {
    const std::size_t mode = line.rfind(" (");
    if (mode != std::string::npos && line.compare(0, mode, name) == 0 && mode == name.size()) return name;
  }
  return std::nullopt;
}

// The first path component below `root`, when `path` lies under root/<below>/.
std::optional<std::string> componentUnder(const std::string& path, const std::filesystem::path& root,
                                          std::string_view below) {
  std::string prefix = root.string();
  if (!prefix.ends_with('/')) prefix += '/';
  prefix += below;
  if (!path.starts_with(prefix)) return std::nullopt;
  const std::string rest = path.substr(prefix.size());
  const std::size_t slash = rest.find('/');
  if (slash == 0 || slash == std::string::npos) return std::nullopt;
  return rest.substr(0, slash);
}

}  // namespace

std::optional<std::vector<std::string>> fileCapabilityNames(const std::string& bytes) {
  if (bytes.size() < 12) return std::nullopt;
  const std::uint32_t revision = little32(bytes, 0) & 0xFF000000u;
  std::size_t words = 0;
  if (revision == 0x01000000u) words = 1;
  if (revision == 0x02000000u || revision == 0x03000000u) words = 2;
  if (words == 0 || bytes.size() < 4 + words * 8) return std::nullopt;
  std::vector<std::string> names;
  for (std::size_t word = 0; word < words; ++word) {
    const std::uint32_t permitted = little32(bytes, 4 + word * 8);
    const std::uint32_t inheritable = little32(bytes, 8 + word * 8);
    for (std::uint32_t bit = 0; bit < 32; ++bit) {
      if (((permitted | inheritable) & (1u << bit)) == 0) continue;
      const std::size_t number = word * 32 + bit;
      names.push_back(number < capabilityNames.size() ? std::string(capabilityNames[number])
                                                      : "cap_" + std::to_string(number));
    }
  }
  return names;
}

std::optional<ProgramStoreFolder> programStoreFolder(const std::string& path,
                                                     const ProgramFileFactsSettings& settings) {
  std::vector<std::filesystem::path> flatpaks{settings.flatpakSystem};
  if (settings.flatpakUser) {
    flatpaks.push_back(*settings.flatpakUser);
  } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
    flatpaks.push_back(std::filesystem::path(home) / ".local/share/flatpak");
  }
  for (const std::filesystem::path& installation : flatpaks) {
    if (std::optional<std::string> id = componentUnder(path, installation, "app/")) {
      std::string folder = (installation / "app" / *id).string() + "/";
      return ProgramStoreFolder{ProgramFileFacts::Store::flatpak, std::move(*id), std::move(folder)};
    }
  }
  if (std::optional<std::string> snap = componentUnder(path, settings.snapRoot, "")) {
    std::string folder = (settings.snapRoot / *snap).string() + "/";
    return ProgramStoreFolder{ProgramFileFacts::Store::snap, std::move(*snap), std::move(folder)};
  }
  return std::nullopt;
}

namespace {

// Mount points and roots carry blanks, tabs, newlines and backslashes as three octal digits.
std::string unescapedMountField(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '7' && text[i + 2] >= '0' &&
        text[i + 2] <= '7' && text[i + 3] >= '0' && text[i + 3] <= '7') {
      out.push_back(static_cast<char>((text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 + (text[i + 3] - '0')));
      i += 3;
      continue;
    }
    out.push_back(text[i]);
  }
  return out;
}

}  // namespace

std::optional<FileMount> mountOfOpenFile(int fd, const std::filesystem::path& mountinfo) {
  struct ::statx found {};
  if (::statx(fd, "", AT_EMPTY_PATH, STATX_MNT_ID, &found) != 0 || !(found.stx_mask & STATX_MNT_ID)) {
    return std::nullopt;
  }
  std::ifstream table(mountinfo);
  const std::string id = std::to_string(found.stx_mnt_id);
  for (std::string line; std::getline(table, line);) {
    if (!line.starts_with(id + " ")) continue;
    // id, parent, major:minor, root, mount point, options, optional fields, "-", type, source, ...
    std::vector<std::string_view> fields;
    for (std::size_t at = 0; at < line.size();) {
      const std::size_t end = std::min(line.find(' ', at), line.size());
      if (end > at) fields.emplace_back(line.data() + at, end - at);
      at = end + 1;
    }
    const auto separator = std::find(fields.begin(), fields.end(), std::string_view("-"));
    if (fields.size() < 7 || separator == fields.end() || separator - fields.begin() < 6) return std::nullopt;
    FileMount mount;
    const std::string device(fields[2]);
    if (std::sscanf(device.c_str(), "%u:%u", &mount.major, &mount.minor) != 2) return std::nullopt;
    mount.root = unescapedMountField(fields[3]);
    mount.mountPoint = unescapedMountField(fields[4]);
    if (separator + 1 != fields.end()) mount.type = std::string(*(separator + 1));
    if (separator + 2 < fields.end()) mount.source = unescapedMountField(*(separator + 2));
    return mount;
  }
  return std::nullopt;
}

bool storeMountHolds(const ProgramStoreFolder& store, const std::string& path, const std::optional<FileMount>& mount,
                     const ProgramFileFactsSettings& settings) {
  // Only a mount of the reader's own table: a mount made in another namespace (a user's own, in
  // a user namespace) can put any file at any path there.
  if (!mount) return false;
  if (store.store != ProgramFileFacts::Store::snap) return true;
  // Snap mounts each revision of its own: /snap/<name>/<revision>, the image's root.
  const std::filesystem::path point(mount->mountPoint);
  return mount->root == "/" && point.parent_path() == settings.snapRoot / store.appID &&
         path.starts_with(mount->mountPoint + "/");
}

ProgramFileFacts readProgramFileFacts(const std::string& path, int fd, const struct ::stat& info,
                                      std::optional<std::int32_t> pid, const ProgramFileFactsSettings& settings) {
  ProgramFileFacts facts;
  if (std::optional<std::string> url = attribute(fd, "user.xdg.origin.url"); url && !url->empty()) {
    facts.downloadedFrom = std::move(*url);
  }
  if (std::optional<std::string> caps = attribute(fd, "security.capability")) {
    if (std::optional<std::vector<std::string>> names = fileCapabilityNames(*caps))
      facts.privileges = std::move(*names);
  }
  if (info.st_mode & S_ISUID) facts.privileges.push_back("set-uid " + userName(info.st_uid));
  if (info.st_mode & S_ISGID) facts.privileges.push_back("set-gid " + groupName(info.st_gid));

  if (std::optional<ProgramStoreFolder> store = programStoreFolder(path, settings);
      store && (!settings.storeFromMount || storeMountHolds(*store, path, mountOfOpenFile(fd), settings))) {
    facts.store = store->store;
    facts.storeAppID = std::move(store->appID);
  }

  if (pid) {
    const std::string folder = "/proc/" + std::to_string(*pid) + "/attr/";
    std::optional<std::string> label = firstLine(folder + "apparmor/current");
    if (!label) label = firstLine(folder + "current");
    if (label) facts.appArmorProfile = profileOfLabel(*label);
  }
  // A profile without an attachment is named after the path it confines.
  if (!facts.appArmorProfile) facts.appArmorProfile = loadedProfileNamed(settings.appArmorProfiles, path);

  facts.userCanChange = !filetrust::isGuarded(info, 0) || !filetrust::foldersAboveAreGuarded(path, 0);
  return facts;
}

}  // namespace corvane
