#include "corvane/platform/helpers/AtomicFile.hpp"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <system_error>
#include <utility>

#include "corvane/platform/helpers/FileDescriptor.hpp"
#include "corvane/platform/helpers/FileReading.hpp"
#include "corvane/platform/helpers/StagedFile.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;

std::string reason(int error) { return std::generic_category().message(error); }

std::unexpected<FileError> failure(FileError::Kind kind, std::string message, int error = 0) {
  return std::unexpected(FileError{kind, std::move(message), error});
}

fs::path folderOf(const fs::path& path) {
  fs::path folder = path.parent_path();
  return folder.empty() ? fs::path(".") : folder;
}

std::string randomSuffix() {
  unsigned char bytes[8];
  std::size_t got = 0;
  while (got < sizeof bytes) {
    const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Uniqueness still holds through O_EXCL; the name is only less unpredictable.
      for (std::size_t i = got; i < sizeof bytes; ++i) bytes[i] = static_cast<unsigned char>(::getpid() + i * 37);
      break;
    }
    got += static_cast<std::size_t>(n);
  }
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    out.push_back(hex[b >> 4]);
    out.push_back(hex[b & 0x0F]);
  }
  return out;
}

// Syncs a folder so a rename in it survives a crash; the errno value, or 0. Some file systems
// cannot sync a folder (EINVAL); that is not a failure of the write.
int syncFolderOf(const fs::path& folder) {
  FileDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) return errno;
  if (::fsync(fd.get()) != 0 && errno != EINVAL && errno != EROFS) return errno;
  return 0;
}

// "20240501-120000" for 2024-05-01T12:00:00Z.
std::string stamp(Date now) {
  constexpr double firstSecond = -63145526400.0;  // 0000-01-01T00:00:00Z
  constexpr double pastLast = 252423993600.0;     // 10000-01-01T00:00:00Z
  if (!std::isfinite(now.sinceReference) || now.sinceReference < firstSecond || now.sinceReference >= pastLast) {
    now = Date{0};
  }
  std::string out;
  for (char c : iso8601Text(now)) {
    if (c == 'T')
      out.push_back('-');
    else if (c >= '0' && c <= '9')
      out.push_back(c);
  }
  return out;
}

// Renames without ever replacing what is at `to`: false with EEXIST when the name is taken.
bool renameNoReplace(const fs::path& from, const fs::path& to, int& error) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  error = errno;
  if (error != EINVAL && error != ENOSYS) return false;
  // A file system without RENAME_NOREPLACE: a hard link cannot replace anything either.
  if (::link(from.c_str(), to.c_str()) == 0) {
    ::unlink(from.c_str());
    return true;
  }
  error = errno;
  if (error == EEXIST) return false;
  struct stat taken {};
  if (::lstat(to.c_str(), &taken) == 0) {
    error = EEXIST;
    return false;
  }
  if (::rename(from.c_str(), to.c_str()) == 0) return true;
  error = errno;
  return false;
}

}  // namespace

std::expected<void, FileError> writeFileAtomically(const fs::path& path, std::string_view bytes, mode_t mode) {
  const fs::path folder = folderOf(path);
  // The temporary name stays within NAME_MAX whatever the file's own name.
  const std::string base = path.filename().string().substr(0, 200);
  auto stage = [&] { return StagedFile::create(path, folder / ("." + base + ".tmp-" + randomSuffix()), mode); };
  std::expected<StagedFile, FileError> staged = stage();
  for (int attempt = 1; attempt < 16 && !staged && staged.error().systemError == EEXIST; ++attempt) staged = stage();
  if (!staged) return std::unexpected(staged.error());
  if (auto written = staged->append(bytes); !written) return written;
  if (auto synced = staged->sync(); !synced) return synced;
  if (auto committed = staged->commit(); !committed) return committed;
  if (const int synced = syncFolderOf(folder); synced != 0) {
    return failure(FileError::Kind::unwritable,
                   "The file " + quotedPathForLog(path) +
                       " was replaced, but its folder could not be synced to disk: " + reason(synced) + ".",
                   synced);
  }
  return {};
}

std::expected<void, FileError> syncFolder(const fs::path& folder) {
  if (const int error = syncFolderOf(folder); error != 0) {
    return failure(FileError::Kind::unwritable,
                   "The folder " + quotedPathForLog(folder) + " could not be synced to disk: " + reason(error) + ".",
                   error);
  }
  return {};
}

