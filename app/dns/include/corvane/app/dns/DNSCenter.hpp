#pragma once
// The DNS module's state: the query log fed by the filter, the resolvers in effect, the user's
// resolver choice and watchdog settings (kept in the user defaults), the watchdog's status, the
// service resolver changes target, the hosts draft with the digest of the file as read and the
// helper's backups, and one notice for resolver actions and one for hosts actions. Every change
// of the system goes through the DNS helper client; the centre writes only exported files and,
// for a program that resolves names itself past the system's resolver, one deny rule.
//
// Main thread. The actions that wait for the helper take an optional `done`, run on the main
// thread once their results are stored. Created off: nothing is read from the system until
// setActive(true).

#include <QObject>
#include <QPointer>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "corvane/app/dns/DNSHelperClient.hpp"
#include "corvane/app/dns/ResolverChoice.hpp"
#include "corvane/app/dns/ResolverSnapshot.hpp"
#include "corvane/app/filtercontrol/RulesState.hpp"
#include "corvane/platform/Clock.hpp"
#include "corvane/platform/linux/UserDefaults.hpp"
#include "corvane/shared/dns/DNSActivity.hpp"
#include "corvane/shared/dns/DNSQueryLog.hpp"
#include "corvane/shared/dns/HostsDraft.hpp"
#include "corvane/shared/dns/LineDiff.hpp"
#include "corvane/shared/dns/SystemResolvers.hpp"
#include "corvane/shared/records/FlowEvent.hpp"

