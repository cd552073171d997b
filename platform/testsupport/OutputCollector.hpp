#pragma once
// Collects everything a descriptor gives until it ends, on a thread of its own, so a child
// process never blocks on a full terminal or pipe.

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <string>
#include <thread>

#include "Eventually.hpp"

namespace corvane::testing {

class OutputCollector {
 public:
  // Closes `fd` at the end when `owned`.
  explicit OutputCollector(int fd, bool owned = false) : fd_(fd), owned_(owned), thread_([this] { run(); }) {}
  ~OutputCollector() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (owned_) ::close(fd_);
  }
  OutputCollector(const OutputCollector&) = delete;
  OutputCollector& operator=(const OutputCollector&) = delete;

  std::string text() const {
    std::lock_guard guard(mutex_);
    return text_;
  }
  std::size_t size() const { return text().size(); }
  // Waits until the output from `from` on contains `needle`.
  bool waitFor(const std::string& needle, std::size_t from = 0) const {
    return eventually([&] {
      const std::string all = text();
      return all.size() > from && all.find(needle, from) != std::string::npos;
    });
  }
  // Waits for the end of the output (every writer closed it).
  void finish() {
    if (thread_.joinable()) thread_.join();
  }

 private:
  void run() {
    char buffer[4096];
    while (!stop_) {
      pollfd in{fd_, POLLIN, 0};
      if (::poll(&in, 1, 20) <= 0) continue;
      const ssize_t n = ::read(fd_, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      std::lock_guard guard(mutex_);
      text_.append(buffer, static_cast<std::size_t>(n));
    }
  }

  int fd_;
  bool owned_;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::string text_;
  std::thread thread_;
};

}  // namespace corvane::testing
