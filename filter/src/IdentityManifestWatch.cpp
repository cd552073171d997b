#include "corvane/filter/IdentityManifestWatch.hpp"

#include <utility>

namespace corvane {

std::shared_ptr<IdentityManifestWatch> IdentityManifestWatch::start(std::function<Entries()> read,
                                                                    std::function<void()> changed,
                                                                    SchedulerPtr scheduler,
                                                                    std::chrono::nanoseconds interval) {
  std::shared_ptr<IdentityManifestWatch> watch(
      new IdentityManifestWatch(std::move(read), std::move(changed), std::move(scheduler)));
  watch->last_ = watch->read_();
  std::weak_ptr<IdentityManifestWatch> weak = watch;
  watch->timer_ = watch->scheduler_->scheduleRepeating(interval, [weak] {
    if (auto alive = weak.lock()) alive->check();
  });
  return watch;
}

IdentityManifestWatch::IdentityManifestWatch(std::function<Entries()> read, std::function<void()> changed,
                                             SchedulerPtr scheduler)
    : read_(std::move(read)), changed_(std::move(changed)), scheduler_(std::move(scheduler)) {}

IdentityManifestWatch::~IdentityManifestWatch() { stop(); }

void IdentityManifestWatch::stop() {
  std::optional<Scheduler::TimerId> timer;
  {
    std::lock_guard lock(mutex_);
    timer = std::exchange(timer_, std::nullopt);
  }
  if (timer) scheduler_->cancel(*timer);
}

void IdentityManifestWatch::check() {
  Entries now = read_();
  {
    std::lock_guard lock(mutex_);
    if (now == last_) return;
    const bool same = now && last_ && *now == *last_;
    last_ = std::move(now);
    if (same) return;
  }
  changed_();
}

}  // namespace corvane
