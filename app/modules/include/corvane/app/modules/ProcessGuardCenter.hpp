#pragma once
// The process guard's centre in the application: its copy of the guard's configuration, the
// launches the guard reported, the state of its unit and link, and what to tell the user of it. Main thread.

#include <QObject>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/app/filtercontrol/SystemUnitState.hpp"
#include "corvane/app/modules/GuardLabels.hpp"
#include "corvane/app/modules/ModuleActivity.hpp"
#include "corvane/app/modules/ModulePanelModels.hpp"
#include "corvane/app/traffic/DesktopNotifier.hpp"
#include "corvane/platform/linux/UserDefaults.hpp"
#include "corvane/shared/guard/GuardConfigFile.hpp"
#include "corvane/shared/guard/GuardRecords.hpp"

namespace corvane {

class DesktopEntryIndex;

// The set-up stage of the guard's unit as the services layer reports it (no unit: not installed;
// disabled: waiting for approval; enabled by pkexec: active).
GuardSetupStage guardSetupStage(const SystemUnitState& state);

// What stands between the user and a working guard, with the one button that acts on it.
enum class GuardHealthAction { install, switchOn, tryAgain };
struct GuardHealthIssue {
  std::string text;
  std::optional<std::string> actionTitle;
  std::optional<GuardHealthAction> action;
  // The red tone; amber otherwise.
  bool isError = false;
  bool operator==(const GuardHealthIssue&) const = default;
};

// The one notice of a pushed batch's refused launches (in batch order): for one, its name, the
// reason and its path; for more, their count and the first three names. None for no refusal.
std::optional<DesktopNotification> blockedLaunchNotice(const std::vector<GuardEvent>& refused,
                                                       const DesktopEntryIndex* entries);

// The guard's mode as the views name it ("Monitor", "Protect").
std::string_view guardModeLabel(GuardMode mode);

// The application's side of the exec guard: the user's own copy of its mode and rules (stored in
// guard-config.json of the group folder), the launches it reported, newest first, and its state.
class ProcessGuardCenter : public ModuleActivity {
  Q_OBJECT

 public:
  static constexpr std::size_t logCapacity = 1000;

  // `configFile`: the application's copy; empty keeps the configuration in memory only (tests).
  // A missing or unreadable file (moved aside) gives Monitor with no rules; a stored Off reads
  // as Monitor, since the module being on means watching.
  explicit ProcessGuardCenter(bool demo, std::filesystem::path configFile = {}, QObject* parent = nullptr);

  // Switches the centre off and has the guard stopped, as switching it off does, also when it is
  // off already (the module's removal, the uninstaller): the link tells the guard mode Off first
  // (releaseRequested), then its unit is stopped and disabled (unitStopRequested). `stopped` runs
  // once that request is answered (at once in demo mode, which stops nothing).
  void deactivateUnit(std::function<void()> stopped = {});
  bool isDemo() const { return demo_; }
  // The link's word, after releaseRequested, that the guard took mode Off, refused it, or could
  // not be told: its unit may be stopped now (unless the centre was switched on again since).
  void guardReleased();
  // The unit's word that its stop was answered, whatever the answer.
  void unitStopFinished();

  // Whether a guard has reported at all: this copy ships none yet, demo mode plays one.
  bool hasGuard() const { return reported_; }
  // What the guard's service and the guard itself last said, with the mode of the configuration.
  void report(GuardSetupStage stage, std::optional<GuardClientState> client, GuardMode mode);
  GuardSetupStage stage() const { return stage_; }
  std::optional<GuardClientState> clientState() const { return client_; }
  GuardMode effectiveMode() const { return config_.mode == GuardMode::off ? GuardMode::monitor : config_.mode; }
  GuardHealthChain healthChain(bool installed) const { return GuardHealthChain::make(installed, stage_, client_); }

  const GuardConfig& config() const { return config_; }
  // What the guard is to hold: the configuration, with mode Off while the centre is off.
  GuardConfig configForGuard() const { return {isActive() ? config_.mode : GuardMode::off, config_.rules}; }
  const GuardEventLog& log() const { return log_; }
  // Empties the list (the views' "Clear"), keeping its capacity.
  void clearLog();

