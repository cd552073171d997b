#pragma once
// Keeps the application in line with what an organisation forces through managed.json: holds the
// payload read last for the views, notices changes (an inotify watch of the file's folder, which
// sees atomic replacements; the application becoming active; a 60 s ticker) and enforces them: the
// organisation rules, the interface mode (the user's own value kept in the override ledger), the
// default verdict and crash response once the filter's settings are known, and the always-on
// filter. Switching the filter on is root's: the filter itself stays on while managed.json forces
// it, and the centre's own re-enable runs only where it needs no password, so no timer ever raises
// a dialog. Main thread; in demo mode it reads and does nothing.

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "corvane/app/filtercontrol/CrashResponseState.hpp"
#include "corvane/app/filtercontrol/FilterController.hpp"
#include "corvane/app/filtercontrol/FilterSettingsState.hpp"
#include "corvane/app/filtercontrol/OrganizationRulesState.hpp"
#include "corvane/app/modules/ManagedOverrideLedger.hpp"
#include "corvane/platform/Clock.hpp"
#include "corvane/platform/Log.hpp"
#include "corvane/platform/Scheduler.hpp"
#include "corvane/platform/linux/ManagedPreferences.hpp"
#include "corvane/platform/linux/UserDefaults.hpp"
#include "corvane/shared/managed/ManagedSettings.hpp"
#include "corvane/shared/protocol/FilterSettings.hpp"
#include "corvane/shared/records/CrashWatch.hpp"
#include "corvane/shared/rules/Rule.hpp"

class QFileSystemWatcher;

namespace corvane {

// The controls a managed preference can lock, and the rule that locks each.
enum class ManagedControl {
  settingsPane,    // every control of the settings panes
  interfaceMode,   // the mode pickers
  protection,      // the protection switch
  defaultVerdict,  // the choice for apps without a rule
  crashResponse,   // what happens when the application stops
  updateChecks,
  updateInstall,
};
bool isLocked(ManagedControl control, const ManagedSettings& settings);
inline constexpr const char* managedCaption = "Managed by your organization";

// The rows that say what is forced (title, value), in a fixed order.
std::vector<std::pair<std::string, std::string>> summaryRows(const ManagedSettings& settings);

class ManagedSettingsCenter : public QObject, public FilterSettingsObserver {
  Q_OBJECT

 public:
  static constexpr const char* modeKey = ManagedOverrideLedger::modeKey;
  static constexpr const char* notedModeKey = ManagedOverrideLedger::legacyModeKey;
  static constexpr std::chrono::seconds tickerInterval{60};
  static constexpr std::chrono::seconds reenableInterval{300};

  // What start() watches with; the filter controller and the re-enable check may be none.
  struct Watch {
    SchedulerPtr scheduler;
    ClockPtr clock;
    QPointer<FilterController> controller;
    // Whether switching the filter on can be done without asking for a password.
    std::function<bool()> reenableWithoutPrompt;
    // The user-defaults file, whose folder is watched so a write of the mode is undone at once.
    std::filesystem::path defaultsFile;
    bool watchFiles = true;
  };

  // Starts at the empty payload. Without `defaults` the interface mode is left alone; without the
  // filter's faces nothing is enforced on the filter.
  ManagedSettingsCenter(FilterSettingsState* filter, OrganizationRulesState* organization, CrashResponseState* crash,
                        UserDefaultsPtr defaults = {}, ManagedPreferences preferences = {}, QObject* parent = nullptr);
  ~ManagedSettingsCenter() override;

  const ManagedSettings& settings() const { return settings_; }
  const ManagedPreferences& preferences() const { return preferences_; }
  ManagedOverrideLedger& ledger() { return ledger_; }

  // Stores the payload; notifies only when it differs.
  void apply(ManagedSettings settings);
  // Reads managed.json again; enforces when it changed, and always with `synchronize`.
  void refresh(bool synchronize);
  // The filter reported `reported`: from now on the filter's settings count as known, and the
  // managed default verdict and crash response are applied again where they differ.
  void reapply(const FilterSettings& reported);
  void filterSettingsReported(const FilterSettings& reported) override { reapply(reported); }
  // Enforces the current values once: organisation rules, interface mode, then (once the
  // filter's settings are known) the default verdict and crash response, then the always-on filter.
  void enforce();
  // Installs the watches and the ticker, once; nothing in demo mode.
  void start();
  void start(Watch watch, bool demo);
  bool isStarted() const { return started_; }

  // Makes `rules` the organisation rules and sends them to the filter.
  void enforceOrganizationRules(std::vector<Rule> rules);
  // Logs the forced value and applies it; the filter's settings change only when they hold another.
  void enforceCrashResponse(CrashResponse response);
  // How many times the centre asked for the filter to be switched back on.
  std::size_t reenableAttempts() const { return reenableAttempts_; }

 Q_SIGNALS:
  void settingsChanged();
  // The centre wrote the interface mode under modeKey (forced, or the user's own value back).
  void interfaceModeWritten();

 private:
  void enforceMode();
  void enforceVerdict(Verdict current);
  void enforceCrash(CrashResponse current);
  void enforceAlwaysOn();
  void watchFiles();
  void defaultsChanged();

  QPointer<FilterSettingsState> filter_;
  QPointer<OrganizationRulesState> organization_;
  QPointer<CrashResponseState> crash_;
  UserDefaultsPtr defaults_;
  ManagedPreferences preferences_;
  ManagedOverrideLedger ledger_;
  Logger logger_;
  ManagedSettings settings_;
  bool filterSettingsKnown_ = false;
  bool started_ = false;
  bool demo_ = false;
  Watch watch_;
  std::optional<Scheduler::TimerId> ticker_;
  std::optional<Date> lastReenable_;
  std::size_t reenableAttempts_ = 0;
  QFileSystemWatcher* watcher_ = nullptr;
};

}  // namespace corvane