std::expected<void, FileError> removeFile(const fs::path& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
    const int error = errno;
    return failure(FileError::Kind::unwritable,
                   "The file " + quotedPathForLog(path) + " could not be removed: " + reason(error) + ".", error);
  }
  return {};
}

std::expected<void, FileError> createDirectories(const fs::path& path, mode_t mode) {
  fs::path prefix;
  for (const fs::path& part : path.lexically_normal()) {
    prefix /= part;
    if (part.empty() || part == "/" || part == "." || part == "..") continue;
    if (::mkdir(prefix.c_str(), mode) == 0) {
      if (::chmod(prefix.c_str(), mode) != 0) {
        const int error = errno;
        return failure(
            FileError::Kind::unwritable,
            "The folder " + quotedPathForLog(prefix) + " could not be given its permissions: " + reason(error) + ".",
            error);
      }
      continue;
    }
    const int error = errno;
    struct stat existing {};
    if (error == EEXIST && ::stat(prefix.c_str(), &existing) == 0) {
      if (S_ISDIR(existing.st_mode)) continue;
      return failure(FileError::Kind::unwritable,
                     "The folder " + quotedPathForLog(path) + " could not be created because " +
                         quotedPathForLog(prefix) + " is not a folder.",
                     ENOTDIR);
    }
    return failure(error == ENOENT ? FileError::Kind::missing : FileError::Kind::unwritable,
                   "The folder " + quotedPathForLog(path) + " could not be created: " + reason(error) + ".", error);
  }
  return {};
}

std::expected<std::string, FileError> readFile(const fs::path& path) {
  // Non-blocking, so a FIFO planted in the file's place cannot hang the reader.
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (file.get() < 0) {
    const int error = errno;
    if (error == ENOENT || error == ENOTDIR) {
      return failure(FileError::Kind::missing, "The file " + quotedPathForLog(path) + " does not exist.", error);
    }
    return failure(FileError::Kind::unreadable,
                   "The file " + quotedPathForLog(path) + " could not be read: " + reason(error) + ".", error);
  }
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) {
    const int error = errno;
    return failure(FileError::Kind::unreadable,
                   "The file " + quotedPathForLog(path) + " could not be read: " + reason(error) + ".", error);
  }
  if (!S_ISREG(info.st_mode)) {
    return failure(FileError::Kind::unreadable,
                   "The file " + quotedPathForLog(path) + " could not be read because it is not a regular file.");
  }
  std::expected<std::string, int> content = readAtMost(file.get(), anyLength);
  if (!content) {
    return failure(FileError::Kind::unreadable,
                   "The file " + quotedPathForLog(path) + " could not be read: " + reason(content.error()) + ".",
                   content.error());
  }
  return std::move(*content);
}

std::expected<fs::path, FileError> moveAside(const fs::path& path, Date now, const Logger& logger) {
  const fs::path folder = folderOf(path);
  const std::string name = path.filename().string() + ".unreadable-" + stamp(now);
  int error = 0;
  for (int counter = 1; counter <= moveAsideNames; ++counter) {
    const fs::path target = folder / (counter == 1 ? name : name + "-" + std::to_string(counter));
    if (renameNoReplace(path, target, error)) {
      syncFolderOf(folder);
      logger.error("The stored file " + quotedPathForLog(path) + " could not be read and was moved aside to " +
                   quotedPathForLog(target) + ".");
      return target;
    }
    if (error != EEXIST) break;
  }
  return failure(error == ENOENT ? FileError::Kind::missing : FileError::Kind::unwritable,
                 "The unreadable file " + quotedPathForLog(path) + " could not be moved aside: " + reason(error) + ".",
                 error);
}

void moveAsideUnreadable(const fs::path& path, bool& pending, Date now, const Logger& logger) {
  std::expected<fs::path, FileError> moved = moveAside(path, now, logger);
  if (moved || moved.error().kind == FileError::Kind::missing) return;
  logger.error(moved.error().message);
  pending = true;
}

std::expected<void, FileError> clearAsidePending(const fs::path& path, bool& pending, Date now, const Logger& logger) {
  if (!pending) return {};
  std::expected<fs::path, FileError> moved = moveAside(path, now, logger);
  if (!moved && moved.error().kind != FileError::Kind::missing) return std::unexpected(moved.error());
  pending = false;
  return {};
}

}  // namespace corvane