  // Edits of the configuration; each saves the file. Off is no mode to choose and is ignored.
  void setMode(GuardMode mode);
  // Replaces every rule of the same kind, value and team, whatever its action.
  void addRule(GuardRule rule);
  void removeRule(const Uuid& id);
  // Nothing happens for an id no rule has.
  void setRuleEnabled(const Uuid& id, bool enabled);
  // One allow rule for each program in the log that is neither system software nor the
  // product's own, unless a rule for its identity exists already; saves even when none is added.
  void allowEverythingSeen(Date now);

  // The guard unit's state from the services layer: the set-up stage, and an error's message.
  void setUnitState(const SystemUnitState& state);
  const SystemUnitState& unitState() const { return unitState_; }
  // None when there is nothing to report.
  std::optional<GuardHealthIssue> healthIssue() const;

  // Whether the link to the guard is up (GuardClient says so). While it is down after a status
  // came, launches go unchecked, and the health issue says so.
  bool isConnected() const { return connected_; }
  void setConnected(bool connected);
  // The guard's last status; none before the first since the link came up.
  const std::optional<GuardStatus>& status() const { return status_; }
  void receiveStatus(const GuardStatus& status);
  // The configuration in force in the guard, after it refused an edit: taken and saved, so this
  // copy says what the guard does.
  void takeGuardConfig(GuardConfig config);

  // The desktop's program entries the composition root built, which name the launched programs;
  // none: their paths alone.
  void setProgramEntries(std::shared_ptr<const DesktopEntryIndex> entries) { entries_ = std::move(entries); }
  const DesktopEntryIndex* programEntries() const { return entries_.get(); }

  // Where blocked launches are announced; none: nowhere. Demo mode announces nothing.
  void setNotifier(DesktopNotifierPtr notifier) { notifier_ = std::move(notifier); }
  // Whether they are (the user's switch; on unless switched off), kept under
  // "corvane.guardNotifyBlocked" in the user's defaults once they are given.
  bool notifyBlocked() const { return notifyBlocked_; }
  void setNotifyBlocked(bool notify);
  // Reads the switch from `defaults` (on when absent or not a Bool) and writes every change there.
  void setDefaults(UserDefaultsPtr defaults);

  // A batch the guard pushed, oldest first: to the front of the log, newest first; its refused
  // launches are announced in one notice.
  void receiveEvents(const std::vector<GuardEvent>& oldestFirst);
  // The guard's recent list after a registration (newest first): taken only into an empty log, so
  // a reconnection adds nothing twice.
  void applyFetchedEvents(const std::vector<GuardEvent>& newestFirst);

 Q_SIGNALS:
  void guardChanged();
  void configChanged();
  void logChanged();
  void notifyBlockedChanged();
  // Switched off (outside demo mode): the link sends the guard mode Off, then calls guardReleased().
  void releaseRequested();
  // The guard was told Off, or the centre was off already: its unit is stopped and disabled.
  void unitStopRequested();

 protected:
  void activeDidChange() override;

 private:
  void saveConfig();

  bool demo_;
  // Between releaseRequested and guardReleased.
  bool releasing_ = false;
  std::vector<std::function<void()>> stopWaiters_;
  bool reported_ = false;
  bool connected_ = false;
  // Set once a status came, cleared when the centre is switched off: a link lost after it means
  // launches go unchecked, not merely that the guard is still being reached.
  bool everLinked_ = false;
  std::optional<GuardStatus> status_;
  SystemUnitState unitState_;
  std::shared_ptr<const DesktopEntryIndex> entries_;
  DesktopNotifierPtr notifier_;
  UserDefaultsPtr defaults_;
  bool notifyBlocked_ = true;
  GuardSetupStage stage_ = GuardSetupStage::notInstalled;
  std::optional<GuardClientState> client_;
  std::filesystem::path configFile_;
  std::unique_ptr<GuardConfigFile> store_;
  GuardConfig config_;
  GuardEventLog log_{{}, logCapacity};
};

}  // namespace corvane
