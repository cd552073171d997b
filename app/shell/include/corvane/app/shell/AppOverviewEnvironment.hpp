#pragma once
// The root model as the Overview section sees it: forwards to AppModel and its centres (log,
// prompts, throughput, protection, navigation), the interface settings and the set-up guide's
// coordinator; the application's protection status is handed on as the overview's state. It holds
// nothing of its own. Main thread.

#include <QPointer>

#include "corvane/app/onboarding/OnboardingCoordinator.hpp"
#include "corvane/app/overview/OverviewEnvironment.hpp"
#include "corvane/app/shell/AppDeviceViewsEnvironment.hpp"
#include "corvane/app/shell/AppModel.hpp"
#include "corvane/app/shell/AppModelLink.hpp"
#include "corvane/app/shell/InterfaceSettings.hpp"

namespace corvane {

class AppOverviewEnvironment : public OverviewEnvironment {
  Q_OBJECT

 public:
  AppOverviewEnvironment(AppModel* model, InterfaceSettings* interface, OnboardingCoordinator* onboarding,
                         QObject* parent = nullptr);

  ConnectionLog& connectionLog() override { return model_->centres().connectionLog(); }
  PromptCenter& prompts() override { return model_->centres().prompts(); }
  ThroughputMonitor& throughput() override { return model_->centres().throughput(); }
  const Clock& clock() const override { return *model_->centres().environment().clock; }
  Scheduler& scheduler() override { return *model_->centres().environment().mainThread; }
  const DesktopEntryIndex* programEntries() const override {
    return model_->centres().environment().programEntries.get();
  }
  ProtectionStatus protection() const override;
  bool protectionSwitchOn() const override;
  bool protectionSwitchEnabled() const override;
  void setProtection(bool on) override { model_->protection().setProtection(on); }
  void activateFilter() override { model_->protection().activateFilterUnit(); }
  void showSetupGuide() override;
  bool isGeekMode() const override { return interface_->mode() == UIMode::geek; }
  void showApp(const AppIdentity& app) override { model_->navigation().showApps(app); }
  void openMap() override;
  void showAllApps() override;
  std::optional<Verdict> appVerdict(const AppIdentity& app) const override {
    return model_->verdicts().appVerdict(app);
  }
  void setAppVerdict(std::optional<Verdict> verdict, const AppIdentity& app) override {
    model_->verdicts().setAppVerdict(verdict, app);
  }
  RulesState& rulesState() override { return model_->centres().rules().rulesState(); }
  FilterSettingsState& filterSettings() override { return model_->centres().rules().filterSettings(); }
  OrganizationRulesState& organization() override { return model_->centres().rules().organizationRulesState(); }
  TieredRuleEngine makeRuleEngine() const override { return model_->verdicts().makeRuleEngine(); }
  void showDeniedConnections() override { model_->navigation().showBlockedConnections(); }
  UserDefaultsPtr defaults() const override { return model_->centres().environment().defaults; }
  RootModelLink* bannerLink() override { return &link_; }
  DeviceCenter* devices() override { return &model_->centres().devices(); }
  DeviceViewsEnvironment* deviceViews() override { return &deviceViews_; }

 private:
  QPointer<AppModel> model_;
  QPointer<InterfaceSettings> interface_;
  QPointer<OnboardingCoordinator> onboarding_;
  AppDeviceViewsEnvironment deviceViews_;
  AppModelLink link_;
};

}  // namespace corvane
