#pragma once
// What the objects on an IpcLoop share with it: the io_context, and the list of open objects the
// loop closes when it stops.

#include <asio.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "corvane/platform/linux/IpcLoop.hpp"

namespace corvane {

struct IpcLoop::Core {
  asio::io_context context{1};
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work{context.get_executor()};
  std::thread thread;  // joined or detached by ~IpcLoop
  std::thread::id threadId;

  std::mutex mutex;
  bool closing = false;  // no new objects: the loop is closing what it has
  bool stopped = false;  // nothing more is posted: the thread is finishing
  std::uint64_t nextEnrolment = 1;
  std::map<std::uint64_t, std::function<void()>> closers;

  // Registers an open object and how to close it; nothing once the loop is closing.
  std::optional<std::uint64_t> enrol(std::function<void()> closer) {
    std::lock_guard lock(mutex);
    if (closing) return std::nullopt;
    const std::uint64_t id = nextEnrolment++;
    closers.emplace(id, std::move(closer));
    return id;
  }

  void withdraw(std::uint64_t id) {
    std::function<void()> closer;
    {
      std::lock_guard lock(mutex);
      auto it = closers.find(id);
      if (it == closers.end()) return;
      closer = std::move(it->second);
      closers.erase(it);
    }
    // The closer's captures go outside the lock.
  }

  // Queues `task` on the loop unless the loop has stopped: a task queued after the thread ended
  // would never run nor be released. The loop's own thread may always queue: it runs what it
  // queued before it ends.
  template <class Task>
  bool post(Task&& task) {
    std::lock_guard lock(mutex);
    if (stopped && !onLoopThread()) return false;
    asio::post(context, std::forward<Task>(task));
    return true;
  }

  bool onLoopThread() const { return std::this_thread::get_id() == threadId; }
};

}  // namespace corvane
