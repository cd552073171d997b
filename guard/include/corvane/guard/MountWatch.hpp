#pragma once
// Follows a mount table (/proc/1/mountinfo), so a filesystem mounted after the guard started (a
// USB stick, a new tmpfs) is marked too: the kernel flags the table's descriptor whenever a mount
// comes or goes. Each new filesystem is handed over once, on the watch's own thread.

#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

#include "corvane/guard/MountFilesystems.hpp"

namespace corvane {

class MountWatch {
 public:
  using NewFilesystem = std::function<void(const MountedFilesystem&)>;

  // `table`: the mount table to follow; `wanted` picks the filesystems to hand over.
  MountWatch(std::filesystem::path table, std::function<bool(const MountedFilesystem&)> wanted, NewFilesystem found);
  ~MountWatch();
  MountWatch(const MountWatch&) = delete;
  MountWatch& operator=(const MountWatch&) = delete;

  // Hands over what the table holds now, on the calling thread, then follows it; false when the
  // table cannot be read.
  bool start();
  void stop();

 private:
  void readTable();

  std::filesystem::path table_;
  std::function<bool(const MountedFilesystem&)> wanted_;
  NewFilesystem found_;
  int fd_ = -1;
  int wake_ = -1;
  std::set<std::pair<std::uint32_t, std::uint32_t>> seen_;
  std::atomic<bool> running_{false};
  std::thread thread_;
};

}  // namespace corvane
