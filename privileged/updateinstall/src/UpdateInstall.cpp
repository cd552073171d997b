#include "corvane/updateinstall/UpdateInstall.hpp"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <fstream>

#include "corvane/platform/Log.hpp"
#include "corvane/platform/helpers/FileDescriptor.hpp"
#include "corvane/platform/helpers/SecureRandom.hpp"
#include "corvane/platform/linux/Paths.hpp"
#include "corvane/platform/linux/PrivilegedInvocation.hpp"
#include "corvane/platform/linux/Subprocess.hpp"
#include "corvane/platform/linux/TestSeams.hpp"
#include "corvane/shared/records/ProgramClasses.hpp"
#include "corvane/updateinstall/UpdatePackage.hpp"

namespace corvane {
namespace {

constexpr const char* flags[] = {"--package", "--version", "--url", "--length", "--sha256", "--signature"};

UpdateInstallOutcome refused(std::string message) { return {UpdateInstallStatus::refused, std::move(message)}; }

// A folder on the way to the staging folder: root's, and writable by nobody else unless sticky
// (/tmp), where nobody but root may rename or remove root's entries.
bool rootHeld(const struct ::stat& info) {
  return S_ISDIR(info.st_mode) && info.st_uid == 0 && ((info.st_mode & 022) == 0 || (info.st_mode & S_ISVTX) != 0);
}

// The staging folder, open: every folder from / down is rootHeld, the missing ones made 0700
// whatever the caller's umask, and the last is root's alone (0700), so no other user can move it
// or what is in it between the checks and the install.
std::expected<FileDescriptor, std::string> guardedFolder(const std::filesystem::path& folder) {
  const std::string unsafe =
      "The folder for the update is not one only the administrator can change, so nothing was installed.";
  if (!folder.is_absolute()) return std::unexpected(unsafe);
  FileDescriptor at(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  struct ::stat info {};
  if (!at || ::fstat(at.get(), &info) != 0 || !rootHeld(info)) return std::unexpected(unsafe);
  for (const std::filesystem::path& part : folder.relative_path()) {
    const std::string name = part.string();
    if (name.empty()) continue;
    if (name == "." || name == "..") return std::unexpected(unsafe);
    if (::mkdirat(at.get(), name.c_str(), 0700) != 0 && errno != EEXIST) {
      return std::unexpected("The folder for the update could not be made.");
    }
    FileDescriptor next(::openat(at.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next || ::fstat(next.get(), &info) != 0 || !rootHeld(info)) return std::unexpected(unsafe);
    at = std::move(next);
  }
  if ((info.st_mode & 07777) != 0700) return std::unexpected(unsafe);
  return at;
}

// The group a caller's files are read with: their own, or none of anyone's when unknown.
gid_t groupOf(uid_t caller) {
  struct ::passwd entry {};
  struct ::passwd* found = nullptr;
  std::vector<char> buffer(16384);
  if (::getpwuid_r(caller, &entry, buffer.data(), buffer.size(), &found) == 0 && found) return found->pw_gid;
  return 65534;
}

// Opens the caller's download with the caller's own rights (file system uid and gid, no
// supplementary groups), so a path to a file only root may read opens nothing; the file must be
// the caller's own plain file. Any failure is -1 and says nothing of why.
int openAsCaller(const std::filesystem::path& package, uid_t caller) {
  const auto open = [&] { return ::open(package.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK); };
  int fd = -1;
  if (caller == 0) {
    fd = open();
  } else {
    std::vector<gid_t> groups(static_cast<std::size_t>(std::max(0, ::getgroups(0, nullptr))));
    if (::getgroups(static_cast<int>(groups.size()), groups.data()) < 0 || ::setgroups(0, nullptr) != 0) return -1;
    ::setfsgid(groupOf(caller));
    ::setfsuid(caller);
    fd = open();
    ::setfsuid(0);
    ::setfsgid(0);
    // Not able to take root's groups back, the program must not go on.
    if (::setgroups(groups.size(), groups.data()) != 0) std::abort();
  }
  struct ::stat info {};
  if (fd >= 0 && (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != caller)) {
    ::close(fd);
    fd = -1;
  }
  return fd;
}

// This process, for as long as it lives, in the install unit's cgroup at the root of the first
// cgroup v2 hierarchy of `roots`, which it makes; afterwards back where it was, the cgroup removed.
// Nowhere new when no hierarchy takes it.
class InstallCgroup {
 public:
  explicit InstallCgroup(const std::vector<std::filesystem::path>& roots) {
    const std::optional<std::string> own = ownCgroup();
    if (!own) return;
    std::error_code ignored;
    for (const std::filesystem::path& root : roots) {
      // Only a v2 hierarchy's root has cgroup.controllers.
      if (!std::filesystem::exists(root / "cgroup.controllers", ignored)) continue;
      const std::filesystem::path folder = root / std::string(updateInstallUnit);
      if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) continue;
      if (!joined(folder)) {
        ::rmdir(folder.c_str());
        continue;
      }
      folder_ = folder;
      back_ = root / std::filesystem::path(*own).relative_path();
      return;
    }
  }
  ~InstallCgroup() {
    if (folder_.empty()) return;
    (void)joined(back_);
    // apt-get's leftovers, if any, keep it; the next install joins it again.
    ::rmdir(folder_.c_str());
  }
  InstallCgroup(const InstallCgroup&) = delete;
  InstallCgroup& operator=(const InstallCgroup&) = delete;

 private:
  // The "0::" line of /proc/self/cgroup: this process's place in the v2 hierarchy.
  static std::optional<std::string> ownCgroup() {
    std::ifstream in("/proc/self/cgroup");
    std::string line;
    while (std::getline(in, line)) {
      if (line.starts_with("0::/")) return line.substr(3);
    }
    return std::nullopt;
  }
  static bool joined(const std::filesystem::path& folder) {
    std::ofstream procs(folder / "cgroup.procs");
    procs << ::getpid() << '\n';
    procs.flush();
    return static_cast<bool>(procs);
  }

  std::filesystem::path folder_;
  std::filesystem::path back_;
};

// apt-get with `arguments`, run in the update's install unit (UpdateInstallSettings::systemdRun).
std::expected<SubprocessResult, SubprocessError> runInInstallUnit(const UpdateInstallSettings& settings,
                                                                  const std::vector<std::string>& arguments) {
  SubprocessOptions options;
  options.environment = {"DEBIAN_FRONTEND=noninteractive"};
  std::error_code ignored;
  if (std::filesystem::is_directory(settings.systemdRunning, ignored)) {
    std::vector<std::string> unit{"--unit=" + std::string(updateInstallUnit),
                                  "--quiet",
                                  "--wait",
                                  "--pipe",
                                  "--collect",
                                  "--service-type=exec",
                                  "--setenv=DEBIAN_FRONTEND=noninteractive",
                                  "--",
                                  settings.aptGet.string()};
    unit.insert(unit.end(), arguments.begin(), arguments.end());
    return Subprocess::run(settings.systemdRun, unit, options);
  }
  const InstallCgroup cgroup(settings.cgroupRoots);
  return Subprocess::run(settings.aptGet, arguments, options);
}

class RemovedAtEnd {
 public:
  explicit RemovedAtEnd(std::filesystem::path file) : file_(std::move(file)) {}
  ~RemovedAtEnd() { ::unlink(file_.c_str()); }
  RemovedAtEnd(const RemovedAtEnd&) = delete;
  RemovedAtEnd& operator=(const RemovedAtEnd&) = delete;

 private:
  std::filesystem::path file_;
};

}  // namespace

std::vector<std::string> installArguments(const UpdateInstallRequest& request) {
  const UpdateItem& item = request.item;
  return {flags[0], request.package.string(),    flags[1], item.version, flags[2], item.url,
          flags[3], std::to_string(item.length), flags[4], item.sha256,  flags[5], item.signature};
}

std::expected<UpdateInstallRequest, std::string> parseInstallArguments(const std::vector<std::string>& arguments) {
  const std::string usage =
      "Usage: corvane-update-install --package FILE --version V --url URL --length N --sha256 DIGEST --signature SIG";
  if (arguments.size() != 12) return std::unexpected(usage);
  for (std::size_t i = 0; i < 6; ++i) {
    if (arguments[2 * i] != flags[i]) return std::unexpected(usage);
  }
  UpdateInstallRequest request;
  request.package = arguments[1];
  request.item.version = arguments[3];
  request.item.url = arguments[5];
  const std::string& length = arguments[7];
  const auto [end, error] = std::from_chars(length.data(), length.data() + length.size(), request.item.length);
  if (error != std::errc{} || end != length.data() + length.size() || length.empty()) return std::unexpected(usage);
  request.item.sha256 = arguments[9];
  request.item.signature = arguments[11];
  if (!request.package.is_absolute()) return std::unexpected("The update package must be given by its full path.");
  if (!isDebianVersion(request.item.version)) return std::unexpected("The update's version is not usable.");
  return request;
}

UpdateInstallSettings UpdateInstallSettings::fromEnvironment() {
  UpdateInstallSettings settings;
  if (const std::optional<privileged::Caller> caller = privileged::callerFromEnvironment())
    settings.caller = caller->uid;
  // pkexec names the user it runs for: the environment then belongs to that user and is not ours.
  const bool underPkexec = std::getenv("PKEXEC_UID") != nullptr;
  settings.lock = InstallLockLink::installed(underPkexec);
  if (underPkexec) return settings;
  settings.etcDirectory = paths::etcDirectory();
  if (auto admin = privileged::absoluteSetting("CORVANE_UPDATE_DPKG_ADMINDIR")) settings.dpkgAdminDirectory = *admin;
  if (const auto key = testseams::value("CORVANE_UPDATE_KEY_FILE"); key && !key->empty()) settings.keyFile = *key;
  if (const char* system = std::getenv("CORVANE_SYSTEM_DIR"); system && *system) {
    settings.stagingFolder = std::filesystem::path(system) / "update";
  }
  if (const auto apt = testseams::value("CORVANE_UPDATE_APT_GET"); apt && !apt->empty()) settings.aptGet = *apt;
  if (auto running = privileged::absoluteSetting("CORVANE_SYSTEMD_RUN_DIR")) settings.systemdRunning = *running;
  if (auto cgroup = privileged::absoluteSetting("CORVANE_UPDATE_CGROUP_ROOT")) settings.cgroupRoots = {*cgroup};
  return settings;
}

std::expected<std::string, std::string> installedCorvaneVersion(const UpdateInstallSettings& settings) {
  const std::string unknown = "The installed version of Corvane could not be read, so nothing was installed.";
  // Installing the product afresh is not an update: it is the administrator's to do with the
  // package manager, not a signed offer's.
  const std::string absent =
      "Corvane is not installed as a package on this computer, so there is nothing to update. Nothing was installed.";
  SubprocessOptions options;
  options.timeLimit = std::chrono::seconds(60);
  auto ran = Subprocess::run(settings.dpkgQuery,
                             {"--admindir=" + settings.dpkgAdminDirectory.string(), "--show",
                              "--showformat=${db:Status-Status}\t${Version}", std::string(updatePackageName)},
                             options);
  if (!ran) return std::unexpected(unknown);
  // dpkg-query says 1 when no record names the package, and also when there are no records at
  // all: only a status file that is there tells "not installed" from "nothing to read".
  std::error_code ignored;
  if (!ran->signalled && ran->exitStatus == 1 &&
      std::filesystem::is_regular_file(settings.dpkgAdminDirectory / "status", ignored)) {
    return std::unexpected(absent);
  }
  if (!ran->succeeded()) return std::unexpected(unknown);
  const std::string& said = ran->output;
  const std::size_t tab = said.find('\t');
  if (tab == std::string::npos) return std::unexpected(unknown);
  const std::string state = said.substr(0, tab);
  std::string version = said.substr(tab + 1);
  while (!version.empty() && (version.back() == '\n' || version.back() == ' ')) version.pop_back();
  // Removed with its configuration kept is not installed; a half-done install still names its version.
  if (state == "not-installed" || state == "config-files") return std::unexpected(absent);
  if (!isDebianVersion(version)) return std::unexpected(unknown);
  return version;
}

UpdateInstallOutcome installUpdate(const UpdateInstallRequest& request, const UpdateInstallSettings& settings) {
  if (::geteuid() != 0) return refused("Installing an update needs the administrator's rights.");
  if (!settings.caller) return refused("Who asked for the update could not be told, so nothing was installed.");
  constexpr privileged::CallerRefusals callerRefusals{
      "Corvane has no owner on this computer yet, so only the administrator can install its updates. Nothing "
      "was installed.",
      "Only the owner of Corvane on this computer can install its updates, so nothing was installed."};
  if (auto refusal = privileged::callerRefusal(*settings.caller, settings.etcDirectory, callerRefusals)) {
    return refused(*refusal);
  }
  const UpdateItem& item = request.item;
  auto installed = installedCorvaneVersion(settings);
  if (!installed) return refused(installed.error());
  if (compareDebianVersions(item.version, *installed) <= 0) {
    return refused("The update's version " + item.version + " is not newer than the installed version " + *installed +
                   ", so nothing was installed.");
  }
  if (item.length == 0 || item.length > UpdateFeedLimits::maxPackageBytes) {
    return refused("The update has an unusable size.");
  }
  auto key = UpdateSigningKey::load(settings.keyFile, 0);
  if (!key) return refused(key.error());
  // The statement is checked before any file is read, so nothing unsigned is even copied.
  if (!itemSignatureChecks(item, *key)) {
    return refused("The update " + item.version +
                   " is not signed with Corvane's signing key, so nothing was installed.");
  }
  std::expected<FileDescriptor, std::string> folder = guardedFolder(settings.stagingFolder);
  if (!folder) return refused(folder.error());

  const int source = openAsCaller(request.package, *settings.caller);
  if (source < 0) {
    return refused(
        "The downloaded update could not be read as a file of the user who asked for it, so nothing "
        "was installed.");
  }
  std::array<std::uint8_t, 8> nonce{};
  secureRandomBytes(nonce);
  const std::string copyName = "corvane-" + hexLower(nonce) + ".deb";
  const std::filesystem::path copyPath = settings.stagingFolder / copyName;
  const int copy =
      ::openat(folder->get(), copyName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (copy < 0) {
    ::close(source);
    return refused("The update could not be copied for installing.");
  }
  RemovedAtEnd removed(copyPath);
  auto copied = copyHashed(source, copy, item.length);
  ::close(source);
  const bool synced = ::fsync(copy) == 0;
  ::close(copy);
  if (!copied) return refused(copied.error());
  if (!synced) return refused("The update could not be copied for installing.");
  if (auto checked = checkPackage(copyPath, *copied, item, *key, settings.dpkgDeb); !checked) {
    return refused(checked.error());
  }

  // Only now, with the password given and every check passed: nothing is refused while the user
  // reads the dialog, and the package manager's own unit still passes the lock.
  const Logger log("quillot.corvane", "update-install");
  if (!settings.lock) {
    log.notice("installing without the update lock: no filter to ask");
  } else if (auto locked = setInstallLock(*settings.lock, Date::now() + installLockSeconds); !locked) {
    log.notice("installing without the update lock: " + locked.error());
  } else {
    log.info("update lock set for the install");
  }
  auto ran = runInInstallUnit(settings, {"install", "--yes", copyPath.string()});
  if (!ran) return {UpdateInstallStatus::installFailed, ran.error().message};
  if (!ran->succeeded()) {
    std::string detail = ran->errorOutput;
    while (!detail.empty() && (detail.back() == '\n' || detail.back() == ' ')) detail.pop_back();
    if (const std::size_t cut = detail.rfind('\n'); cut != std::string::npos) detail = detail.substr(cut + 1);
    return {UpdateInstallStatus::installFailed,
            "The package manager could not install the update" + (detail.empty() ? std::string(".") : ": " + detail)};
  }
  return {};
}

}  // namespace corvane
