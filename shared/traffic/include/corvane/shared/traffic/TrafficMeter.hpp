#pragma once
// Counts the bytes each program sends and receives through the flows the filter lets pass, and
// every `window` seconds while traffic flows hands one TrafficSnapshot to `send`.
// Once a tick finds no traffic it sends one all-zero snapshot; at the next empty tick it falls
// asleep (timer cancelled, nothing sent) until the next byte. Switching off sends the empty
// snapshot once; every switch starts the counters, totals included, from 0.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "corvane/platform/Clock.hpp"
#include "corvane/platform/Date.hpp"
#include "corvane/platform/Scheduler.hpp"
#include "corvane/shared/records/AppIdentity.hpp"
#include "corvane/shared/traffic/TrafficSnapshot.hpp"

namespace corvane {

class TrafficMeter : public std::enable_shared_from_this<TrafficMeter> {
 public:
  // Takes one snapshot (the filter service's trafficSnapshot push, which encodes it).
  using Send = std::function<void(const TrafficSnapshot& snapshot)>;

  // The filter's tick interval.
  static constexpr double filterWindow = 4.0;
  static constexpr std::size_t maxTopApps = 12;
  // A program idle longer than this (while others keep the meter awake) is forgotten.
  static constexpr double idleExpiry = 600.0;
  // Rates never divide by less, so a clock step or a tick soon after waking stays finite.
  static constexpr double minimumInterval = 0.5;

  // One program's counters since it was first counted after a reset, a sleep or its expiry.
  struct Accum {
    std::uint64_t up = 0;
    std::uint64_t down = 0;
    std::string name;
    std::optional<std::string> signing;
    std::string path;
    // Creation, then the last tick at which up or down had grown.
    Date lastActive;
  };

  using Pair = std::pair<std::uint64_t, std::uint64_t>;

  struct State {
    bool enabled = false;
    bool sleeping = false;
    // By program key: the signing identifier when present (empty too), else the path.
    std::unordered_map<std::string, Accum> apps;
    std::uint64_t totalUp = 0;
    std::uint64_t totalDown = 0;
    // Each accumulator's (up, down) at the last tick; after a tick its keys are those of apps.
    std::unordered_map<std::string, Pair> previous;
    Pair previousTotal{0, 0};
    Date lastTick;
    bool publishedIdle = false;

    static State fresh(Date now);

    // One tick at `now`: the snapshot to send, or nothing when disabled, asleep, or falling
    // asleep at this second consecutive tick without traffic.
    std::optional<TrafficSnapshot> advance(Date now);
  };

  // A disabled meter. `window` (seconds, positive) is the tick interval; `clock` gives the wall
  // time that rates are measured on; `queue` runs the ticks, switching and every call of `send`.
  static std::shared_ptr<TrafficMeter> create(double window, ClockPtr clock, SchedulerPtr queue, Send send);
  ~TrafficMeter();
  TrafficMeter(const TrafficMeter&) = delete;
  TrafficMeter& operator=(const TrafficMeter&) = delete;

  // Counts one chunk of `app`'s traffic; negative counts count as 0. Any thread.
  void record(const AppIdentity& app, std::int64_t up, std::int64_t down);
  // Switches measurement on or off; returns at once, the change is made on the queue in call order.
  void setEnabled(bool on);

  // The display name of a program: the last component of its path without its last extension.
  static std::string displayName(std::string_view path);

 private:
  TrafficMeter(double window, ClockPtr clock, SchedulerPtr queue, Send send);

  // These run only on the queue.
  void applyEnabled(bool on);
  void startTimer();
  void resumeIfNeeded();
  void tick();
  void stopIfSleeping();
  void sendSnapshot(const TrafficSnapshot& snapshot);
  // Runs `step` on the queue while the meter still exists; never extends its life.
  void submit(void (TrafficMeter::*step)());

  const double window_;
  const ClockPtr clock_;
  const SchedulerPtr queue_;
  const Send send_;

  std::mutex mutex_;
  State state_;  // guarded by mutex_

  std::optional<Scheduler::TimerId> timer_;  // touched only on the queue
};

}  // namespace corvane
