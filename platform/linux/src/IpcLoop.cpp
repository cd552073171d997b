#include "corvane/platform/linux/IpcLoop.hpp"

#include <string>
#include <utility>

#include "IpcLoopCore.hpp"
#include "corvane/platform/linux/Threads.hpp"

namespace corvane {
namespace {

void runLoop(const std::shared_ptr<IpcLoop::Core>& core, const std::string& label) {
  // A callback that throws ends run(); the loop goes on with the next, as every thread's tasks do.
  while (!runTask(label, [&] { core->context.run(); })) {
  }
}

}  // namespace

IpcLoop::IpcLoop(std::string label) : core_(std::make_shared<Core>()) {
  // The thread holds the core too: destroyed from its own thread, the loop leaves the thread to
  // finish what is queued, and the core goes with the thread.
  std::thread thread([core = core_, label] { runLoop(core, label); });
  nameThread(thread, label);
  {
    std::lock_guard lock(core_->mutex);
    core_->threadId = thread.get_id();
  }
  core_->thread = std::move(thread);
}

IpcLoop::~IpcLoop() {
  std::map<std::uint64_t, std::function<void()>> closers;
  {
    std::lock_guard lock(core_->mutex);
    core_->closing = true;
    closers.swap(core_->closers);
  }
  for (auto& [id, close] : closers) close();
  closers.clear();
  {
    std::lock_guard lock(core_->mutex);
    core_->stopped = true;
  }
  // The thread ends once the closes and what they set off have run.
  core_->work.reset();
  if (core_->onLoopThread()) {
    core_->thread.detach();
  } else {
    core_->thread.join();
  }
}

bool IpcLoop::post(std::function<void()> task) { return core_->post(std::move(task)); }

bool IpcLoop::onLoopThread() const { return core_->onLoopThread(); }

asio::io_context& IpcLoop::context() { return core_->context; }

}  // namespace corvane
