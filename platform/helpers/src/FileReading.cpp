#include "corvane/platform/helpers/FileReading.hpp"

#include <fcntl.h>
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
  }
  char chunk[65536];
  while (true) {
    // One byte past the limit tells a file of exactly `limit` bytes from a longer one.
    const std::size_t wanted = limit == anyLength ? sizeof chunk : std::min(sizeof chunk, limit - text.size() + 1);
    const ssize_t got = ::read(fd, chunk, wanted);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(errno);
    }
    if (got == 0) return text;
    text.append(chunk, static_cast<std::size_t>(got));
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
