#include "corvane/shared/blocklist/BlocklistIndexInstaller.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "corvane/platform/AtomicFile.hpp"
#include "corvane/platform/Sha256.hpp"
#include "corvane/platform/Unicode.hpp"
#include "corvane/platform/Uuid.hpp"

namespace corvane {
namespace {

using InstallError = BlocklistIndexInstaller::InstallError;
namespace fs = std::filesystem;

void syncDirectory(const fs::path& directory) {
  const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

bool writeAll(int fd, const std::uint8_t* p, std::size_t n) {
  while (n > 0) {
    const ssize_t written = ::write(fd, p, n);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += written;
    n -= static_cast<std::size_t>(written);
  }
  return true;
}

std::string asciiLowercased(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
  }
  return out;
}

// The temporary copy: closed in every case, and removed unless it was renamed into place.
class IncomingFile {
 public:
  explicit IncomingFile(fs::path path) : path_(std::move(path)) {
    fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  }
  ~IncomingFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!renamed_) ::unlink(path_.c_str());
  }
  IncomingFile(const IncomingFile&) = delete;
  IncomingFile& operator=(const IncomingFile&) = delete;

  int fd() const { return fd_; }
  const fs::path& path() const { return path_; }
  void markRenamed() { renamed_ = true; }

 private:
  fs::path path_;
  int fd_ = -1;
  bool renamed_ = false;
};

}  // namespace

std::string_view installErrorName(InstallError error) {
  switch (error) {
    case InstallError::read: return "read";
    case InstallError::write: return "write";
    case InstallError::digestMismatch: return "digestMismatch";
    case InstallError::invalidIndex: return "invalidIndex";
    case InstallError::tooLarge: return "tooLarge";
  }
  return "unknown";
}

std::expected<BlocklistIndex, InstallError> BlocklistIndexInstaller::install(int fd, std::string_view sha256,
                                                                             const fs::path& directory) {
  // A folder that cannot be made shows up as the failure to create the copy in it.
  (void)createDirectories(directory, 0700);

  IncomingFile incoming(directory / (std::string(incomingPrefix) + Uuid::random().text()));
  if (incoming.fd() < 0) return std::unexpected(InstallError::write);

  if (::lseek(fd, 0, SEEK_SET) != 0) return std::unexpected(InstallError::read);

  // The buffer is reused for every chunk so memory stays flat whatever the file's size.
  Sha256 digest;
  std::vector<std::uint8_t> chunk(chunkSize);
  std::uint64_t total = 0;
  for (;;) {
    const ssize_t n = ::read(fd, chunk.data(), chunk.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(InstallError::read);
    }
    if (n == 0) break;
    total += static_cast<std::uint64_t>(n);
    if (total > maximumSize) return std::unexpected(InstallError::tooLarge);
    const std::span<const std::uint8_t> bytes(chunk.data(), static_cast<std::size_t>(n));
    digest.update(bytes);
    if (!writeAll(incoming.fd(), bytes.data(), bytes.size())) return std::unexpected(InstallError::write);
  }

  // Compared before the flush: a copy that is about to be thrown away need not reach the disk.
  const std::string offered = asciiLowercased(sha256);
  if (hexLower(digest.finish()) != offered) return std::unexpected(InstallError::digestMismatch);

  if (::fsync(incoming.fd()) != 0) return std::unexpected(InstallError::write);

  auto index = BlocklistIndex::map(incoming.fd());
  if (!index || index->data().size() != BlocklistIndex::headerSize + 8 * index->count() ||
      !BlocklistIndex::isSorted(index->data(), index->count())) {
    return std::unexpected(InstallError::invalidIndex);
  }

  // The digest file goes before the index is replaced and returns only after, so at no moment
  // does it describe an index other than the installed one. If it cannot be removed, the old
  // pair stays in place.
  const fs::path digestPath = directory / digestFileName;
  if (::unlink(digestPath.c_str()) != 0 && errno != ENOENT) return std::unexpected(InstallError::write);
  syncDirectory(directory);

  if (::rename(incoming.path().c_str(), (directory / indexFileName).c_str()) != 0) {
    return std::unexpected(InstallError::write);
  }
  incoming.markRenamed();
  syncDirectory(directory);

  // Without a digest file the next offer is simply installed again.
  (void)writeFileAtomically(digestPath, offered, 0600);

  // The verified mapping is of the very file now named "blocklist.index".
  return std::move(*index);
}

BlocklistIndex BlocklistIndexInstaller::loadInstalled(const fs::path& directory) {
  // Neither follow a link nor wait: a FIFO or device planted under the name must not hang the filter.
  const int fd = ::open((directory / indexFileName).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return {};
  auto index = BlocklistIndex::map(fd);
  ::close(fd);
  if (!index || !BlocklistIndex::isSorted(index->data(), index->count())) return {};
  return std::move(*index);
}

std::optional<std::string> BlocklistIndexInstaller::storedDigest(const fs::path& directory) {
  const auto text = readFile(directory / digestFileName);
  if (!text) return std::nullopt;
  const std::string_view trimmed = trimmingWhitespace(*text);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

}  // namespace corvane
