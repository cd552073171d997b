#include "corvane/app/inspector/composer/ComposerTransport.hpp"

namespace corvane {

void ComposerCancel::cancel() {
  cancelled_.store(true);
  std::lock_guard lock(mutex_);
  if (waker_) waker_();
}

void ComposerCancel::setWaker(std::function<void()> waker) {
  std::lock_guard lock(mutex_);
  waker_ = std::move(waker);
  if (waker_ && cancelled_.load()) waker_();
}

}  // namespace corvane
