#include "corvane/platform/IpcLoop.hpp"

#include <pthread.h>

#include <algorithm>
#include <exception>
#include <string>
#include <utility>

#include "IpcLoopCore.hpp"
#include "corvane/platform/Log.hpp"

namespace corvane {
namespace {

// Thread names hold 15 bytes: keep the dotted tail of the label that fits.
std::string threadName(const std::string& label) {
  constexpr std::size_t limit = 15;
  if (label.size() <= limit) return label;
  std::size_t from = label.size() - limit;
  const std::size_t dot = label.find('.', from - 1);
  if (dot != std::string::npos && dot + 1 < label.size()) from = std::max(from, dot + 1);
  return label.substr(from);
}

void runLoop(const std::shared_ptr<IpcLoop::Core>& core) {
  const Logger log("quillot.corvane", "ipc");
  // A callback that throws must not end the loop that every other connection relies on.
  while (true) {
    try {
      core->context.run();
      return;
    } catch (const std::exception& failure) {
      log.fault(std::string("An IPC callback failed: ") + failure.what());
    } catch (...) {
      log.fault("An IPC callback failed.");
    }
  }
}

}  // namespace

IpcLoop::IpcLoop(std::string label) : core_(std::make_shared<Core>()) {
  // The thread holds the core too: destroyed from its own thread, the loop leaves the thread to
  // finish what is queued, and the core goes with the thread.
  std::thread thread([core = core_] { runLoop(core); });
  ::pthread_setname_np(thread.native_handle(), threadName(label).c_str());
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
