#include "corvane/filter/ManagedPreferencesWatch.hpp"

#include <sys/stat.h>

#include <stdexcept>
#include <string>
#include <utility>

#include "corvane/filter/ManagedPolicy.hpp"

namespace corvane {
namespace {

std::int64_t nanosecondsOf(const struct ::timespec& time) {
  return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

}  // namespace

std::shared_ptr<ManagedPreferencesWatch> ManagedPreferencesWatch::create(Environment environment) {
  if (!environment.scheduler) throw std::invalid_argument("the managed preferences watch needs a scheduler");
  if (!environment.changed) throw std::invalid_argument("the managed preferences watch needs a receiver");
  return std::shared_ptr<ManagedPreferencesWatch>(new ManagedPreferencesWatch(std::move(environment)));
}

ManagedPreferencesWatch::ManagedPreferencesWatch(Environment environment) : env_(std::move(environment)) {}

ManagedPreferencesWatch::Stamp ManagedPreferencesWatch::stampNow() const {
  Stamp stamp;
  const std::filesystem::path file = env_.preferences.file();
  struct ::stat folder {};
  if (::lstat(file.parent_path().c_str(), &folder) == 0) {
    stamp.folderInode = folder.st_ino;
    stamp.folderOwner = folder.st_uid;
    stamp.folderMode = folder.st_mode;
  }
  struct ::stat info {};
  if (::lstat(file.c_str(), &info) == 0) {
    stamp.exists = true;
    stamp.device = info.st_dev;
    stamp.inode = info.st_ino;
    stamp.size = info.st_size;
    stamp.owner = info.st_uid;
    stamp.mode = info.st_mode;
    stamp.modifiedNanoseconds = nanosecondsOf(info.st_mtim);
    stamp.changedNanoseconds = nanosecondsOf(info.st_ctim);
  }
  return stamp;
}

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
