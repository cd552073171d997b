#include "corvane/platform/helpers/FileReading.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "corvane/platform/helpers/FileDescriptor.hpp"

namespace corvane {

std::expected<std::string, int> readAtMost(int fd, std::size_t limit, Overlong overlong) {
  std::string text;
  // A file of tens of megabytes goes into one buffer rather than one grown by doubling, which
  // copies and faults it in twice over; the room past its end takes the end-of-file probe and a
  // parser that reads in blocks (simdjson's padding), so neither needs a second copy.
  struct stat status {};
  if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0) {
    constexpr std::size_t room = 64;
    const auto size = static_cast<std::size_t>(status.st_size);
    text.reserve((limit == anyLength ? size : std::min(size, limit)) + room);
    // A buffer of many megabytes faults in as 2 MiB pages where the system gives them on request,
    // not 4 KiB ones: the faults of a large file's buffer cost more than reading it. Advice only.
    constexpr std::size_t huge = std::size_t{2} << 20;
    if (text.capacity() >= 2 * huge) {
      const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
      const auto begin = (reinterpret_cast<std::uintptr_t>(text.data()) + page - 1) / page * page;
      const auto end = (reinterpret_cast<std::uintptr_t>(text.data()) + text.capacity()) / page * page;
      if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
    }
  }
  constexpr std::size_t chunk = 65536;
  while (true) {
    // Straight into the buffer's room (the whole of a file whose size was known, at once), else
    // a chunk more; one byte past the limit tells a file of exactly `limit` bytes from a longer one.
    const std::size_t spare = text.capacity() - text.size();
    std::size_t wanted = spare > 0 ? spare : chunk;
    if (limit != anyLength) wanted = std::min(wanted, limit - text.size() + 1);
    const std::size_t had = text.size();
    ssize_t got = 0;
    int error = 0;
    text.resize_and_overwrite(had + wanted, [&](char* data, std::size_t) {
      got = ::read(fd, data + had, wanted);
      error = errno;
      return had + static_cast<std::size_t>(std::max<ssize_t>(got, 0));
    });
    if (got < 0) {
      if (error == EINTR) continue;
      return std::unexpected(error);
    }
    if (got == 0) return text;
    if (text.size() > limit) {
      if (overlong == Overlong::refused) return std::unexpected(EFBIG);
      text.resize(limit);
      return text;
    }
  }
}

std::expected<std::string, int> readAtMost(const std::filesystem::path& path, std::size_t limit, Overlong overlong) {
  const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!fd) return std::unexpected(errno);
  return readAtMost(fd.get(), limit, overlong);
}

}  // namespace corvane
