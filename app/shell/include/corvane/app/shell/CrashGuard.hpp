#pragma once
// The application's half of the filter's crash watch. A run marker in the user defaults tells a
// crash of the application from a clean quit at the next start; a check-in after every
// registration and every 20 s keeps the filter's watchdog informed and brings back its crash-watch
// status; the goodbye at termination tells the filter the quit was clean, except for a quit another
// program asked for while the crash response is block, which the watchdog then counts as a crash
// (under block the filter also asks the owner to authorize the goodbye, and the quit waits for it).
// From what it learns it tells the owner about crashes, hangs and crash loops once each, offers a
// problem report, and tells an installation set up before the crash response existed once about
// it. In demo mode it does nothing. Main thread only.

#include <QObject>
#include <QPointer>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "corvane/app/filtercontrol/CrashResponseState.hpp"
#include "corvane/app/filtercontrol/FilterSettingsState.hpp"
#include "corvane/app/shell/ApplicationPresence.hpp"
#include "corvane/app/shell/CrashNotice.hpp"
#include "corvane/app/shell/CrashReport.hpp"
#include "corvane/app/shell/CrashWatchLink.hpp"
#include "corvane/app/shell/NoticeAlert.hpp"
#include "corvane/app/shell/QuitRecord.hpp"
#include "corvane/platform/Clock.hpp"
#include "corvane/platform/Log.hpp"
#include "corvane/platform/ProcessActivity.hpp"
#include "corvane/platform/Scheduler.hpp"
#include "corvane/platform/linux/UserDefaults.hpp"
#include "corvane/shared/records/CrashWatch.hpp"

namespace corvane {

class CrashGuard : public QObject {
  Q_OBJECT

 public:
  static constexpr const char* runMarkerKey = "corvane.appRunMarker";
  static constexpr const char* seenThroughKey = "corvane.watchdog.seenThrough";
  static constexpr const char* upgradeNoticeShownKey = "corvane.failMode.upgradeNoticeShown";
  static constexpr const char* managedSeenKey = "corvane.failMode.managedSeen";
  static constexpr const char* onboardingCompletedKey = "corvane.onboarding.completed";
  static constexpr const char* activityReason = "Corvane watchdog heartbeat";
  static constexpr const char* reportSubject = "Corvane problem report";
  // The filter takes an application for hung after 120 s without a check-in.
  static constexpr std::chrono::seconds heartbeatInterval{20};
  // After a start that found the previous run crashed, the notice waits this long for a status.
  static constexpr std::chrono::seconds crashNoticeDelay{8};

  enum class QuitRequest {
    // The user or the application itself ended the run.
    ownQuit,
    // Another process asked the application to quit (a termination signal).
    anotherProcess,
  };

  // Where a problem report reads from and is written to, and whose details it leaves out.
  struct ReportPlaces {
    std::filesystem::path home;
    std::string user;
    // The computer's names at the moment of the report.
    std::function<std::vector<std::string>()> hostNames;
    // The crash-log folders, in the order they are read.
    std::vector<std::filesystem::path> crashFolders;
    std::filesystem::path reportFolder;
    std::string supportAddress;

    // This account and machine: $HOME (else the account's home), the account's name, the host
    // name and the pretty host name of /etc/machine-info; the crash records of the product's
    // programs in "<state home>/corvane/DiagnosticReports" (the application's own, written at a
    // fatal signal) and "/var/log/corvane/DiagnosticReports" (the root-run programs'), each with
    // its "Retired" folder; reports in "<state home>/corvane".
    static ReportPlaces fromSystem();
  };

  struct Environment {
    SchedulerPtr mainThread;
    ClockPtr clock;
    UserDefaultsPtr defaults;
    // The application's build ("CFBundleVersion"); empty when it has none.
    std::string build;
    // Empty: the running kernel's (bootTime()).
    std::function<BootTime()> bootTime;
    // Empty: a record of the guard's own.
    QuitRecordPtr quitRecord;
    // Empty: the timer-slack activities.
    ProcessActivitiesPtr activities;
    // Empty: ReportPlaces::fromSystem().
    std::optional<ReportPlaces> report;
  };

  // `link` is none in demo mode and without a filter link; `settings` and `crash` are held weakly.
  CrashGuard(CrashWatchLinkPtr link, FilterSettingsState* settings, CrashResponseState* crash, bool isDemo,
             Environment environment, QObject* parent = nullptr);
  ~CrashGuard() override;

