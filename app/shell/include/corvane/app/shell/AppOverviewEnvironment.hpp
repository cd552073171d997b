#pragma once
// The root model as the Overview section sees it: forwards to the parts it is handed (log,
// prompts, throughput, rules client, filter controller, protection, navigation, verdicts), the
// interface settings and the set-up guide's coordinator; the application's protection status is
// handed on as the overview's state. It owns the kit's root-model link and the device strip's
// environment, and holds nothing else of its own. Main thread.

#include <QPointer>
#include <memory>

#include "corvane/app/connections/ConnectionLog.hpp"
#include "corvane/app/devices/DeviceCenter.hpp"
#include "corvane/app/filtercontrol/FilterController.hpp"
#include "corvane/app/filtercontrol/RulesClient.hpp"
#include "corvane/app/kit/RootModelLink.hpp"
#include "corvane/app/onboarding/OnboardingCoordinator.hpp"
#include "corvane/app/overview/OverviewEnvironment.hpp"
#include "corvane/app/prompts/PromptCenter.hpp"
#include "corvane/app/shell/AppDeviceViewsEnvironment.hpp"
#include "corvane/app/shell/AppNavigation.hpp"
#include "corvane/app/shell/AppProtection.hpp"
#include "corvane/app/shell/InterfaceSettings.hpp"
#include "corvane/app/shell/ProgramVerdicts.hpp"
#include "corvane/app/traffic/ThroughputMonitor.hpp"
#include "corvane/platform/Clock.hpp"
#include "corvane/platform/Scheduler.hpp"
#include "corvane/platform/linux/UserDefaults.hpp"

namespace corvane {

class AppOverviewEnvironment : public OverviewEnvironment {
  Q_OBJECT

 public:
  // Every raw pointer is required and outlives the environment (the root model's centres and parts).
  struct Parts {
    ConnectionLog* connectionLog = nullptr;
    PromptCenter* prompts = nullptr;
    ThroughputMonitor* throughput = nullptr;
    RulesClient* rules = nullptr;
    FilterController* controller = nullptr;
    DeviceCenter* devices = nullptr;
    AppProtection* protection = nullptr;
    AppNavigation* navigation = nullptr;
    ProgramVerdicts* verdicts = nullptr;
    InterfaceSettings* interface = nullptr;
    // Held weakly: with none, the set-up guide is not shown again.
    QPointer<OnboardingCoordinator> onboarding;
    // Required: the lock banners' link, which the environment keeps.
    std::unique_ptr<RootModelLink> bannerLink;
    // Required, as the scheduler.
    ClockPtr clock;
    SchedulerPtr mainThread;
    UserDefaultsPtr defaults;
    // None: programs are named by their paths alone.
    std::shared_ptr<const DesktopEntryIndex> programEntries;
    bool isDemo = false;
  };

  explicit AppOverviewEnvironment(Parts parts, QObject* parent = nullptr);

  ConnectionLog& connectionLog() override { return *parts_.connectionLog; }
  PromptCenter& prompts() override { return *parts_.prompts; }
  ThroughputMonitor& throughput() override { return *parts_.throughput; }
  const Clock& clock() const override { return *parts_.clock; }
  Scheduler& scheduler() override { return *parts_.mainThread; }
  const DesktopEntryIndex* programEntries() const override { return parts_.programEntries.get(); }
  ProtectionStatus protection() const override;
  bool protectionSwitchOn() const override;
  bool protectionSwitchEnabled() const override;
  void setProtection(bool on) override { parts_.protection->setProtection(on); }
  void activateFilter() override { parts_.protection->activateFilterUnit(); }
  void showSetupGuide() override;
  bool isGeekMode() const override { return parts_.interface->mode() == UIMode::geek; }
  void showApp(const AppIdentity& app) override { parts_.navigation->showApps(app); }
  void openMap() override;
  void showAllApps() override;
  std::optional<Verdict> appVerdict(const AppIdentity& app) const override { return parts_.verdicts->appVerdict(app); }
  void setAppVerdict(std::optional<Verdict> verdict, const AppIdentity& app) override {
    parts_.verdicts->setAppVerdict(verdict, app);
  }
  RulesState& rulesState() override { return parts_.rules->rulesState(); }
  FilterSettingsState& filterSettings() override { return parts_.rules->filterSettings(); }
  OrganizationRulesState& organization() override { return parts_.rules->organizationRulesState(); }
  TieredRuleEngine makeRuleEngine() const override { return parts_.verdicts->makeRuleEngine(); }
  void showDeniedConnections() override { parts_.navigation->showBlockedConnections(); }
  UserDefaultsPtr defaults() const override { return parts_.defaults; }
  RootModelLink* bannerLink() override { return parts_.bannerLink.get(); }
  DeviceCenter* devices() override { return parts_.devices; }
  DeviceViewsEnvironment* deviceViews() override { return &deviceViews_; }

 private:
  Parts parts_;
  // The device strip's, over the same device centre, clock, navigation and interface settings.
  AppDeviceViewsEnvironment deviceViews_;
};

}  // namespace corvane
