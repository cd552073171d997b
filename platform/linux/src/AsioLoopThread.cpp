#include "corvane/platform/linux/AsioLoopThread.hpp"

#include <utility>

#include "corvane/platform/linux/Threads.hpp"

namespace corvane {

AsioLoopThread::AsioLoopThread(std::string label) : label_(std::move(label)) {
  work_.emplace(asio::make_work_guard(context_));
  thread_ = std::thread([this] {
    // A handler that throws ends run(); the loop picks up with the next one unless it was stopped.
    while (!runTask(label_, [this] { context_.run(); }) && !context_.stopped()) {
    }
  });
  nameThread(thread_, label_);
}

AsioLoopThread::~AsioLoopThread() { stop(); }

void AsioLoopThread::stop() {
  work_.reset();
  context_.stop();
  if (thread_.joinable()) thread_.join();
}

}  // namespace corvane
