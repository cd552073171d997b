#pragma once
// The root model as the Apps section sees it: forwards to AppModel and its centres (log, rules and
// settings, program verdicts, navigation), the interface settings and the demo staging text; the
// rule editor is made with the rules views' environment. It holds nothing of its own. Main thread.

#include <QPointer>

#include "corvane/app/appsview/AppsEnvironment.hpp"
#include "corvane/app/shell/AppModel.hpp"
#include "corvane/app/shell/InterfaceSettings.hpp"

namespace corvane {

class AppAppsEnvironment : public AppsEnvironment {
  Q_OBJECT

 public:
  AppAppsEnvironment(AppModel* model, InterfaceSettings* interface, RulesEnvironment* rules, QObject* parent = nullptr);

  ConnectionLog& connectionLog() override { return model_->centres().connectionLog(); }
  const DesktopEntryIndex* programEntries() const override {
    return model_->centres().environment().programEntries.get();
  }
  RulesState& rulesState() override { return model_->centres().rules().rulesState(); }
  FilterSettingsState& filterSettings() override { return model_->centres().rules().filterSettings(); }
  RulesEnvironment* rulesEnvironment() override { return rules_; }
  Date now() const override { return model_->centres().environment().clock->now(); }
  bool isDemo() const override { return model_->isDemo(); }
  std::optional<std::string> demoAppName() const override;
  std::vector<Rule> rulesFor(const AppIdentity& app) const override { return model_->verdicts().rules(app); }
  std::optional<Verdict> appVerdict(const AppIdentity& app) const override {
    return model_->verdicts().appVerdict(app);
  }
  void setAppVerdict(std::optional<Verdict> verdict, const AppIdentity& app) override {
    model_->verdicts().setAppVerdict(verdict, app);
  }
  std::optional<std::string> pendingAppReveal() const override { return model_->navigation().pendingAppReveal(); }
  void setPendingAppReveal(std::optional<std::string> key) override {
    model_->navigation().setPendingAppReveal(std::move(key));
  }
  void revealRule(const Uuid& id) override { model_->navigation().revealRule(id); }
  bool isGeekMode() const override { return interface_->mode() == UIMode::geek; }
  bool isGlowStyle() const override { return interface_->style() == UIStyle::glow; }
  // Demo mode shows the demo desktop's made-up dossiers, never this machine's files.
  AppDossierViewModel::Ports dossierPorts() const override;

 private:
  QPointer<AppModel> model_;
  QPointer<InterfaceSettings> interface_;
  QPointer<RulesEnvironment> rules_;
};

}  // namespace corvane
