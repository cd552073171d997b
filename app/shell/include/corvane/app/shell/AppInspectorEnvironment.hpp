#pragma once
// The root model as the Inspector's section, status panel and set-up sheet see it: the rules
// client, the connection log, the Inspector store and module, the Inspector window's request, the
// desktop's file panels, the identity of a picked program, and the trust installer's removal run
// off the main thread. It only forwards; it holds nothing of its own. Main thread.

#include <QObject>
#include <QPointer>
#include <memory>

#include "corvane/app/inspector/data/CATrustInstaller.hpp"
#include "corvane/app/inspector/ruleeditor/InspectorRuleEditorEnvironment.hpp"
#include "corvane/app/inspector/views/InspectorViewsEnvironment.hpp"
#include "corvane/app/shell/AppModel.hpp"
#include "corvane/platform/CodeIdentity.hpp"

namespace corvane {

class AppInspectorEnvironment : public InspectorViewsEnvironment {
  Q_OBJECT

 public:
  // `identities` reads a picked program; none: this machine's (the identity manifest and dpkg).
  AppInspectorEnvironment(AppModel* model, CodeIdentitySourcePtr identities = nullptr, QObject* parent = nullptr);

  InspectorSettings inspectorSettings() const override { return model_->centres().rules().settings().inspector; }
  bool applyInspector(const InspectorSettings& settings) override {
    return model_->centres().rules().applyInspector(settings);
  }
  ConnectionLog& connectionLog() override { return model_->centres().connectionLog(); }
  const DesktopEntryIndex* programEntries() const override {
    return model_->centres().environment().programEntries.get();
  }
  InspectorStore& inspectorStore() override { return model_->centres().inspectorStore(); }
  bool isInspectorActive() const override { return model_->verdicts().isInspectorActive(); }
  std::vector<std::string> inspectorAppChoices() const override {
    return model_->verdicts().inspectorAppChoices(model_->centres().environment().programEntries.get());
  }
  std::optional<AppIdentity> latestEvent(const AppMatcher& matcher) const override {
    return model_->verdicts().latestEvent(matcher);
  }
  void enableInspectorModule() override { model_->centres().modules().enableInspector(); }
  void openInspectorWindow() override { model_->openInspectorWindow(); }
  std::vector<std::filesystem::path> choosePrograms() override;
  std::optional<CodeIdentity> identityOfFile(const std::filesystem::path& path) const override;
  std::optional<std::filesystem::path> chooseCertificateExport() override;
  void removeTrust(std::function<void(std::optional<std::string>)> done) override;

 private:
  QPointer<AppModel> model_;
  CodeIdentitySourcePtr identities_;
  std::shared_ptr<const CATrustInstaller> trust_;
};

// The root model as the Inspector's rule editor sees it: the watched programs and the newest
// connection of each, with the desktop's file dialog the editor brings. Main thread.
class AppRuleEditorEnvironment : public InspectorRuleEditorEnvironment {
 public:
  explicit AppRuleEditorEnvironment(AppModel* model, QObject* parent = nullptr)
      : InspectorRuleEditorEnvironment(parent), model_(model) {}

  std::vector<AppMatcher> watchedApps() const override {
    return model_ ? model_->centres().rules().settings().inspector.apps : std::vector<AppMatcher>{};
  }
  std::optional<AppIdentity> latestEvent(const AppMatcher& matcher) const override {
    return model_ ? model_->verdicts().latestEvent(matcher) : std::nullopt;
  }
  const DesktopEntryIndex* programEntries() const override {
    return model_ ? model_->centres().environment().programEntries.get() : nullptr;
  }

 private:
  QPointer<AppModel> model_;
};

}  // namespace corvane
