#pragma once
// The application's copy of what the filter decides by: the user's rules, the filter's settings and
// the organisation rules. A change is applied here first, so views follow at once, and then leaves
// whole through the rules link, which the filter's link implements. What the filter reports comes
// back through receiveRules and receiveSettings, and goes on to the settings observers. Main
// thread only.

#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>
#include <set>
#include <vector>

#include "corvane/app/filtercontrol/RulesLink.hpp"
#include "corvane/app/inspector/InspectorProxyController.hpp"
#include "corvane/platform/Clock.hpp"
#include "corvane/platform/Log.hpp"
#include "corvane/platform/Scheduler.hpp"
#include "corvane/platform/Uuid.hpp"
#include "corvane/platform/linux/UserDefaults.hpp"
#include "corvane/shared/protocol/FilterSettings.hpp"
#include "corvane/shared/rules/Rule.hpp"

namespace corvane {

class RulesClient : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool hasFilterSettings READ hasFilterSettings NOTIFY hasFilterSettingsChanged)

 public:
  // Set once the filter accepted organisation rules, so an emptied list still reaches it.
  static constexpr const char* organizationRulesPushedKey = "corvane.managed.organizationRulesPushed";
  // Lower bounds of the two timing settings, in seconds.
  static constexpr double minimumPromptTimeout = 5;
  static constexpr double minimumReAskInterval = 30;

  // `mainThread` runs the proxy step's task (the application's MainThreadScheduler);
  // `clock` tells whether the update lock still holds; `defaults` keeps the organisation flag.
  RulesClient(SchedulerPtr mainThread, ClockPtr clock, UserDefaultsPtr defaults, QObject* parent = nullptr);
  ~RulesClient() override;

  // Published state.
  const std::vector<Rule>& rules() const { return rules_; }
  const FilterSettings& settings() const { return settings_; }
  bool hasFilterSettings() const { return hasFilterSettings_; }
  const std::optional<CrashResponse>& pendingCrashResponse() const { return pendingCrashResponse_; }
  const std::vector<Rule>& organizationRules() const { return organizationRules_; }

  // The proxy controller this client owns, and the Inspector settings last handed to it (always
  // with no rules).
  InspectorProxyController& inspectorProxy() { return *inspectorProxy_; }
  const std::optional<InspectorSettings>& appliedInspector() const { return appliedInspector_; }

  // Where changes go; set by the filter's link. None: nothing leaves.
  const RulesLinkPtr& link() const { return link_; }
  void setLink(RulesLinkPtr link);
  // Told of every settings record the filter reports, in the order they were added (the module
  // manager first, then the managed-settings centre). Not owned: an observer takes itself off
  // before it goes; adding one twice changes nothing.
  void addSettingsObserver(FilterSettingsObserver* observer);
  void removeSettingsObserver(FilterSettingsObserver* observer);
  const std::vector<FilterSettingsObserver*>& settingsObservers() const { return observers_; }

  // Rules: each stores the new list and sends it, even when it equals the held one.
  void setRules(std::vector<Rule> rules);
  // Replaces the rules with `rule`'s id; a rule whose id is not held is not added.
  void updateRule(const Rule& rule);
  // Removes every rule with `id`.
  void removeRule(const Uuid& id);
  // What the filter reported; nothing is sent.
  void receiveRules(std::vector<Rule> rules);
  // A rule for the filter's run only: never in `rules`, never stored. Without a link nothing is
  // sent; a rule the filter did not take is said through sessionRuleNotAdded.
  bool canAddSessionRules() const { return link_ != nullptr; }
  void addSessionRule(const Rule& rule);

  // Settings: each applies locally, then sends the whole record.
  void updateSettings(const FilterSettings& settings);
  // Replaces the Inspector part and sends it as an Inspector change; answers true.
  bool applyInspector(const InspectorSettings& inspector);
  // At least 5 and 30 seconds; a value that is not a finite number is ignored.
  void setPromptTimeout(double seconds);
  void setReAskInterval(double seconds);
  void setMeasureTraffic(bool value);
  void setPreferExactHost(bool value);
  void setAllowAppleSystem(bool value);
  void setAnswerPromptsFromCLI(bool value);
  void setInspectorFromCLI(bool value);
  // These four send only when the field changes.
  void setKillSwitchActive(bool value);
  void setVPNClients(std::set<VPNClient> clients);
  void setCrashResponseChoice(CrashResponseChoice choice);
  // A crash response forced by managed preferences; the choice is left as it is.
  void applyManagedCrashResponse(CrashResponse response);
  // The owner's choice; held in pendingCrashResponse until the filter's settings are known.
  void setCrashResponse(CrashResponse response);
  // What the filter reported: stored, a pending crash response applied and sent, the proxy brought
  // in step, then the settings observers told.
  void receiveSettings(const FilterSettings& received);

  // Hands the Inspector settings (without rules) to the proxy in a main-thread task, unless they
  // equal those handed last.
  void applyProxySettings(const InspectorSettings& inspector);

  // Organisation rules: the setter sends nothing; pushOrganizationRules sends them, except an
  // empty list to a filter that never received any.
  void setOrganizationRules(std::vector<Rule> rules);
  void pushOrganizationRules();

  // Network lock or travel mode on, or the update lock later than now.
  bool isNetworkRestricted() const;

  // The filter did not take a settings change (it refused it, did not answer, or no filter was
  // connected to take it): the rules link says so here, and views show the sentence.
  void reportSettingsNotApplied(const std::string& message);

 Q_SIGNALS:
  void rulesChanged();
  void settingsChanged();
  void hasFilterSettingsChanged();
  void pendingCrashResponseChanged();
  void organizationRulesChanged();
  void settingsNotApplied(const QString& message);
  void sessionRuleNotAdded(const QString& message);

 private:
  // Comparing setters: equal values are stored without a signal.
  void storeRules(std::vector<Rule> rules);
  void storeSettings(const FilterSettings& settings);
  void storeHasFilterSettings(bool value);
  void storePendingCrashResponse(std::optional<CrashResponse> response);

  void sendSettings();
  // Stores `changed` when it differs from `settings` and sends; gives whether it differed.
  bool storeAndSendIfChanged(const FilterSettings& changed);

  SchedulerPtr mainThread_;
  ClockPtr clock_;
  UserDefaultsPtr defaults_;
  Logger logger_;

  std::vector<Rule> rules_;
  FilterSettings settings_;
  bool hasFilterSettings_ = false;
  std::optional<CrashResponse> pendingCrashResponse_;
  std::vector<Rule> organizationRules_;
  QPointer<InspectorProxyController> inspectorProxy_;
  std::optional<InspectorSettings> appliedInspector_;
  RulesLinkPtr link_;
  std::vector<FilterSettingsObserver*> observers_;
};

}  // namespace corvane
