#pragma once
// The install program's work, as root: the package the user's process downloaded could be
// swapped before root reads it, so it is copied into a root-owned folder first and every check is
// made again on that copy, which nobody else can change, before apt-get installs it. That folder
// and every one above it are root's and writable by nobody else (made 0700 when missing, whatever
// the caller's umask). The download is opened with the caller's own rights and must be the
// caller's own file, so a path to a file only root may read tells the caller nothing.
//
// Its argument vector is fixed (installArguments), never a shell line.

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "corvane/updateinstall/InstallLock.hpp"
#include "corvane/updateinstall/UpdateFeed.hpp"

namespace corvane {

inline constexpr const char* updateInstallProgram = "/usr/libexec/corvane/corvane-update-install";

struct UpdateInstallRequest {
  std::filesystem::path package;
  UpdateItem item;
};

// --package P --version V --url U --length N --sha256 H --signature S, in this order.
std::vector<std::string> installArguments(const UpdateInstallRequest& request);
std::expected<UpdateInstallRequest, std::string> parseInstallArguments(const std::vector<std::string>& arguments);

struct UpdateInstallSettings {
  std::filesystem::path keyFile = UpdateSigningKey::installedPath;
  // The root-owned folder the copy is made in (made 0700 when missing).
  std::filesystem::path stagingFolder = "/var/lib/corvane/system/update";
  std::filesystem::path aptGet = "/usr/bin/apt-get";
  // apt-get runs in the update's install unit (updateInstallUnit), whose connections alone pass the
  // update lock: a transient unit of systemd-run's where systemd runs the machine (the folder
  // below exists), else a cgroup of that name the program makes at the root of the first cgroup v2
  // hierarchy of `cgroupRoots` and moves itself into while apt-get runs. Without either, apt-get
  // runs as it is, and what it downloads waits for the lock to end.
  std::filesystem::path systemdRun = "/usr/bin/systemd-run";
  std::filesystem::path systemdRunning = "/run/systemd/system";
  std::vector<std::filesystem::path> cgroupRoots{"/sys/fs/cgroup", "/sys/fs/cgroup/unified"};
  std::filesystem::path dpkgDeb = "/usr/bin/dpkg-deb";
  std::filesystem::path dpkgQuery = "/usr/bin/dpkg-query";
  // dpkg's records, which say which version of Corvane is installed.
  std::filesystem::path dpkgAdminDirectory = "/var/lib/dpkg";
  // Where filter.json names the owner of this computer.
  std::filesystem::path etcDirectory = "/etc/corvane";
  // The filter, asked for the update lock just before apt-get runs; none (tests) asks nothing. An
  // update goes on without the lock when the filter cannot set it: a stopped filter already
  // refuses every new connection.
  std::optional<InstallLockLink> lock;
  // Who asked: PKEXEC_UID under pkexec, else this process's user; none when PKEXEC_UID is no
  // user id.
  std::optional<uid_t> caller;

  // The installed places; under pkexec nothing of the environment is taken but PKEXEC_UID, which
  // pkexec itself sets. Otherwise (tests) CORVANE_UPDATE_KEY_FILE, CORVANE_SYSTEM_DIR,
  // CORVANE_UPDATE_APT_GET, CORVANE_UPDATE_DPKG_ADMINDIR, CORVANE_ETC_DIR, CORVANE_SYSTEMD_RUN_DIR,
  // CORVANE_UPDATE_CGROUP_ROOT and CORVANE_RUN_DIR (the filter's socket) move them.
  static UpdateInstallSettings fromEnvironment();
};

enum class UpdateInstallStatus { installed = 0, badArguments = 2, refused = 3, installFailed = 4 };

struct UpdateInstallOutcome {
  UpdateInstallStatus status = UpdateInstallStatus::installed;
  // A sentence for the user; empty when installed.
  std::string message;
};

// The installed version of Corvane as dpkg's records give it; an error sentence when there is
// none: not installed (no record, or removed with its configuration kept), which an update never
// turns into a fresh install, or records that cannot be read.
std::expected<std::string, std::string> installedCorvaneVersion(const UpdateInstallSettings& settings);

// Must run as root, for a caller who is root or the owner filter.json names, and install only a
// version later than the installed one (as dpkg orders versions): anything else is refused before
// the package is read. An older signed package is still a genuine one, so only the order keeps a
// caller from going back to a version with known faults.
UpdateInstallOutcome installUpdate(const UpdateInstallRequest& request, const UpdateInstallSettings& settings);

}  // namespace corvane
