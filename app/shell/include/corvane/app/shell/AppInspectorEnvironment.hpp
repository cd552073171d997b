#pragma once
// The root model as the Inspector's section, status panel and set-up sheet see it: the rules
// client, the connection log, the Inspector store and module, the Inspector window's request, the
// desktop's file panels, the identity of a picked program, and the trust installer's removal run
// off the main thread. It only forwards; it holds nothing of its own. Main thread.

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

#include "corvane/app/connections/ConnectionLog.hpp"
#include "corvane/app/filtercontrol/RulesClient.hpp"
#include "corvane/app/inspector/data/CATrustInstaller.hpp"
#include "corvane/app/inspector/data/InspectorStore.hpp"
#include "corvane/app/inspector/ruleeditor/InspectorRuleEditorEnvironment.hpp"
#include "corvane/app/inspector/views/InspectorViewsEnvironment.hpp"
#include "corvane/app/modules/ModuleManager.hpp"
#include "corvane/app/shell/ProgramVerdicts.hpp"
#include "corvane/platform/CodeIdentity.hpp"
#include "corvane/platform/Scheduler.hpp"

namespace corvane {

class AppInspectorEnvironment : public InspectorViewsEnvironment {
  Q_OBJECT

 public:
  // Every raw pointer is required and outlives the environment (the root model's centres and parts).
  struct Parts {
    RulesClient* rules = nullptr;
    ConnectionLog* connectionLog = nullptr;
    // Its trust installer is the one the removal runs.
    InspectorStore* inspectorStore = nullptr;
    ProgramVerdicts* verdicts = nullptr;
    ModuleManager* modules = nullptr;
    // Required: the root model's request for the Inspector window.
    std::function<void()> openInspectorWindow;
    // Required: where the trust's removal reports back.
    SchedulerPtr mainThread;
    // None: programs are named by their paths alone.
    std::shared_ptr<const DesktopEntryIndex> programEntries;
    // Reads a picked program; none: this machine's (the identity manifest and dpkg).
    CodeIdentitySourcePtr identities;
  };

  explicit AppInspectorEnvironment(Parts parts, QObject* parent = nullptr);

  InspectorSettings inspectorSettings() const override { return parts_.rules->settings().inspector; }
  bool applyInspector(const InspectorSettings& settings) override { return parts_.rules->applyInspector(settings); }
  ConnectionLog& connectionLog() override { return *parts_.connectionLog; }
  const DesktopEntryIndex* programEntries() const override { return parts_.programEntries.get(); }
  InspectorStore& inspectorStore() override { return *parts_.inspectorStore; }
  bool isInspectorActive() const override { return parts_.verdicts->isInspectorActive(); }
  std::vector<std::string> inspectorAppChoices() const override {
    return parts_.verdicts->inspectorAppChoices(parts_.programEntries.get());
  }
  std::optional<AppIdentity> latestEvent(const AppMatcher& matcher) const override {
    return parts_.verdicts->latestEvent(matcher);
  }
  void enableInspectorModule() override { parts_.modules->enableInspector(); }
  void openInspectorWindow() override { parts_.openInspectorWindow(); }
  std::vector<std::filesystem::path> choosePrograms() override;
  std::optional<CodeIdentity> identityOfFile(const std::filesystem::path& path) const override;
  std::optional<std::filesystem::path> chooseCertificateExport() override;
  void removeTrust(std::function<void(std::optional<std::string>)> done) override;

 private:
  Parts parts_;
  std::shared_ptr<const CATrustInstaller> trust_;
};

// The root model as the Inspector's rule editor sees it: the watched programs and the newest
// connection of each, with the desktop's file dialog the editor brings. Main thread.
class AppRuleEditorEnvironment : public InspectorRuleEditorEnvironment {
 public:
  struct Parts {
    // Held weakly: once it is gone the editor finds nothing (no watched programs, no events, no
    // program entries).
    QPointer<RulesClient> rules;
    // Required while `rules` is there.
    ProgramVerdicts* verdicts = nullptr;
    // None: programs are named by their paths alone.
    std::shared_ptr<const DesktopEntryIndex> programEntries;
  };

  explicit AppRuleEditorEnvironment(Parts parts, QObject* parent = nullptr)
      : InspectorRuleEditorEnvironment(parent), parts_(std::move(parts)) {}

  std::vector<AppMatcher> watchedApps() const override {
    return parts_.rules ? parts_.rules->settings().inspector.apps : std::vector<AppMatcher>{};
  }
  std::optional<AppIdentity> latestEvent(const AppMatcher& matcher) const override {
    return parts_.rules ? parts_.verdicts->latestEvent(matcher) : std::nullopt;
  }
  const DesktopEntryIndex* programEntries() const override {
    return parts_.rules ? parts_.programEntries.get() : nullptr;
  }

 private:
  Parts parts_;
};

}  // namespace corvane
