#include "corvane/platform/IpcFileHandle.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace corvane {
namespace {

std::string reason(int error) { return std::generic_category().message(error); }

}  // namespace

void IpcFileHandle::reset(int fd) noexcept {
  if (fd_ >= 0 && fd_ != fd) ::close(fd_);
  fd_ = fd;
}

std::expected<IpcFileHandle, IpcError> IpcFileHandle::duplicate(int fd) {
  const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) {
    const int error = errno;
    return std::unexpected(IpcError{"A file handle could not be duplicated: " + reason(error) + ".", error});
  }
  return IpcFileHandle(copy);
}

std::expected<std::uint64_t, IpcError> checkRegularFile(const IpcFileHandle& handle) {
  struct stat info {};
  if (!handle.valid() || ::fstat(handle.get(), &info) != 0) {
    const int error = handle.valid() ? errno : EBADF;
    return std::unexpected(IpcError{"A received file handle could not be examined: " + reason(error) + ".", error});
  }
  if (!S_ISREG(info.st_mode)) {
    return std::unexpected(IpcError{"A received file handle is not a regular file."});
  }
  return static_cast<std::uint64_t>(info.st_size);
}

std::expected<std::string, IpcError> readRegularFile(const IpcFileHandle& handle, std::size_t maxBytes) {
  auto size = checkRegularFile(handle);
  if (!size) return std::unexpected(size.error());
  if (*size > maxBytes) {
    return std::unexpected(IpcError{"A received file of " + std::to_string(*size) +
                                    " bytes is larger than the limit of " + std::to_string(maxBytes) + " bytes."});
  }
  // pread leaves the shared file position alone and starts at 0 whatever the sender did with it.
  // The file may change while it is read: one byte more than its size shows it grew, and
  // whatever it holds past the limit refuses it.
  std::string content(static_cast<std::size_t>(*size) + 1, '\0');
  std::size_t done = 0;
  while (true) {
    if (done == content.size()) content.resize(std::min(maxBytes + 1, std::max<std::size_t>(content.size() * 2, 4096)));
    const ssize_t n = ::pread(handle.get(), content.data() + done, content.size() - done, static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      return std::unexpected(IpcError{"A received file could not be read: " + reason(error) + ".", error});
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
    if (done > maxBytes) {
      return std::unexpected(
          IpcError{"A received file is larger than the limit of " + std::to_string(maxBytes) + " bytes."});
    }
  }
  content.resize(done);
  return content;
}

}  // namespace corvane