  // Set by the owner after construction.
  std::function<CrashReport::EnvironmentRows()> environment = [] { return CrashReport::EnvironmentRows{}; };
  std::function<void(const CrashWatchStatus&)> onStatus;
  std::function<bool()> isManaged = [] { return false; };
  std::function<void()> openSettings = [] {};
  // The windowing layer; without a presenter no notice is shown (and none is counted as shown).
  AlertPresenterPtr alerts;
  DesktopActionsPtr desktop;
  // Brings the application to the front before an alert; may be none.
  ApplicationPresencePtr presence;

  // The start sequence: the previous-run test, a fresh marker, the termination hook, the
  // check-in at every registration, the heartbeat, and the delayed notice after a crash.
  // Does nothing in demo mode or a second time.
  void start();
  bool isStarted() const { return heartbeat_.has_value(); }
  // The filter's crash watch; none in demo mode.
  const CrashWatchLinkPtr& crashWatch() const { return link_; }

  // Asks the filter for its crash-watch status (3 s time-out) and handles an answer.
  void checkIn();
  // Holds the activity while the crash response is block, ends it otherwise.
  void startHeartbeat();

  // Observed.
  const std::optional<CrashWatchStatus>& status() const { return status_; }
  const std::optional<Date>& appCrashedAt() const { return appCrashedAt_; }
  const std::optional<std::filesystem::path>& lastReport() const { return lastReport_; }
  bool showingNotice() const { return showingNotice_; }
  bool holdsActivity() const { return napGuard_ != nullptr; }

  // Whether a quit that the owner did (not) start says goodbye: always, except for another
  // program's quit under the crash response block.
  bool saysGoodbye(QuitRequest request) const;
  // The quit path for a quit whose origin the caller knows: records it, then handleTermination().
  void quit(QuitRequest request);
  // The termination: heartbeat stopped, goodbye (at most 1 s) unless the quit rule withholds it,
  // and the clean-quit marker unless one was written already. Runs once; QCoreApplication's
  // aboutToQuit runs it when start() found an application object.
  void handleTermination();
  // Writes the clean-quit marker ahead of a quit and notes it in `record`.
  static void markCleanQuit(UserDefaults& defaults, QuitRecord& record, std::string build, const BootTime& boot,
                            Date now);

  // Notices.
  void showPendingNotice();
  void checkFailModeNotices();
  void showUpgradeNotice();
  void createReport();
  void emailReport(const std::filesystem::path& file);
  // Writes a problem report; the file, or none when writing failed (logged).
  std::optional<std::filesystem::path> writeReport(Date now);

  // The "Report saved" text for a report file.
  std::string reportSavedText(const std::filesystem::path& file) const;
  // The alerts: a crash notice, the upgrade notice for the current crash response, and the
  // "Report saved" alert for a report file.
  static NoticeAlert noticeAlert(const CrashNotice& notice);
  static NoticeAlert upgradeAlert(CrashResponse response);
  NoticeAlert reportSavedAlert(const std::filesystem::path& file) const;

  const QuitRecordPtr& quitRecord() const { return environment_.quitRecord; }

 Q_SIGNALS:
  void statusChanged();
  void appCrashedAtChanged();
  void lastReportChanged();

 private:
  void handleStatus(const CrashWatchStatus& status);
  void heartbeatTick();
  void saveRunMarker(const std::optional<RunMarker>& marker);
  BootTime currentBoot() const;
  void setStatus(const CrashWatchStatus& status);
  void setAppCrashedAt(std::optional<Date> date);
  void setLastReport(std::optional<std::filesystem::path> file);
  void bringToFront();

  CrashWatchLinkPtr link_;
  QPointer<FilterSettingsState> settings_;
  QPointer<CrashResponseState> crash_;
  bool isDemo_;
  Environment environment_;
  Logger log_;
  std::optional<Scheduler::TimerId> heartbeat_;
  std::optional<Scheduler::TimerId> noticeTask_;
  ProcessActivities::ActivityPtr napGuard_;
  QMetaObject::Connection terminationObserver_;
  bool started_ = false;
  bool terminated_ = false;
  bool showingNotice_ = false;

  std::optional<CrashWatchStatus> status_;
  std::optional<Date> appCrashedAt_;
  std::optional<std::filesystem::path> lastReport_;
};

}  // namespace corvane
