#include "corvane/app/inspector/composer/ComposerSecretQueue.hpp"

#include <utility>

namespace corvane {

ComposerSecretQueue::ComposerSecretQueue(ComposerSecretStorePtr store) : store_(std::move(store)) {}

ComposerSecretQueue::~ComposerSecretQueue() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  woken_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void ComposerSecretQueue::post(Call call) {
  {
    const std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
  }
  woken_.notify_one();
}

void ComposerSecretQueue::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    woken_.wait(lock, [this] { return stopping_ || !calls_.empty(); });
    if (calls_.empty()) return;
    Call call = std::move(calls_.front());
    calls_.pop_front();
    lock.unlock();
    call(*store_);
    lock.lock();
  }
}

}  // namespace corvane
