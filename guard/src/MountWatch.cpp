#include "corvane/guard/MountWatch.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include "corvane/platform/helpers/FileReading.hpp"

namespace corvane {

MountWatch::MountWatch(std::filesystem::path table, std::function<bool(const MountedFilesystem&)> wanted,
                       NewFilesystem found)
    : table_(std::move(table)), wanted_(std::move(wanted)), found_(std::move(found)) {}

MountWatch::~MountWatch() {
  stop();
  if (fd_ >= 0) ::close(fd_);
  if (wake_ >= 0) ::close(wake_);
}

void MountWatch::readTable() {
  if (::lseek(fd_, 0, SEEK_SET) != 0) return;
  const auto text = readAtMost(fd_, std::size_t{16} << 20);
  if (!text) return;
  for (const MountedFilesystem& filesystem : filesystemsToMark(*text)) {
    if (wanted_ && !wanted_(filesystem)) continue;
    if (seen_.insert({filesystem.major, filesystem.minor}).second) found_(filesystem);
  }
}

bool MountWatch::start() {
  fd_ = ::open(table_.c_str(), O_RDONLY | O_CLOEXEC);
  wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (fd_ < 0 || wake_ < 0) return false;
  readTable();
  running_ = true;
  thread_ = std::thread([this] {
    while (running_.load()) {
      // The table's descriptor reports a change as an exceptional condition.
      struct ::pollfd fds[2] = {{fd_, POLLPRI, 0}, {wake_, POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) continue;
      if (!running_.load()) break;
      if (fds[0].revents & (POLLPRI | POLLERR)) readTable();
    }
  });
  return true;
}

void MountWatch::stop() {
  if (!running_.exchange(false)) return;
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = ::write(wake_, &one, sizeof one);
  thread_.join();
}

}  // namespace corvane
