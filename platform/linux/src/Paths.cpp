#include "corvane/platform/linux/Paths.hpp"

#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "corvane/platform/Log.hpp"

namespace corvane::paths {
namespace {

namespace fs = std::filesystem;

std::optional<fs::path> setting(const char* name) {
  const char* value = std::getenv(name);
  if (!value || value[0] != '/') return std::nullopt;
  return fs::path(value);
}

fs::path settingOr(const char* name, const char* fallback) { return setting(name).value_or(fs::path(fallback)); }

// `base` with `tail` appended, or base's error.
std::expected<fs::path, FileError> under(std::expected<fs::path, FileError> base, const fs::path& tail) {
  if (!base) return base;
  return *base / tail;
}

std::unexpected<FileError> refused(const fs::path& folder, const std::string& why) {
  return std::unexpected(FileError{FileError::Kind::unsafe,
                                   "The folder " + quotedPathForLog(folder) + " is refused because " + why + "."});
}

// The folder exists, is a real folder of this user's, and only this user can use it.
std::expected<void, FileError> checkPrivate(const fs::path& folder) {
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0) {
    const int error = errno;
    return std::unexpected(FileError{error == ENOENT ? FileError::Kind::missing : FileError::Kind::unreadable,
                                     "The folder " + quotedPathForLog(folder) +
                                         " could not be used: " + std::generic_category().message(error) + ".",
                                     error});
  }
  if (S_ISLNK(info.st_mode)) return refused(folder, "it is a symbolic link");
  if (!S_ISDIR(info.st_mode)) return refused(folder, "it is not a folder");
  if (info.st_uid != ::geteuid()) return refused(folder, "it belongs to another user");
  if ((info.st_mode & 07777) != 0700) return refused(folder, "other users could use it (its mode is not 0700)");
  return {};
}

std::expected<fs::path, FileError> madePrivate(const fs::path& folder) {
  if (::mkdir(folder.c_str(), 0700) == 0) {
    // Exactly 0700, whatever the umask took away.
    ::chmod(folder.c_str(), 0700);
  } else if (errno != EEXIST) {
    const int error = errno;
    return std::unexpected(FileError{FileError::Kind::unwritable,
                                     "The folder " + quotedPathForLog(folder) +
                                         " could not be created: " + std::generic_category().message(error) + ".",
                                     error});
  }
  if (auto checked = checkPrivate(folder); !checked) return std::unexpected(checked.error());
  return folder;
}

std::expected<fs::path, FileError> runtimePrivateDirectory(const fs::path& runtime) {
  return madePrivate(runtime / "corvane");
}

std::expected<fs::path, FileError> temporaryPrivateDirectory(const fs::path& temporary) {
  // The folders made by mkdtemp in this process, by the temporary folder they were made in.
  static std::mutex madeMutex;
  static std::map<fs::path, fs::path> made;
  std::lock_guard lock(madeMutex);
  if (auto it = made.find(temporary); it != made.end()) {
    if (checkPrivate(it->second)) return it->second;
    made.erase(it);  // removed or tampered with: make a fresh one
  }
  std::string pattern = (temporary / ("corvane-" + std::to_string(::geteuid()) + "-XXXXXX")).string();
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (::mkdtemp(buffer.data()) == nullptr) {
    const int error = errno;
    return std::unexpected(FileError{error == ENOENT ? FileError::Kind::missing : FileError::Kind::unwritable,
                                     "A private folder could not be created in " + quotedPathForLog(temporary) + ": " +
                                         std::generic_category().message(error) + ".",
                                     error});
  }
  const fs::path folder(buffer.data());
  if (auto checked = checkPrivate(folder); !checked) return std::unexpected(checked.error());
  made[temporary] = folder;
  return folder;
}

}  // namespace

fs::path runDirectory() { return settingOr("CORVANE_RUN_DIR", "/run/corvane"); }

fs::path serviceSocket(std::string_view service) { return runDirectory() / (std::string(service) + ".sock"); }

fs::path groupDirectory() { return settingOr("CORVANE_GROUP_DIR", "/var/lib/corvane/group"); }

fs::path systemDirectory() { return settingOr("CORVANE_SYSTEM_DIR", "/var/lib/corvane/system"); }

fs::path keychainDirectory() { return settingOr("CORVANE_KEYCHAIN_DIR", "/var/lib/corvane/keychain"); }

fs::path etcDirectory() { return settingOr("CORVANE_ETC_DIR", "/etc/corvane"); }

std::expected<fs::path, FileError> homeDirectory() {
  if (auto home = setting("HOME")) return *home;
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
      found->pw_dir[0] == '/') {
    return fs::path(found->pw_dir);
  }
  return std::unexpected(
      FileError{FileError::Kind::missing, "The home folder of user " + std::to_string(::geteuid()) + " is not known."});
}

std::expected<fs::path, FileError> dataHome() {
  if (auto data = setting("XDG_DATA_HOME")) return *data;
  return under(homeDirectory(), fs::path(".local") / "share");
}

std::expected<fs::path, FileError> configHome() {
  if (auto config = setting("XDG_CONFIG_HOME")) return *config;
  return under(homeDirectory(), ".config");
}

std::expected<fs::path, FileError> cacheHome() {
  if (auto cache = setting("XDG_CACHE_HOME")) return *cache;
  return under(homeDirectory(), ".cache");
}

std::expected<fs::path, FileError> applicationGroupDirectory() {
  return under(dataHome(), fs::path("corvane") / "group");
}

std::expected<fs::path, FileError> applicationConfigDirectory() { return under(configHome(), "corvane"); }

std::expected<fs::path, FileError> privateDirectory() {
  if (auto runtime = setting("XDG_RUNTIME_DIR")) {
    std::error_code ignored;
    if (fs::is_directory(*runtime, ignored)) return runtimePrivateDirectory(*runtime);
  }
  return temporaryPrivateDirectory(setting("TMPDIR").value_or(fs::path("/tmp")));
}

std::expected<fs::path, FileError> ownPrivateFolder(const fs::path& folder) { return madePrivate(folder); }

}  // namespace corvane::paths
