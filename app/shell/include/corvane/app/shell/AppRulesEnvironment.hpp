#pragma once
// The root model as the rules views see it: the rules views' environment filled from AppModel, its
// centres and the interface settings, with the kit's root-model link for their lock banners. It
// only forwards; it holds nothing of its own. Main thread.

#include <QObject>
#include <QPointer>

#include "corvane/app/rules/RulesEnvironment.hpp"
#include "corvane/app/shell/AppModel.hpp"
#include "corvane/app/shell/AppModelLink.hpp"
#include "corvane/app/shell/InterfaceSettings.hpp"

namespace corvane {

class AppRulesEnvironment : public RulesEnvironment {
  Q_OBJECT

 public:
  // The demo flag that opens the editor on a rule with host and port.
  static constexpr const char* demoEditorKey = "CorvaneEditor";

  AppRulesEnvironment(AppModel* model, InterfaceSettings* interface, QObject* parent = nullptr);

  RulesState& rulesState() override { return model_->centres().rules().rulesState(); }
  FilterSettingsState& filterSettings() override { return model_->centres().rules().filterSettings(); }
  OrganizationRulesState& organization() override { return model_->centres().rules().organizationRulesState(); }
  ConnectionLog& connectionLog() override { return model_->centres().connectionLog(); }
  const DesktopEntryIndex* programEntries() const override {
    return model_->centres().environment().programEntries.get();
  }
  Date now() const override;
  bool isDemo() const override { return model_->isDemo(); }
  bool demoOpensEditor() const override;
  bool rulesManaged() const override { return model_->centres().managed().settings().rulesManaged; }
  std::string rulesSearch() const override { return model_->navigation().rulesSearch(); }
  void setRulesSearch(std::string text) override { model_->navigation().setRulesSearch(std::move(text)); }
  std::optional<Uuid> pendingRuleReveal() const override { return model_->navigation().pendingRuleReveal(); }
  void setPendingRuleReveal(std::optional<Uuid> id) override { model_->navigation().setPendingRuleReveal(id); }
  bool isGeekMode() const override { return interface_->mode() == UIMode::geek; }
  void switchToGeekMode() override { interface_->setMode(UIMode::geek); }
  bool isGlowStyle() const override { return interface_->style() == UIStyle::glow; }
  std::optional<std::filesystem::path> chooseExportFile() override;
  std::optional<std::filesystem::path> chooseImportFile() override;
  RootModelLink* bannerLink() override { return &link_; }

 private:
  QPointer<AppModel> model_;
  QPointer<InterfaceSettings> interface_;
  AppModelLink link_;
};

}  // namespace corvane
