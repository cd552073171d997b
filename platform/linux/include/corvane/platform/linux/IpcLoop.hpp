#pragma once
// The event loop that IPC listeners and connections run on: one Asio io_context on one thread of
// its own. Every callback of the objects on a loop runs on that thread, one at a time; one that
// throws is logged and the loop goes on (runTask, Threads.hpp).

#include <functional>
#include <memory>
#include <string>

namespace asio {
class io_context;
}

namespace corvane {

class IpcLoop {
 public:
  // `label` names the thread (its dotted tail, as thread names hold 15 bytes).
  explicit IpcLoop(std::string label);
  // Closes every listener and connection on the loop (their closed callbacks run), then stops the
  // thread. Destroyed on its own thread, it lets the thread finish by itself.
  ~IpcLoop();
  IpcLoop(const IpcLoop&) = delete;
  IpcLoop& operator=(const IpcLoop&) = delete;

  // Runs `task` on the loop's thread; false, and nothing runs, once the loop is stopping.
  bool post(std::function<void()> task);
  bool onLoopThread() const;
  // For other Asio work that should share the thread (timers, other sockets).
  asio::io_context& context();

  // Shared with the objects on the loop, which keep the io_context alive as long as they live.
  struct Core;
  const std::shared_ptr<Core>& core() const { return core_; }

 private:
  std::shared_ptr<Core> core_;
};

}  // namespace corvane
