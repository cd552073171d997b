#pragma once
// Drives our updater and shows every step on the update card: checks (5 s after start, then
// daily, and when the user asks), the offer with Install and Later, the download's progress, the
// install (the update lock set first, since the package's upgrade restarts the filter), the
// result, errors, and the update lock's phases after the relaunch. When an apt source offers our
// package the driver stands down: it never checks, and the Updates pane names the source.
//
// Main thread only. The updater's blocking calls run on `worker`; their results come back through
// `mainThread`, holding the driver weakly.

#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>
#include <string>

#include "corvane/app/updates/UpdateHUDModel.hpp"
#include "corvane/app/updates/UpdateLockCoordinator.hpp"
#include "corvane/app/updates/Updater.hpp"
#include "corvane/platform/Clock.hpp"
#include "corvane/platform/Log.hpp"
#include "corvane/platform/Scheduler.hpp"
#include "corvane/platform/linux/UserDefaults.hpp"

namespace corvane {

class CorvaneUpdateDriver : public QObject {
  Q_OBJECT

 public:
  static constexpr const char* automaticChecksKey = "corvane.update.automaticChecks";
  static constexpr const char* automaticDownloadsKey = "corvane.update.automaticDownloads";
  static constexpr const char* lastCheckKey = "corvane.update.lastCheck";
  static constexpr std::chrono::seconds firstCheckDelay{5};
  static constexpr std::chrono::hours checkInterval{24};
  static constexpr std::chrono::seconds upToDateHide{4};
  static constexpr std::chrono::seconds errorHide{6};
  static constexpr std::chrono::seconds finishedHide{4};

  struct Environment {
    UpdaterPtr updater;
    SchedulerPtr mainThread;
    SchedulerPtr worker;
    ClockPtr clock;
    UserDefaultsPtr defaults;
    // Quits this process cleanly and starts the installed application.
    std::function<void()> relaunch;
    std::string shortVersion;
    std::string build;
    // Tests of the whole program: the offer's Install is pressed as the user would, as soon as
    // the offer shows (see installOffersFromEnvironment).
    bool installOffers = false;
  };

  // The test setting CORVANE_UPDATE_TEST_ANSWER=install, for a run of the whole program that no
  // user watches; the installed program never has it. An install it starts still goes through the
  // install program and its administrator check.
  static bool installOffersFromEnvironment();

  explicit CorvaneUpdateDriver(Environment environment, QObject* parent = nullptr);
  ~CorvaneUpdateDriver() override;

  UpdateHUDModel* model() { return &model_; }
  void setUpdateLock(UpdateLockCoordinator* coordinator) { updateLock_ = coordinator; }
  // Puts the card's window up (true) or takes it down; the shell's floating window.
  void setPresenter(std::function<void(bool)> present) { present_ = std::move(present); }

  // Asks apt whether it provides our package, then checks 5 s later and daily while automatic
  // checks are on; without `scheduled` (demo mode) only the checks the user asks for run.
  void start(bool scheduled = true);
  // A check the user asked for: its steps show on the card, "up to date" too.
  void checkForUpdates();
  void showLockPhase(UpdateLockHUDPhase phase);

  bool canCheck() const;
  std::optional<Date> lastCheck() const { return lastCheck_; }
  bool automaticChecks() const { return automaticChecks_; }
  bool automaticDownloads() const { return automaticDownloads_; }
  void setAutomaticChecks(bool on);
  void setAutomaticDownloads(bool on);
  // The apt source that provides our package, once known; none while we update ourselves.
  const std::optional<std::string>& packageManagerSource() const { return packageManagerSource_; }
  std::string versionText() const { return appVersionText(environment_.shortVersion, environment_.build); }

  void show();
  void hide();

 Q_SIGNALS:
  // canCheck, lastCheck, the automatic settings or the package manager's source changed.
  void stateChanged();

 private:
  enum class Step { idle, checking, offered, downloading, installing };

  void beginCheck(bool userInitiated);
  void checked(bool userInitiated, std::expected<std::optional<UpdateItem>, std::string> result);
  void offer(const UpdateItem& item);
  void beginDownload(const UpdateItem& item);
  void received(std::uint64_t received, std::uint64_t expected);
  void downloaded(const UpdateItem& item, std::expected<std::filesystem::path, std::string> result);
  void install(const UpdateItem& item, const std::filesystem::path& package);
  void installed(std::expected<void, PrivilegedCommandError> result);
  void showError(const std::string& message);
  void scheduleHide(std::chrono::seconds after);
  void cancelHide();
  void scheduleNextCheck(std::chrono::nanoseconds after);
  void setStep(Step step);

  Environment environment_;
  UpdateHUDModel model_;
  QPointer<UpdateLockCoordinator> updateLock_;
  std::function<void(bool)> present_;
  std::optional<std::string> pendingVersion_;
  std::optional<std::string> packageManagerSource_;
  bool standDownKnown_ = false;
  Step step_ = Step::idle;
  std::optional<Date> lastCheck_;
  bool automaticChecks_ = true;
  bool automaticDownloads_ = false;
  std::optional<Scheduler::TimerId> hideTimer_;
  std::optional<Scheduler::TimerId> checkTimer_;
  Logger log_{"quillot.corvane", "updates"};
  std::string loggedTitle_;
};

}  // namespace corvane
