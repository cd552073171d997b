#include "corvane/filter/ContentFilterWatch.hpp"

#include <exception>
#include <stdexcept>
#include <utility>

#include "corvane/platform/helpers/FileTrust.hpp"
#include "corvane/platform/linux/ContentFilterFile.hpp"

namespace corvane {
namespace {

const char* const ignoredPrefix = "content filter configuration ignored: ";
const char* const keptOnLine = "content filter configuration turns the filter off, refused: managed preference ";

}  // namespace

std::shared_ptr<ContentFilterWatch> ContentFilterWatch::create(Environment environment) {
  if (!environment.scheduler) throw std::invalid_argument("the content filter watch needs a scheduler");
  if (!environment.provider) throw std::invalid_argument("the content filter watch needs a provider");
  if (!environment.makeHost) throw std::invalid_argument("the content filter watch needs a way to make hosts");
  return std::shared_ptr<ContentFilterWatch>(new ContentFilterWatch(std::move(environment)));
}

ContentFilterWatch::ContentFilterWatch(Environment environment) : env_(std::move(environment)) {}

filetrust::Stamp ContentFilterWatch::stampOf(const std::filesystem::path& file) { return filetrust::Stamp::of(file); }

std::expected<void, FilterHostError> ContentFilterWatch::start() {
  std::lock_guard lock(mutex_);
  if (started_) return std::unexpected(FilterHostError{"The content filter watch has started already."});
  started_ = true;
  const Reading reading = contentfilterfile::read(env_.file, env_.trustedUID);
  seen_ = reading.stamp;
  if (const std::optional<bool> enabled = reading.enabled()) {
    wanted_ = *enabled;
  } else {
    log_.error(ignoredPrefix + reading.ignored);
  }
  if (!wanted_ && env_.keptOnBy) keptOnBy_ = env_.keptOnBy(false);
  if (keptOnBy_) log_.notice(keptOnLine + *keptOnBy_ + " holds it on");
  if (wanted_ || keptOnBy_) {
    if (std::expected<void, FilterHostError> started = turnOnLocked(); !started) {
      stopped_ = true;
      return started;
    }
  } else {
    log_.notice("content filter turned off by its configuration");
    if (env_.offAtStart) env_.offAtStart();
  }
  timer_ = env_.scheduler->scheduleRepeating(pollInterval, [weak = weak_from_this()] {
    if (std::shared_ptr<ContentFilterWatch> self = weak.lock()) self->check();
  });
  return {};
}

void ContentFilterWatch::stop() {
  std::optional<Scheduler::TimerId> timer;
  {
    std::lock_guard lock(mutex_);
    if (stopped_) return;
    stopped_ = true;
    timer = std::exchange(timer_, std::nullopt);
    if (host_) turnOffLocked();
  }
  // Outside the lock: a poll under way may be waiting for it, and finds the watch stopped.
  if (timer) env_.scheduler->cancel(*timer);
}

void ContentFilterWatch::check() {
  std::lock_guard lock(mutex_);
  if (!started_ || stopped_) return;
  if (seen_ && *seen_ == stampOf(env_.file)) {
    // Unchanged, but a restart that failed is tried again, and the managed preferences may have
    // changed.
    followLocked();
    return;
  }
  const Reading reading = contentfilterfile::read(env_.file, env_.trustedUID);
  seen_ = reading.stamp;
  applyLocked(reading);
}

void ContentFilterWatch::applyLocked(const Reading& reading) {
  const std::optional<bool> enabled = reading.enabled();
  if (!enabled) {
    log_.error(ignoredPrefix + reading.ignored);
    return;
  }
  wanted_ = *enabled;
  followLocked();
}

void ContentFilterWatch::followLocked() {
  std::optional<std::string> keeper;
  if (!wanted_ && env_.keptOnBy) keeper = env_.keptOnBy(host_ != nullptr);
  if (keeper && keeper != keptOnBy_) log_.notice(keptOnLine + *keeper + " holds it on");
  keptOnBy_ = keeper;
  if ((wanted_ || keeper) && !host_) {
    if (std::expected<void, FilterHostError> started = turnOnLocked(); !started) {
      log_.error("content filter could not be turned on, trying again at the next look: " + started.error().message);
      return;
    }
    log_.notice(keeper ? "content filter turned on by managed preference " + *keeper
                       : std::string("content filter turned on by its configuration"));
  } else if (!wanted_ && !keeper && host_) {
    turnOffLocked();
    log_.notice("content filter turned off by its configuration");
  }
}

std::expected<void, FilterHostError> ContentFilterWatch::turnOnLocked() {
  FilterHostPtr host;
  try {
    host = env_.makeHost();
  } catch (const std::exception& error) {
    return std::unexpected(FilterHostError{std::string("The filter host could not be made: ") + error.what()});
  }
  if (!host) return std::unexpected(FilterHostError{"The filter host could not be made."});
  if (std::expected<void, FilterHostError> started = env_.provider->start(host); !started) return started;
  ++hostStarts_;
  if (env_.hostStarted) {
    if (std::expected<void, FilterHostError> ready = env_.hostStarted(host); !ready) {
      env_.provider->stop();
      return ready;
    }
  }
  host_ = std::move(host);
  return {};
}

void ContentFilterWatch::turnOffLocked() {
  FilterHostPtr host = std::move(host_);
  host_.reset();
  if (env_.hostStopping) env_.hostStopping(host);
  env_.provider->stop();
}

bool ContentFilterWatch::isFilterOn() const {
  std::lock_guard lock(mutex_);
  return host_ != nullptr;
}

std::size_t ContentFilterWatch::hostStarts() const {
  std::lock_guard lock(mutex_);
  return hostStarts_;
}

}  // namespace corvane
