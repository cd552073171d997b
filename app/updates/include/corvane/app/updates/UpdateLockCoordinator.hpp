#pragma once
// The application's side of the update lock: the install program sets the filter's lock itself,
// as root, once the administrator's password is given (never before the dialog, which would refuse
// every new connection while the user reads it); this side learns at start whether a lock of its own is still in force,
// watches the filter every 2 s until the new filter build runs, stretches the lock when the new filter takes over only
// at restart, lifts it when it is no longer needed, and tells the update card which lock phase to show.
//
// Main thread only: the scheduler's tasks and the filter's answers run there. Answers hold the
// coordinator weakly (a QPointer), so a late answer after it is gone is dropped, except the
// relaunch closure of installFinished, which always runs.

#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>
#include <string>

#include "corvane/app/updates/UpdateLockFilter.hpp"
#include "corvane/app/updates/UpdateLockRecord.hpp"
#include "corvane/platform/Clock.hpp"
#include "corvane/platform/Log.hpp"
#include "corvane/platform/Scheduler.hpp"
#include "corvane/platform/linux/UserDefaults.hpp"

namespace corvane {

enum class UpdateLockHUDPhase { finishing, restartNeeded, finished, hidden };

std::string text(UpdateLockHUDPhase phase);

class UpdateLockCoordinator : public QObject {
  Q_OBJECT

 public:
  static constexpr const char* recordKey = "corvane.updateLock";
  static constexpr std::chrono::seconds pollInterval{2};
  // With no record to watch, the loop gives up this long after attach.
  static constexpr std::chrono::seconds idleLimit{60};

  // Asks the system to restart; an error's sentence when it cannot be asked.
  using Restarter = std::function<std::optional<std::string>()>;

  // Reads the stored record once; an undecodable one counts as none and stays in place.
  UpdateLockCoordinator(UserDefaultsPtr defaults, ClockPtr clock, SchedulerPtr scheduler, QObject* parent = nullptr);
  ~UpdateLockCoordinator() override;

  const std::optional<UpdateLockRecord>& record() const { return record_; }
  // Where phases are published; start-up sets it to the user driver's.
  void setHud(std::function<void(UpdateLockHUDPhase)> hud) { hud_ = std::move(hud); }
  // The filter build installed with this application, read afresh at each use.
  void setBuildVersion(std::function<std::string()> buildVersion) { buildVersion_ = std::move(buildVersion); }
  void setRestarter(Restarter restarter) { restarter_ = std::move(restarter); }

  // Shows the phase of a stored lock still ahead and (re)starts the poll loop, its first pass now.
  void attach(UpdateLockFilterPtr filter);
  // An install is starting: polls pause until it ends. The filter is asked nothing, since the
  // install program sets the lock once it runs.
  void beginInstall();
  // The install succeeded: keeps as its own the lock the install program set, when the connected
  // filter tells of one, then runs `relaunch` exactly once.
  void installFinished(std::function<void()> relaunch);
  // Lifts the lock an install in progress may have set; nothing otherwise.
  void installAborted();
  // The user's immediate lift; `done` hears whether the filter confirmed it.
  void unlock(std::function<void(bool)> done = {});
  // Asks the system to restart; the lock and the phase stay.
  void requestRestart();

  bool installing() const { return installing_; }
  bool settled() const { return settled_; }
  bool looping() const { return loopTimer_.has_value(); }
  UpdateLockHUDPhase shownPhase() const { return shownPhase_; }

 Q_SIGNALS:
  // The record changed to a different value.
  void recordChanged();

 private:
  void pass();
  void poll();
  void apply(const UpdateLockDecision& decision, const std::optional<std::string>& runningVersion,
             std::optional<Date> lockDate = std::nullopt);
  void save(const UpdateLockRecord& record);
  void forget();
  void publish(UpdateLockHUDPhase phase);
  void settle();
  void stopLoop();
  bool hasClient() const { return filter_ && filter_->hasClient(); }
  bool connected() const { return hasClient() && filter_->isConnected(); }
  std::string buildVersion() const { return buildVersion_ ? buildVersion_() : std::string(); }

  UserDefaultsPtr defaults_;
  ClockPtr clock_;
  SchedulerPtr scheduler_;
  Logger log_{"quillot.corvane", "update-lock"};
  std::optional<UpdateLockRecord> record_;
  std::function<void(UpdateLockHUDPhase)> hud_;
  std::function<std::string()> buildVersion_;
  Restarter restarter_;
  UpdateLockFilterPtr filter_;
  bool installing_ = false;
  bool busy_ = false;
  bool settled_ = false;
  // The filter's lock whose lift it refused (the owner declined, or the filter would not): not
  // asked again at each poll, only once it lapses, changes or the user unlocks.
  std::optional<Date> refusedLift_;
  std::optional<Scheduler::TimerId> loopTimer_;
  std::chrono::nanoseconds loopStart_{};
  UpdateLockHUDPhase shownPhase_ = UpdateLockHUDPhase::hidden;
};

}  // namespace corvane
