#include "corvane/shared/traffic/TrafficMeter.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <stdexcept>
#include <vector>

namespace corvane {
namespace {

std::uint64_t counted(std::int64_t bytes) { return bytes > 0 ? static_cast<std::uint64_t>(bytes) : 0; }

std::uint64_t growth(std::uint64_t now, std::uint64_t before) { return now > before ? now - before : 0; }

}  // namespace

TrafficMeter::State TrafficMeter::State::fresh(Date now) {
  State state;
  state.lastTick = now;
  return state;
}

std::optional<TrafficSnapshot> TrafficMeter::State::advance(Date now) {
  if (!enabled || sleeping) return std::nullopt;
  double interval = now - lastTick;
  if (!(interval >= minimumInterval)) interval = minimumInterval;  // also catches a NaN

  std::vector<AppTraffic> rows;
  std::vector<std::string> expired;
  for (auto& [key, accum] : apps) {
    Pair before{0, 0};
    if (const auto it = previous.find(key); it != previous.end()) before = it->second;
    const std::uint64_t up = growth(accum.up, before.first);
    const std::uint64_t down = growth(accum.down, before.second);
    if (up == 0 && down == 0) {
      if (now - accum.lastActive > idleExpiry) expired.push_back(key);
      continue;
    }
    accum.lastActive = now;
    rows.push_back(AppTraffic{accum.name, accum.signing, accum.path, static_cast<double>(up) / interval,
                              static_cast<double>(down) / interval});
  }
  for (const std::string& key : expired) apps.erase(key);

  std::stable_sort(rows.begin(), rows.end(), [](const AppTraffic& a, const AppTraffic& b) {
    return a.upBytesPerSecond + a.downBytesPerSecond > b.upBytesPerSecond + b.downBytesPerSecond;
  });

  const double upRate = static_cast<double>(growth(totalUp, previousTotal.first)) / interval;
  const double downRate = static_cast<double>(growth(totalDown, previousTotal.second)) / interval;

  previous.clear();
  for (const auto& [key, accum] : apps) previous.emplace(key, Pair{accum.up, accum.down});
  previousTotal = {totalUp, totalDown};
  lastTick = now;

  const bool idle = upRate == 0 && downRate == 0;
  if (idle && publishedIdle) {
    sleeping = true;
    apps.clear();
    previous.clear();
    return std::nullopt;
  }
  publishedIdle = idle;
  if (rows.size() > maxTopApps) rows.resize(maxTopApps);
  return TrafficSnapshot{now, upRate, downRate, totalUp, totalDown, std::move(rows)};
}

std::shared_ptr<TrafficMeter> TrafficMeter::create(double window, ClockPtr clock, SchedulerPtr queue, Send send) {
  return std::shared_ptr<TrafficMeter>(new TrafficMeter(window, std::move(clock), std::move(queue), std::move(send)));
}

TrafficMeter::TrafficMeter(double window, ClockPtr clock, SchedulerPtr queue, Send send)
    : window_(window), clock_(std::move(clock)), queue_(std::move(queue)), send_(std::move(send)) {
  // A zero or NaN window would make a timer that never lets its queue move on.
  if (!std::isfinite(window_) || window_ <= 0) throw std::invalid_argument("The traffic window must be positive.");
  if (!clock_ || !queue_) throw std::invalid_argument("A traffic meter needs a clock and a queue.");
  state_ = State::fresh(clock_->now());
}

TrafficMeter::~TrafficMeter() {
  // Every task holds the meter only weakly, so none is inside it now; the timer would
  // otherwise go on firing into nothing.
  if (timer_) queue_->cancel(*timer_);
}

void TrafficMeter::record(const AppIdentity& app, std::int64_t up, std::int64_t down) {
  if (up <= 0 && down <= 0) return;
  const std::string& key = app.signingIdentifier ? *app.signingIdentifier : app.path;
  const std::uint64_t addUp = counted(up);
  const std::uint64_t addDown = counted(down);
  bool woke = false;
  {
    std::lock_guard lock(mutex_);
    if (!state_.enabled) return;
    const Date now = clock_->now();
    const auto [it, created] = state_.apps.try_emplace(key);
    Accum& accum = it->second;
    if (created) {
      accum.name = displayName(app.path);
      accum.signing = app.signingIdentifier;
      accum.path = app.path;
      accum.lastActive = now;
    }
    accum.up += addUp;
    accum.down += addDown;
    state_.totalUp += addUp;
    state_.totalDown += addDown;
    if (state_.sleeping) {
      state_.sleeping = false;
      state_.lastTick = now;
      woke = true;
    }
  }
  if (woke) submit(&TrafficMeter::resumeIfNeeded);
}

void TrafficMeter::setEnabled(bool on) {
  queue_->post([weak = weak_from_this(), on] {
    if (const auto self = weak.lock()) self->applyEnabled(on);
  });
}

std::string TrafficMeter::displayName(std::string_view path) {
  while (path.size() > 1 && path.ends_with('/')) path.remove_suffix(1);
  if (const std::size_t slash = path.rfind('/'); slash != std::string_view::npos && path.size() > 1) {
    path.remove_prefix(slash + 1);
  }
  // A leading dot names a hidden file, not an extension.
  if (const std::size_t dot = path.rfind('.'); dot != std::string_view::npos && dot > 0) path = path.substr(0, dot);
  return std::string(path);
}

void TrafficMeter::applyEnabled(bool on) {
  const Date now = clock_->now();
  {
    std::lock_guard lock(mutex_);
    if (on == state_.enabled) return;
    state_ = State::fresh(now);
    state_.enabled = on;
  }
  if (on) {
    startTimer();
    return;
  }
  if (timer_) {
    queue_->cancel(*timer_);
    timer_.reset();
  }
  sendSnapshot(TrafficSnapshot::empty());
}

void TrafficMeter::startTimer() {
  if (timer_) queue_->cancel(*timer_);
  const auto interval = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(window_));
  timer_ = queue_->scheduleRepeating(interval, [weak = weak_from_this()] {
    if (const auto self = weak.lock()) self->tick();
  });
}

void TrafficMeter::resumeIfNeeded() {
  bool awake;
  {
    std::lock_guard lock(mutex_);
    awake = state_.enabled && !state_.sleeping;
  }
  if (awake && !timer_) startTimer();
}

void TrafficMeter::tick() {
  const Date now = clock_->now();
  std::optional<TrafficSnapshot> snapshot;
  bool sleeping;
  {
    std::lock_guard lock(mutex_);
    snapshot = state_.advance(now);
    sleeping = state_.sleeping;
  }
  if (snapshot) {
    sendSnapshot(*snapshot);
  } else if (sleeping) {
    // Submitted rather than done here, so a chunk counted meanwhile is seen and keeps the timer.
    submit(&TrafficMeter::stopIfSleeping);
  }
}

void TrafficMeter::stopIfSleeping() {
  bool sleeping;
  {
    std::lock_guard lock(mutex_);
    sleeping = state_.sleeping;
  }
  if (sleeping && timer_) {
    queue_->cancel(*timer_);
    timer_.reset();
  }
}

void TrafficMeter::sendSnapshot(const TrafficSnapshot& snapshot) {
  if (send_) send_(snapshot);
}

void TrafficMeter::submit(void (TrafficMeter::*step)()) {
  queue_->post([weak = weak_from_this(), step] {
    if (const auto self = weak.lock()) (self.get()->*step)();
  });
}

}  // namespace corvane
