#pragma once
// The filter's watch over the application (attached, quit, gone, crashed, hung) and over its own
// runs. It keeps the application's state in "watchdog.json" and the run marker in
// "filter-run.json", steps every 5 s on its own serial queue, and engages the crash block that
// the verdict pipeline applies with crashBlockVerdict.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "corvane/filter/CrashBlockSource.hpp"
#include "corvane/platform/Clock.hpp"
#include "corvane/platform/Date.hpp"
#include "corvane/platform/Log.hpp"
#include "corvane/platform/Scheduler.hpp"
#include "corvane/shared/records/CrashWatch.hpp"
#include "corvane/shared/records/Verdict.hpp"
#include "corvane/shared/rules/Rule.hpp"

namespace corvane {

// The verdict of a flow while the crash block is engaged: only a flow allowed by a matched allow
// rule passes; everything else, asks included, is denied.
Verdict crashBlockVerdict(Verdict verdict, const Rule* matchedRule);

class Watchdog final : public CrashBlockSource, public std::enable_shared_from_this<Watchdog> {
 public:
  static constexpr std::chrono::seconds tickInterval{5};
  static constexpr const char* stateFileName = "watchdog.json";
  static constexpr const char* markerFileName = "filter-run.json";

  struct Environment {
    // The filter's container folder, created on the first write.
    std::filesystem::path directory;
    // The filter's build; a marker of another build is never taken for a crash of this one.
    std::string build;
    ClockPtr clock;
    // Serial queue of the timer step.
    SchedulerPtr scheduler;
    // The crash response in force; read before the watchdog's lock is taken, never under it.
    std::function<CrashResponse()> crashResponse;
    // The machine's boot; corvane::bootTime when empty.
    std::function<BootTime()> bootTime;

    // The installed filter's: its clock, its queue for the watchdog and the running kernel's boot.
    static Environment forSystem(std::filesystem::path directory, std::string build, ClockPtr clock,
                                 SchedulerPtr scheduler, std::function<CrashResponse()> crashResponse);
  };

  // Throws std::invalid_argument when the clock, the scheduler or the crash response is missing.
  static std::shared_ptr<Watchdog> create(Environment environment);

  ~Watchdog() override;
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

  // Reads both files, tells a crash of the previous filter run, restores or resets the watch,
  // stores it and sets up the timer. Only the first call in a process does anything.
  void start();
  // The content filter started: runs start() and marks the run as running.
  void filterStarted();
  // The content filter stopped cleanly: marks the run as not running.
  void filterStopped();

  // The application checked in; answers its status, read after the check-in lifted any block.
  CrashWatchStatus appCheckIn();
  void appGoodbye();
  // The connection the application last checked in through ended without a goodbye.
  void appConnectionLost();

  // One timer step; the timer calls it every 5 s.
  void tick();

  // The crash block is engaged (AppWatch.blocking). Cheap and never waits for a file write, so the
  // verdict pipeline may ask for every flow.
  bool isBlocking() const override;

  CrashWatchStatus status(CrashResponse response, Date now) const;
  AppWatch state() const;
  bool isFilterRunning() const;
  Date started() const;

  const std::filesystem::path& stateURL() const { return stateURL_; }
  const std::filesystem::path& markerURL() const { return markerURL_; }

 private:
  explicit Watchdog(Environment environment);

  void startTimer();
  // Under lock_: writes the state; a failure comes back as the line to log once lock_ is released.
  std::optional<std::string> storeStateLocked(Date now);
  // Under markerLock_.
  std::optional<std::string> writeMarkerLocked(const RunMarker& marker, Date now);
  void publishBlocking();
  BootTime currentBoot() const;

  const Logger log_{"quillot.corvane.filter", "watchdog"};
  Environment environment_;
  std::filesystem::path stateURL_;
  std::filesystem::path markerURL_;

  // Serialises marker writes with the change they record; taken before lock_, never after it.
  std::mutex markerLock_;
  bool markerAsidePending_ = false;

  mutable std::mutex lock_;
  AppWatch state_;
  std::optional<Scheduler::TimerId> timer_;
  Date started_;
  bool launched_ = false;
  bool filterRunning_ = false;
  // A write failed: the next step stores even when nothing compared has changed.
  bool stateUnsaved_ = false;
  // The state file was unreadable and could not yet be moved aside; it is never overwritten.
  bool stateAsidePending_ = false;

  // state_.blocking, published under lock_ for lock-free reading.
  std::atomic<bool> blocking_{false};
};

using WatchdogPtr = std::shared_ptr<Watchdog>;

}  // namespace corvane
