#pragma once
// The root model as the Apps section sees it: forwards to the parts it is handed (log, rules and
// settings, program verdicts, navigation), the interface settings and the demo staging text; the
// rule editor is made with the rules views' environment. It holds nothing of its own. Main thread.

#include <QPointer>
#include <memory>

#include "corvane/app/appsview/AppsEnvironment.hpp"
#include "corvane/app/connections/ConnectionLog.hpp"
#include "corvane/app/filtercontrol/RulesClient.hpp"
#include "corvane/app/shell/AppNavigation.hpp"
#include "corvane/app/shell/InterfaceSettings.hpp"
#include "corvane/app/shell/ProgramVerdicts.hpp"
#include "corvane/platform/Clock.hpp"
#include "corvane/platform/linux/UserDefaults.hpp"

namespace corvane {

class AppAppsEnvironment : public AppsEnvironment {
  Q_OBJECT

 public:
  // Every raw pointer is required and outlives the environment (the root model's centres and parts).
  struct Parts {
    ConnectionLog* connectionLog = nullptr;
    RulesClient* rules = nullptr;
    ProgramVerdicts* verdicts = nullptr;
    AppNavigation* navigation = nullptr;
    InterfaceSettings* interface = nullptr;
    // The rules views' environment, which the rule editor is made with; held weakly: none once
    // it is gone.
    QPointer<RulesEnvironment> rulesEnvironment;
    ClockPtr clock;
    // None: no demo staging text.
    UserDefaultsPtr defaults;
    // None: programs are named by their paths alone.
    std::shared_ptr<const DesktopEntryIndex> programEntries;
    bool isDemo = false;
  };

  explicit AppAppsEnvironment(Parts parts, QObject* parent = nullptr);

  ConnectionLog& connectionLog() override { return *parts_.connectionLog; }
  const DesktopEntryIndex* programEntries() const override { return parts_.programEntries.get(); }
  RulesState& rulesState() override { return parts_.rules->rulesState(); }
  FilterSettingsState& filterSettings() override { return parts_.rules->filterSettings(); }
  RulesEnvironment* rulesEnvironment() override { return parts_.rulesEnvironment.data(); }
  Date now() const override { return parts_.clock->now(); }
  bool isDemo() const override { return parts_.isDemo; }
  std::optional<std::string> demoAppName() const override;
  std::vector<Rule> rulesFor(const AppIdentity& app) const override { return parts_.verdicts->rules(app); }
  std::optional<Verdict> appVerdict(const AppIdentity& app) const override { return parts_.verdicts->appVerdict(app); }
  void setAppVerdict(std::optional<Verdict> verdict, const AppIdentity& app) override {
    parts_.verdicts->setAppVerdict(verdict, app);
  }
  std::optional<std::string> pendingAppReveal() const override { return parts_.navigation->pendingAppReveal(); }
  void setPendingAppReveal(std::optional<std::string> key) override {
    parts_.navigation->setPendingAppReveal(std::move(key));
  }
  void revealRule(const Uuid& id) override { parts_.navigation->revealRule(id); }
  bool isGeekMode() const override { return parts_.interface->mode() == UIMode::geek; }
  bool isGlowStyle() const override { return parts_.interface->style() == UIStyle::glow; }
  // Demo mode shows the demo desktop's made-up dossiers, never this machine's files.
  AppDossierViewModel::Ports dossierPorts() const override;

 private:
  Parts parts_;
};

}  // namespace corvane
