#include "corvane/dnshelper/HostsStore.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "corvane/platform/helpers/AtomicFile.hpp"
#include "corvane/platform/helpers/Sha256.hpp"
#include "corvane/platform/helpers/Utf8.hpp"
#include "corvane/shared/hosts/HostsFile.hpp"

namespace corvane {
namespace {

std::string ioFailure(const char* operation, int error) {
  return std::string(operation) + " failed: " + std::strerror(error) + ".";
}

constexpr const char* notUTF8 = "The hosts file is not UTF-8 text.";

std::expected<std::string, int> readAll(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(errno);
  std::string bytes;
  char buffer[65536];
  while (true) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      ::close(fd);
      return std::unexpected(error);
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return bytes;
}

// Symbolic links resolved, so the rename replaces the file and not the link.
std::filesystem::path resolved(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::path target = std::filesystem::canonical(path, error);
  return error ? path : target;
}

std::int64_t lineCount(std::string_view text) {
  const std::int64_t pieces = static_cast<std::int64_t>(std::ranges::count(text, '\n')) + 1;
  return std::max<std::int64_t>(0, text.ends_with('\n') ? pieces - 1 : pieces);
}

}  // namespace

HostsStore::HostsStore(std::filesystem::path hostsFile, std::filesystem::path backupFolder, std::size_t keep)
    : hostsFile_(std::move(hostsFile)), backupFolder_(std::move(backupFolder)), keep_(keep) {}

std::string HostsStore::digest(std::string_view bytes) {
  const Sha256Digest hash = Sha256::of(bytes);
  return hexLower(hash);
}

std::expected<std::string, std::string> HostsStore::readHosts() const {
  auto bytes = readAll(resolved(hostsFile_));
  if (!bytes) return std::unexpected(ioFailure("Reading the hosts file", bytes.error()));
  return *bytes;
}

HostsStore::Result HostsStore::apply(const HostsChangeRequest& request, Date now) {
  auto bytes = readHosts();
  if (!bytes) return std::unexpected(bytes.error());
  if (digest(*bytes) != request.baseDigest) {
    return std::unexpected(HostsValidationError{HostsValidationError::Kind::fileChanged}.message());
  }
  if (!isWellFormedUtf8(*bytes)) return std::unexpected(std::string(notUTF8));
  auto applied = HostsFile::parse(*bytes).applying(request.managed, request.userEdits);
  if (!applied) return std::unexpected(applied.error().message());
  const std::string rendered = applied->render();
  if (auto backup = writeBackup(*bytes, now); !backup) return std::unexpected(backup.error());
  if (auto written = writeAtomically(rendered); !written) return std::unexpected(written.error());
  return digest(rendered);
}

HostsStore::Result HostsStore::restore(std::string_view name, std::string_view expectedDigest, Date now) {
  if (!HostsBackupInfo::isBackupName(name)) return std::unexpected(std::string("That is not a Corvane hosts backup."));
  auto saved = readAll(backupFolder_ / std::string(name));
  if (!saved) return std::unexpected(std::string("That backup no longer exists."));
  if (!isWellFormedUtf8(*saved) || saved->find('\0') != std::string::npos) {
    return std::unexpected(std::string(notUTF8));
  }
  auto current = readHosts();
  if (!current) return std::unexpected(current.error());
  if (digest(*current) != expectedDigest) {
    return std::unexpected(HostsValidationError{HostsValidationError::Kind::fileChanged}.message());
  }
  if (auto backup = writeBackup(*current, now); !backup) return std::unexpected(backup.error());
  if (auto written = writeAtomically(*saved); !written) return std::unexpected(written.error());
  return digest(*saved);
}

std::vector<HostsBackupInfo> HostsStore::listBackups() const {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(backupFolder_, error)) {
    const std::string name = entry.path().filename().string();
    if (HostsBackupInfo::isBackupName(name)) names.push_back(name);
  }
  std::ranges::sort(names, std::greater<>());
  std::vector<HostsBackupInfo> backups;
  for (const std::string& name : names) {
    const std::optional<Date> date = HostsBackupInfo::dateFromBackupName(name);
    if (!date) continue;
    auto bytes = readAll(backupFolder_ / name);
    if (!bytes) continue;
    backups.push_back({name, *date, lineCount(utf8Repaired(*bytes))});
  }
  return backups;
}

std::expected<std::string, std::string> HostsStore::writeBackup(std::string_view bytes, Date now) {
  if (auto made = createDirectories(backupFolder_, 0755); !made) return std::unexpected(made.error().message);
  std::string name = HostsBackupInfo::backupName(now);
  while (std::filesystem::exists(backupFolder_ / name)) {
    now = now + 0.001;
    name = HostsBackupInfo::backupName(now);
  }
  const std::filesystem::path path = backupFolder_ / name;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return std::unexpected(ioFailure("Writing the backup", errno));
  std::size_t written = 0;
  int error = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = errno;
      break;
    }
    written += static_cast<std::size_t>(n);
  }
  // The umask does not decide what the application may read.
  if (error == 0 && ::fchmod(fd, 0644) != 0) error = errno;
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  ::close(fd);
  if (error != 0) {
    ::unlink(path.c_str());
    return std::unexpected(ioFailure("Writing the backup", error));
  }
  pruneBackups();
  return name;
}

void HostsStore::pruneBackups() {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(backupFolder_, error)) {
    names.push_back(entry.path().filename().string());
  }
  for (const std::string& name : HostsBackupInfo::namesToPrune(names, keep_)) {
    std::filesystem::remove(backupFolder_ / name, error);
  }
}

std::expected<void, std::string> HostsStore::writeAtomically(std::string_view bytes) {
  const std::filesystem::path target = resolved(hostsFile_);
  struct ::stat info {};
  const bool known = ::stat(target.c_str(), &info) == 0;
  std::string temporary = (target.parent_path() / ".hosts.corvane.XXXXXX").string();
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) return std::unexpected(ioFailure("Creating a temporary file", errno));
  auto failed = [&](const char* operation, int error) -> std::expected<void, std::string> {
    ::close(fd);
    ::unlink(temporary.c_str());
    return std::unexpected(ioFailure(operation, error));
  };
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return failed("Writing the hosts file", errno);
    written += static_cast<std::size_t>(n);
  }
  if (::fchmod(fd, known ? (info.st_mode & 07777) : 0644) != 0) return failed("Setting the file mode", errno);
  if (known && (info.st_uid != ::geteuid() || info.st_gid != ::getegid()) &&
      ::fchown(fd, info.st_uid, info.st_gid) != 0) {
    return failed("Setting the file owner", errno);
  }
  if (::fsync(fd) != 0) return failed("Flushing the hosts file", errno);
  if (::rename(temporary.c_str(), target.c_str()) != 0) return failed("Replacing the hosts file", errno);
  ::close(fd);
  (void)syncFolder(target.parent_path());
  return {};
}

}  // namespace corvane