namespace corvane {

class DNSCenter : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool active READ isActive WRITE setActive NOTIFY activeChanged)
  Q_PROPERTY(bool paused READ isPaused WRITE setPaused NOTIFY pausedChanged)

 public:
  static constexpr const char* choiceKey = "corvane.dns.choice";
  static constexpr const char* watchdogKey = "corvane.dns.watchdog";
  static constexpr const char* targetServiceKey = "corvane.dns.targetService";
  // A bypass row is listed for this long.
  static constexpr double bypassListedSeconds = 600;

  struct Notice {
    std::string text;
    bool isError = false;
    bool operator==(const Notice&) const = default;
  };

  struct Setup {
    bool isDemo = false;
    // Where deny rules go; none: blocking a bypass adds no rule.
    QPointer<RulesState> rules;
    // None: the settings are neither read nor stored.
    UserDefaultsPtr defaults;
    DNSHelperClient::Setup helper;
    // None: an empty snapshot.
    std::function<ResolverSnapshot()> readSnapshot;
    // The hosts file the helper writes, and the folder of its backups.
    std::filesystem::path hostsFile = "/etc/hosts";
    std::filesystem::path backupsFolder;
    std::string systemResolverExecutable;
    ClockPtr clock;
  };

  // The installed application's: the helper through systemd, the snapshot over the system bus,
  // the hosts file of CORVANE_HOSTS_FILE and the backups in the system folder.
  static Setup installedSetup(bool isDemo, QPointer<RulesState> rules, UserDefaultsPtr defaults, ClockPtr clock,
                              PrivilegedCommandPtr privileged = nullptr);

  explicit DNSCenter(Setup setup, QObject* parent = nullptr);
  // A centre that knows no helper and reads no system state until configure() hands it its setup
  // (the module manager makes it so; the shell configures it).
  DNSCenter(std::shared_ptr<SystemResolvers> resolvers, ClockPtr clock, QObject* parent = nullptr);

  // Replaces the helper client and the sources, loads the stored settings, and reads the system
  // again when on.
  void configure(Setup setup);

  DNSHelperClient& helper() { return *helper_; }
  const DNSHelperClient& helper() const { return *helper_; }
  bool isDemo() const { return setup_.isDemo; }

  // Switching on reads the resolvers, the hosts file and the helper's state; switching off empties
  // the log, puts back the DNS servers from before the helper's first change and unregisters it.
  bool isActive() const { return active_; }
  void setActive(bool active, std::function<void()> done = {});
  bool isPaused() const { return paused_; }
  void setPaused(bool paused);

  // The query log, newest first.
  const DNSQueryLog& log() const { return log_; }
  void clearLog();
  void recordActivity(const DNSActivity& activity);
  void recordFlow(const FlowEvent& flow);
  // The filter link's name for recordFlow.
  void observeFlow(const FlowEvent& flow) { recordFlow(flow); }

  std::vector<DNSQueryRecord> recentBypassRecords() const;
  void dismissBypass(const DNSQueryRecord& record);
  bool isBypassBlocked(const DNSQueryRecord& record) const;
  void blockBypass(const DNSQueryRecord& record);
  // The program key of a row: its first program's signing identifier, else its path.
  static std::optional<std::string> programKey(const DNSQueryRecord& record);

  const ResolverSnapshot& snapshot() const { return snapshot_; }
  void setSnapshot(ResolverSnapshot snapshot);
  std::vector<NetworkServiceInfo> targetServices() const;
  std::optional<ResolverPreset> matchingPreset() const;

  const ResolverChoice& choice() const { return choice_; }
  void setChoice(ResolverChoice choice);
  const WatchdogSettings& watchdog() const { return watchdog_; }
  void setWatchdog(WatchdogSettings watchdog);
  const std::optional<std::string>& targetServiceID() const { return targetServiceID_; }
  void setTargetServiceID(std::optional<std::string> id);
  const std::optional<WatchdogStatus>& watchdogStatus() const { return watchdogStatus_; }
  const std::optional<Notice>& resolverMessage() const { return resolverMessage_; }

  void applyResolver(std::function<void()> done = {});
  void restoreOriginalDNS(std::function<void()> done = {});
  void refreshHelper(std::function<void()> done = {});

  const std::string& hostsDigest() const { return hostsDigest_; }
  const std::optional<std::string>& hostsReadError() const { return hostsReadError_; }
  const HostsDraft& draft() const { return draft_; }
  // The views' edits of the draft; always notifies.
  void editDraft(const std::function<void(HostsDraft&)>& edit);
  const std::vector<HostsBackupInfo>& backups() const { return backups_; }
  const std::optional<Notice>& hostsMessage() const { return hostsMessage_; }

  void reloadHosts();
  std::vector<LineDiff::Line> hostsDiff() const;
  void writeHosts(std::function<void()> done = {});
  void discardHostsChanges();
  std::optional<std::vector<LineDiff::Line>> backupDiff(const std::string& name) const;
  void restoreBackup(const HostsBackupInfo& backup, std::function<void()> done = {});
  void importHosts(const std::filesystem::path& file);
  void exportHosts(const std::filesystem::path& file);

  // "Applied to 1 network service. DNS cache flushed." and its plural.
  static std::string appliedNotice(std::size_t services);
  // The restore notice's date: the locale's short date and time.
  static std::string backupDateText(Date date);

 Q_SIGNALS:
  void activeChanged();
  void pausedChanged();
  void logChanged();
  void bypassChanged();
  void snapshotChanged();
  void choiceChanged();
  void watchdogSettingsChanged();
  void targetServiceIDChanged();
  void watchdogStatusChanged();
  void resolverMessageChanged();
  void hostsChanged();
  void backupsChanged();
  void hostsMessageChanged();

 private:
  // The helper's backups and watchdog status read once its state is fresh.
  void refreshHelperData(std::function<void()> done);
  // Puts the resolvers back and switches the helper off when it is on.
  void switchHelperOff(std::function<void()> done);
  void loadSettings();
  void readSnapshot();
  void setWatchdogStatus(std::optional<WatchdogStatus> status);
  void setResolverMessage(std::optional<Notice> notice);
  void setHostsMessage(std::optional<Notice> notice);
  void setBackups(std::vector<HostsBackupInfo> backups);
  void afterResolverChange(std::function<void()> done);
  Date now() const;

  Setup setup_;
  std::unique_ptr<DNSHelperClient> helper_;
  bool active_ = false;
  DNSQueryLog log_;
  bool paused_ = false;
  std::set<std::string> dismissedBypass_;
  std::set<std::string> blockedBypass_;
  ResolverSnapshot snapshot_;
  ResolverChoice choice_;
  WatchdogSettings watchdog_;
  std::optional<std::string> targetServiceID_;
  std::optional<WatchdogStatus> watchdogStatus_;
  std::optional<Notice> resolverMessage_;
  std::string hostsDigest_;
  std::optional<std::string> hostsReadError_;
  HostsDraft draft_ = HostsDraft::of(HostsFile::parse(""));
  std::vector<HostsBackupInfo> backups_;
  std::optional<Notice> hostsMessage_;
};

}  // namespace corvane
