#include "corvane/shared/blocklist/BlocklistIndexInstaller.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "corvane/platform/Uuid.hpp"
#include "corvane/platform/helpers/AsciiText.hpp"
#include "corvane/platform/helpers/AtomicFile.hpp"
#include "corvane/platform/helpers/Sha256.hpp"
#include "corvane/platform/helpers/StagedFile.hpp"
#include "corvane/platform/helpers/Unicode.hpp"

namespace corvane {
namespace {

using InstallError = BlocklistIndexInstaller::InstallError;
namespace fs = std::filesystem;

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

  const fs::path indexPath = directory / indexFileName;
  std::expected<StagedFile, FileError> incoming =
      StagedFile::create(indexPath, directory / (std::string(incomingPrefix) + Uuid::random().text()), 0600);
  if (!incoming) return std::unexpected(InstallError::write);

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
    if (!incoming->append(bytes)) return std::unexpected(InstallError::write);
  }

  // Compared before the flush: a copy that is about to be thrown away need not reach the disk.
  const std::string offered = asciiLowercased(sha256);
  if (hexLower(digest.finish()) != offered) return std::unexpected(InstallError::digestMismatch);

  if (!incoming->sync()) return std::unexpected(InstallError::write);

  auto index = BlocklistIndex::map(incoming->descriptor());
  if (!index || index->data().size() != BlocklistIndex::headerSize + 8 * index->count() ||
      !BlocklistIndex::isSorted(index->data(), index->count())) {
    return std::unexpected(InstallError::invalidIndex);
  }

  // The digest file goes before the index is replaced and returns only after, so at no moment
  // does it describe an index other than the installed one. If it cannot be removed, the old
  // pair stays in place.
  const fs::path digestPath = directory / digestFileName;
  if (!removeFile(digestPath)) return std::unexpected(InstallError::write);
  (void)syncFolder(directory);

  if (!incoming->commit()) return std::unexpected(InstallError::write);
  (void)syncFolder(directory);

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
