#pragma once
// What this machine records about one program file beside its bytes: where a browser downloaded
// it from, the privileges it gains when run (file capabilities, set-uid and set-gid), the sandbox
// it runs in (an AppArmor profile, Flatpak or Snap) and whether the user could change it.

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

struct ProgramFileFacts {
  enum class Store { none, flatpak, snap };

  // The "user.xdg.origin.url" attribute browsers set on what they download.
  std::optional<std::string> downloadedFrom;
  // The file capabilities it gains ("cap_net_raw"), in the kernel's order, then "set-uid <user>"
  // and "set-gid <group>".
  std::vector<std::string> privileges;
  // The AppArmor profile that confines it, by name.
  std::optional<std::string> appArmorProfile;
  Store store = Store::none;
  // The store's name of the program ("org.mozilla.firefox", "spotify").
  std::optional<std::string> storeAppID;
  // Someone other than root owns the file or a folder above it, or may write to one of them.
  bool userCanChange = false;

  bool operator==(const ProgramFileFacts&) const = default;
};

struct ProgramFileFactsSettings {
  // The kernel's list of loaded AppArmor profiles ("<name> (<mode>)" per line).
  std::filesystem::path appArmorProfiles = "/sys/kernel/security/apparmor/profiles";
  // Where Flatpak keeps the system's programs, and where Snap mounts its own.
  std::filesystem::path flatpakSystem = "/var/lib/flatpak";
  std::filesystem::path snapRoot = "/snap";
  // The user's own Flatpak installation; none: $HOME/.local/share/flatpak.
  std::optional<std::filesystem::path> flatpakUser;
  // A store's program only on a mount that store could have made (storeMountHolds); off, by its
  // path alone, for tests whose plain folders stand for the stores' mounts.
  bool storeFromMount = true;
};

// The store program a path lies in, by where the store deploys its programs: a Flatpak app's
// folder (<installation>/app/<app id>/) or a Snap's (/snap/<name>/), ending with a slash.
struct ProgramStoreFolder {
  ProgramFileFacts::Store store = ProgramFileFacts::Store::none;
  std::string appID;
  std::string folder;

  bool operator==(const ProgramStoreFolder&) const = default;
};

// None for a path outside every store's folders.
std::optional<ProgramStoreFolder> programStoreFolder(const std::string& path,
                                                     const ProgramFileFactsSettings& settings = {});

// The mount an open file lies on, as the reader's own mount table (`mountinfo`) lists it; none
// when that table does not hold it: a mount of another mount namespace.
struct FileMount {
  // The filesystem's device, as the table gives it.
  std::uint32_t major = 0;
  std::uint32_t minor = 0;
  std::string root;
  std::string mountPoint;
  std::string type;
  std::string source;
};
std::optional<FileMount> mountOfOpenFile(int fd, const std::filesystem::path& mountinfo = "/proc/self/mountinfo");

// Whether a file at `path` on `mount` belongs to `store`: its mount is one of the reader's own
// namespace, and a Snap's is the revision's own mount under the Snap's folder.
bool storeMountHolds(const ProgramStoreFolder& store, const std::string& path, const std::optional<FileMount>& mount,
                     const ProgramFileFactsSettings& settings = {});

// `path` is absolute and has no symbolic links; `info` is the open file's status. With `pid`, the
// running process's own confinement is read too (/proc/PID/attr).
ProgramFileFacts readProgramFileFacts(const std::string& path, int fd, const struct ::stat& info,
                                      std::optional<std::int32_t> pid = std::nullopt,
                                      const ProgramFileFactsSettings& settings = {});

// The names of the capabilities in a "security.capability" attribute's bytes; none when the bytes
// are not such an attribute.
std::optional<std::vector<std::string>> fileCapabilityNames(const std::string& bytes);

}  // namespace corvane
