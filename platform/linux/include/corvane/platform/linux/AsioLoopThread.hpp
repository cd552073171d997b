#pragma once
// One Asio io_context run by one thread of its own, named after its label: a serial queue for
// sockets, timers and posted work together (the Inspector's proxy: its host, every relay and their
// timers). A handler that throws is logged and the loop goes on with the next (runTask,
// Threads.hpp), so one relay's fault never ends the process.

#include <asio/any_io_executor.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <optional>
#include <string>
#include <thread>

namespace corvane {

class AsioLoopThread {
 public:
  // `label` names the thread (its dotted tail, as thread names hold 15 bytes) and the failures.
  explicit AsioLoopThread(std::string label);
  // Stops the loop as stop() does.
  ~AsioLoopThread();
  AsioLoopThread(const AsioLoopThread&) = delete;
  AsioLoopThread& operator=(const AsioLoopThread&) = delete;

  asio::io_context& context() { return context_; }
  asio::any_io_executor executor() { return context_.get_executor(); }
  // Stops the loop, dropping what is still queued, and waits for its thread; again, nothing. Never
  // from the loop's own thread.
  void stop();

 private:
  std::string label_;
  asio::io_context context_{1};
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work_;
  std::thread thread_;
};

}  // namespace corvane
