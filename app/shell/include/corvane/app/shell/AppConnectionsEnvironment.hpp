#pragma once
// The root model as the connection views see it: forwards to the parts it is handed (log, rules
// client, verdicts, navigation, crash guard), the interface settings and the user defaults, owns
// the kit's root-model link and holds the rule editor a connection opens. Main thread.

#include <QPointer>
#include <memory>

#include "corvane/app/connections/ConnectionLog.hpp"
#include "corvane/app/connections/ConnectionsEnvironment.hpp"
#include "corvane/app/filtercontrol/RulesClient.hpp"
#include "corvane/app/kit/RootModelLink.hpp"
#include "corvane/app/rules/RuleEditorModel.hpp"
#include "corvane/app/rules/RulesEnvironment.hpp"
#include "corvane/app/shell/AppNavigation.hpp"
#include "corvane/app/shell/CrashGuard.hpp"
#include "corvane/app/shell/InterfaceSettings.hpp"
#include "corvane/app/shell/ProgramVerdicts.hpp"
#include "corvane/platform/Clock.hpp"
#include "corvane/platform/linux/UserDefaults.hpp"

namespace corvane {

class AppConnectionsEnvironment : public ConnectionsEnvironment {
  Q_OBJECT
  Q_PROPERTY(corvane::RuleEditorModel* editor READ editor NOTIFY editorChanged)

 public:
  static constexpr const char* columnsKey = "connections.columns";

  // Every raw pointer is required and outlives the environment (the root model's centres and parts).
  struct Parts {
    ConnectionLog* connectionLog = nullptr;
    RulesClient* rules = nullptr;
    ProgramVerdicts* verdicts = nullptr;
    AppNavigation* navigation = nullptr;
    InterfaceSettings* interface = nullptr;
    // Held weakly: a session rule the filter did not take is told in its alerts while it is there.
    QPointer<CrashGuard> crashGuard;
    // The rules views' environment, which the rule editor is made with; held weakly: no editor
    // once it is gone.
    QPointer<RulesEnvironment> rulesEnvironment;
    // Required: the verdict pickers' link, which the environment keeps.
    std::unique_ptr<RootModelLink> rootLink;
    ClockPtr clock;
    // Required: where the table's columns are kept.
    UserDefaultsPtr defaults;
    // None: programs are named by their paths alone.
    std::shared_ptr<const DesktopEntryIndex> programEntries;
  };

  explicit AppConnectionsEnvironment(Parts parts, QObject* parent = nullptr);
  ~AppConnectionsEnvironment() override;

  ConnectionLog& connectionLog() override { return *parts_.connectionLog; }
  const DesktopEntryIndex* programEntries() const override { return parts_.programEntries.get(); }
  Date now() const override { return parts_.clock->now(); }
  std::vector<Rule> rules() const override { return parts_.rules->rules(); }
  RuleToolSettings settings() const override;
  TieredRuleEngine makeRuleEngine() const override { return parts_.verdicts->makeRuleEngine(); }
  void setRules(std::vector<Rule> rules) override { parts_.rules->setRules(std::move(rules)); }
  // Only where the filter's link can take them (not in demo mode); a rule the filter did not take
  // is told to the user in an alert.
  bool canAddSessionRules() const override { return parts_.rules->canAddSessionRules(); }
  void addSessionRule(const Rule& rule) override { parts_.rules->addSessionRule(rule); }
  std::string connectionsSearch() const override { return parts_.navigation->connectionsSearch(); }
  void setConnectionsSearch(std::string text) override { parts_.navigation->setConnectionsSearch(std::move(text)); }
  std::optional<Verdict> pendingConnectionsVerdict() const override {
    return parts_.navigation->pendingConnectionsVerdict();
  }
  void setPendingConnectionsVerdict(std::optional<Verdict> verdict) override {
    parts_.navigation->setPendingConnectionsVerdict(verdict);
  }
  std::optional<Verdict> appVerdict(const AppIdentity& app) const override { return parts_.verdicts->appVerdict(app); }
  void setAppVerdict(std::optional<Verdict> verdict, const AppIdentity& app) override {
    parts_.verdicts->setAppVerdict(verdict, app);
  }
  void revealRule(const Uuid& id) override { parts_.navigation->revealRule(id); }
  void showApps(const AppIdentity& app) override { parts_.navigation->showApps(app); }
  void editNewRule(const Rule& rule) override;
  bool isGeekMode() const override { return parts_.interface->mode() == UIMode::geek; }
  bool isGlowStyle() const override { return parts_.interface->style() == UIStyle::glow; }
  RootModelLink* rootLink() override { return parts_.rootLink.get(); }
  std::string optionalColumnsText() const override;
  void setOptionalColumnsText(const std::string& text) override;
  std::string columnArrangement() const override;
  void setColumnArrangement(const std::string& text) override;
  std::optional<std::filesystem::path> chooseExportFile() override;

  RuleEditorModel* editor() const { return editor_.get(); }

 Q_SIGNALS:
  void editorChanged();

 private:
  Parts parts_;
  std::unique_ptr<RuleEditorModel> editor_;
};

}  // namespace corvane
