#pragma once
// The root model as the connection views see it: forwards to AppModel and its centres, the rules
// client, the interface settings and the user defaults, and holds the rule editor a connection
// opens. Main thread.

#include <QPointer>
#include <memory>

#include "corvane/app/connections/ConnectionsEnvironment.hpp"
#include "corvane/app/rules/RuleEditorModel.hpp"
#include "corvane/app/shell/AppModel.hpp"
#include "corvane/app/shell/AppModelLink.hpp"
#include "corvane/app/shell/AppRulesEnvironment.hpp"
#include "corvane/app/shell/InterfaceSettings.hpp"

namespace corvane {

class AppConnectionsEnvironment : public ConnectionsEnvironment {
  Q_OBJECT
  Q_PROPERTY(corvane::RuleEditorModel* editor READ editor NOTIFY editorChanged)

 public:
  static constexpr const char* columnsKey = "connections.columns";

  AppConnectionsEnvironment(AppModel* model, InterfaceSettings* interface, RulesEnvironment* rules,
                            QObject* parent = nullptr);
  ~AppConnectionsEnvironment() override;

  ConnectionLog& connectionLog() override { return model_->centres().connectionLog(); }
  const DesktopEntryIndex* programEntries() const override {
    return model_->centres().environment().programEntries.get();
  }
  Date now() const override;
  std::vector<Rule> rules() const override { return model_->centres().rules().rules(); }
  RuleToolSettings settings() const override;
  TieredRuleEngine makeRuleEngine() const override { return model_->verdicts().makeRuleEngine(); }
  void setRules(std::vector<Rule> rules) override { model_->centres().rules().setRules(std::move(rules)); }
  // Only where the filter's link can take them (not in demo mode); a rule the filter did not take
  // is told to the user in an alert.
  bool canAddSessionRules() const override { return model_->centres().rules().canAddSessionRules(); }
  void addSessionRule(const Rule& rule) override { model_->centres().rules().addSessionRule(rule); }
  std::string connectionsSearch() const override { return model_->navigation().connectionsSearch(); }
  void setConnectionsSearch(std::string text) override { model_->navigation().setConnectionsSearch(std::move(text)); }
  std::optional<Verdict> pendingConnectionsVerdict() const override {
    return model_->navigation().pendingConnectionsVerdict();
  }
  void setPendingConnectionsVerdict(std::optional<Verdict> verdict) override {
    model_->navigation().setPendingConnectionsVerdict(verdict);
  }
  std::optional<Verdict> appVerdict(const AppIdentity& app) const override {
    return model_->verdicts().appVerdict(app);
  }
  void setAppVerdict(std::optional<Verdict> verdict, const AppIdentity& app) override {
    model_->verdicts().setAppVerdict(verdict, app);
  }
  void revealRule(const Uuid& id) override { model_->navigation().revealRule(id); }
  void showApps(const AppIdentity& app) override { model_->navigation().showApps(app); }
  void editNewRule(const Rule& rule) override;
  bool isGeekMode() const override { return interface_->mode() == UIMode::geek; }
  bool isGlowStyle() const override { return interface_->style() == UIStyle::glow; }
  RootModelLink* rootLink() override { return &link_; }
  std::string optionalColumnsText() const override;
  void setOptionalColumnsText(const std::string& text) override;
  std::string columnArrangement() const override;
  void setColumnArrangement(const std::string& text) override;
  std::optional<std::filesystem::path> chooseExportFile() override;

  RuleEditorModel* editor() const { return editor_.get(); }

 Q_SIGNALS:
  void editorChanged();

 private:
  QPointer<AppModel> model_;
  QPointer<InterfaceSettings> interface_;
  QPointer<RulesEnvironment> rulesEnvironment_;
  AppModelLink link_;
  std::unique_ptr<RuleEditorModel> editor_;
};

}  // namespace corvane
