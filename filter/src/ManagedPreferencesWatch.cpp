#include "corvane/filter/ManagedPreferencesWatch.hpp"

#include <sys/stat.h>

#include <stdexcept>
#include <string>
#include <utility>

#include "corvane/filter/ManagedPolicy.hpp"

namespace corvane {

std::shared_ptr<ManagedPreferencesWatch> ManagedPreferencesWatch::create(Environment environment) {
  if (!environment.scheduler) throw std::invalid_argument("the managed preferences watch needs a scheduler");
  if (!environment.changed) throw std::invalid_argument("the managed preferences watch needs a receiver");
  return std::shared_ptr<ManagedPreferencesWatch>(new ManagedPreferencesWatch(std::move(environment)));
}

ManagedPreferencesWatch::ManagedPreferencesWatch(Environment environment) : env_(std::move(environment)) {}

ManagedPreferencesWatch::Stamp ManagedPreferencesWatch::stampNow() const { return Stamp::of(env_.preferences.file()); }

void ManagedPreferencesWatch::start() {
  {
    std::lock_guard lock(mutex_);
    if (started_) return;
    started_ = true;
    readLocked(true);
  }
  std::lock_guard lock(mutex_);
  if (stopped_) return;
  timer_ = env_.scheduler->scheduleRepeating(pollInterval, [weak = weak_from_this()] {
    if (std::shared_ptr<ManagedPreferencesWatch> self = weak.lock()) self->check();
  });
}

void ManagedPreferencesWatch::stop() {
  std::optional<Scheduler::TimerId> timer;
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    timer = std::exchange(timer_, std::nullopt);
  }
  // Outside the lock: a poll under way may be waiting for it, and finds the watch stopped.
  if (timer) env_.scheduler->cancel(*timer);
}

void ManagedPreferencesWatch::check() {
  std::lock_guard lock(mutex_);
  if (!started_ || stopped_) return;
  if (seen_ && *seen_ == stampNow()) return;
  readLocked(false);
}

void ManagedPreferencesWatch::readLocked(bool first) {
  // The stamp before the reading: a change during the reading shows at the next look.
  seen_ = stampNow();
  ManagedSettings read = ManagedSettings::load(env_.preferences);
  if (!first && read == current_) return;
  log_.info("managed preferences " + std::string(first ? "read" : "changed") + ", " +
            std::to_string(ManagedPolicy::forcedKeyCount(read)) + " keys forced");
  read.logProblems(log_);
  current_ = read;
  // Under the lock, so payloads are handed on in the order they were read.
  env_.changed(current_);
}

ManagedSettings ManagedPreferencesWatch::current() const {
  std::lock_guard lock(mutex_);
  return current_;
}

}  // namespace corvane
