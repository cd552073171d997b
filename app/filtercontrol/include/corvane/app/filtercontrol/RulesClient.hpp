#pragma once
// The application's copy of what the filter decides by: the user's rules, the filter's settings and
// the organisation rules. A change is applied here first, so views follow at once, and then leaves
// whole through the rules link, which the filter's link implements. What the filter reports comes
// back through receiveRules and receiveSettings, and goes on to the settings observers. The areas
// reach it only through its narrow faces (RulesState, FilterSettingsState, OrganizationRulesState,
// CrashResponseState), which the shell hands them. Main thread only.

#include <QObject>
#include <functional>
#include <optional>
#include <set>
#include <vector>

#include "corvane/app/filtercontrol/CrashResponseState.hpp"
#include "corvane/app/filtercontrol/FilterSettingsState.hpp"
#include "corvane/app/filtercontrol/OrganizationRulesState.hpp"
#include "corvane/app/filtercontrol/RulesLink.hpp"
#include "corvane/app/filtercontrol/RulesState.hpp"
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
  static constexpr double minimumPromptTimeout = FilterSettingsState::minimumPromptTimeout;
  static constexpr double minimumReAskInterval = FilterSettingsState::minimumReAskInterval;

  // `clock` tells whether the update lock still holds; `defaults` keeps the organisation flag.
  RulesClient(SchedulerPtr mainThread, ClockPtr clock, UserDefaultsPtr defaults, QObject* parent = nullptr);
  ~RulesClient() override;

  // The narrow faces; each signals as this client does.
  RulesState& rulesState() { return rulesFace_; }
  FilterSettingsState& filterSettings() { return settingsFace_; }
  OrganizationRulesState& organizationRulesState() { return organizationFace_; }
  CrashResponseState& crashResponseState() { return crashFace_; }

  // Published state.
  const std::vector<Rule>& rules() const { return rules_; }
  const FilterSettings& settings() const { return settings_; }
  bool hasFilterSettings() const { return hasFilterSettings_; }
  const std::optional<CrashResponse>& pendingCrashResponse() const { return pendingCrashResponse_; }
  const std::vector<Rule>& organizationRules() const { return organizationRules_; }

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
  // As updateSettings, telling `done` whether the filter took it (RulesLink::sendSettingsAnswered);
  // without a link the change stays here and counts as taken.
  void changeSettings(const FilterSettings& settings, RulesLink::SettingsAnswer done);
  // Replaces the Inspector part and sends it as an Inspector change; answers true.
  bool applyInspector(const InspectorSettings& inspector);
  // At least 5 and 30 seconds; a value that is not a finite number is ignored.
  void setPromptTimeout(double seconds);
  void setReAskInterval(double seconds);
  void setMeasureTraffic(bool value);
  void setPreferExactHost(bool value);
  void setAllowSystemPrograms(bool value);
  void setAnswerPromptsFromCLI(bool value);
  void setInspectorFromCLI(bool value);
  // These four send only when the field changes.
  void setKillSwitchActive(bool value);
  void setVPNClients(std::set<VPNClient> clients);
  void setVPNServerEndpoints(std::set<std::string> endpoints);
  void setCrashResponseChoice(CrashResponseChoice choice);
  // A crash response forced by managed preferences; the choice is left as it is.
  void applyManagedCrashResponse(CrashResponse response);
  // The owner's choice; held in pendingCrashResponse until the filter's settings are known.
  void setCrashResponse(CrashResponse response);
  // What the filter reported: stored, a pending crash response applied and sent, settingsReported
  // signalled (the Inspector's proxy step follows it), then the settings observers told.
  void receiveSettings(const FilterSettings& received);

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
  void settingsReported(const FilterSettings& reported);
  void pendingCrashResponseChanged();
  void organizationRulesChanged();
  void settingsNotApplied(const QString& message);
  void sessionRuleNotAdded(const QString& message);

 private:
  class RulesFace final : public RulesState {
   public:
    explicit RulesFace(RulesClient& client) : client_(client) {}
    const std::vector<Rule>& rules() const override { return client_.rules(); }
    void setRules(std::vector<Rule> rules) override { client_.setRules(std::move(rules)); }
    void updateRule(const Rule& rule) override { client_.updateRule(rule); }
    void removeRule(const Uuid& id) override { client_.removeRule(id); }
    bool canAddSessionRules() const override { return client_.canAddSessionRules(); }
    void addSessionRule(const Rule& rule) override { client_.addSessionRule(rule); }

   private:
    RulesClient& client_;
  };

  class SettingsFace final : public FilterSettingsState {
   public:
    explicit SettingsFace(RulesClient& client) : client_(client) {}
    const FilterSettings& settings() const override { return client_.settings(); }
    bool hasFilterSettings() const override { return client_.hasFilterSettings(); }
    bool isNetworkRestricted() const override { return client_.isNetworkRestricted(); }
    void updateSettings(const FilterSettings& settings) override { client_.updateSettings(settings); }
    void changeSettings(const FilterSettings& settings, std::function<void(std::optional<std::string>)> done) override {
      client_.changeSettings(settings, std::move(done));
    }
    bool applyInspector(const InspectorSettings& inspector) override { return client_.applyInspector(inspector); }
    void setPromptTimeout(double seconds) override { client_.setPromptTimeout(seconds); }
    void setReAskInterval(double seconds) override { client_.setReAskInterval(seconds); }
    void setMeasureTraffic(bool value) override { client_.setMeasureTraffic(value); }
    void setPreferExactHost(bool value) override { client_.setPreferExactHost(value); }
    void setAllowSystemPrograms(bool value) override { client_.setAllowSystemPrograms(value); }
    void setAnswerPromptsFromCLI(bool value) override { client_.setAnswerPromptsFromCLI(value); }
    void setInspectorFromCLI(bool value) override { client_.setInspectorFromCLI(value); }
    void setKillSwitchActive(bool value) override { client_.setKillSwitchActive(value); }
    void setVPNClients(std::set<VPNClient> clients) override { client_.setVPNClients(std::move(clients)); }
    void setVPNServerEndpoints(std::set<std::string> endpoints) override {
      client_.setVPNServerEndpoints(std::move(endpoints));
    }
    void addSettingsObserver(FilterSettingsObserver* observer) override { client_.addSettingsObserver(observer); }
    void removeSettingsObserver(FilterSettingsObserver* observer) override { client_.removeSettingsObserver(observer); }

   private:
    RulesClient& client_;
  };

  class OrganizationFace final : public OrganizationRulesState {
   public:
    explicit OrganizationFace(RulesClient& client) : client_(client) {}
    const std::vector<Rule>& organizationRules() const override { return client_.organizationRules(); }
    void setOrganizationRules(std::vector<Rule> rules) override { client_.setOrganizationRules(std::move(rules)); }
    void pushOrganizationRules() override { client_.pushOrganizationRules(); }

   private:
    RulesClient& client_;
  };

  class CrashFace final : public CrashResponseState {
   public:
    explicit CrashFace(RulesClient& client) : client_(client) {}
    const std::optional<CrashResponse>& pendingCrashResponse() const override { return client_.pendingCrashResponse(); }
    void setCrashResponse(CrashResponse response) override { client_.setCrashResponse(response); }
    void setCrashResponseChoice(CrashResponseChoice choice) override { client_.setCrashResponseChoice(choice); }
    void applyManagedCrashResponse(CrashResponse response) override { client_.applyManagedCrashResponse(response); }

   private:
    RulesClient& client_;
  };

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
  RulesLinkPtr link_;
  std::vector<FilterSettingsObserver*> observers_;

  RulesFace rulesFace_{*this};
  SettingsFace settingsFace_{*this};
  OrganizationFace organizationFace_{*this};
  CrashFace crashFace_{*this};
};

}  // namespace corvane
