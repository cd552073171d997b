#pragma once
// What the Apps section needs of the application: the connection log, the rules client (the whole
// new list goes to the filter through it), the rules views' environment for the rule editor, the
// program's rules and app-wide verdict, the app reveal request, the rule reveal, the interface
// mode and style, and the demo flag. The application's root model fills it (app/shell's
// AppAppsEnvironment); tests a fake. Main thread.

#include <QObject>
#include <optional>
#include <string>
#include <vector>

#include "corvane/app/connections/ConnectionLog.hpp"
#include "corvane/app/filtercontrol/FilterSettingsState.hpp"
#include "corvane/app/filtercontrol/RulesState.hpp"
#include "corvane/app/rules/RulesEnvironment.hpp"
#include "corvane/platform/Date.hpp"
#include "corvane/platform/Uuid.hpp"
#include "corvane/shared/records/AppIdentity.hpp"
#include "corvane/shared/rules/Rule.hpp"

#include "corvane/app/apps/AppDossierViewModel.hpp"

namespace corvane {

class DesktopEntryIndex;

class AppsEnvironment : public QObject {
  Q_OBJECT

 public:
  // The demo staging text naming the program the section opens at.
  static constexpr const char* demoAppKey = "CorvaneApp";

  using QObject::QObject;

  virtual ConnectionLog& connectionLog() = 0;
  virtual RulesState& rulesState() = 0;
  virtual FilterSettingsState& filterSettings() = 0;
  // The environment the rule editor is made with.
  virtual RulesEnvironment* rulesEnvironment() = 0;
  virtual Date now() const = 0;
  virtual bool isDemo() const = 0;
  // The demo staging text under demoAppKey; none outside demo mode.
  virtual std::optional<std::string> demoAppName() const = 0;

  // The user's rules whose program matcher the program matches, in stored order.
  virtual std::vector<Rule> rulesFor(const AppIdentity& app) const = 0;
  virtual std::optional<Verdict> appVerdict(const AppIdentity& app) const = 0;
  virtual void setAppVerdict(std::optional<Verdict> verdict, const AppIdentity& app) = 0;

  virtual std::optional<std::string> pendingAppReveal() const = 0;
  virtual void setPendingAppReveal(std::optional<std::string> key) = 0;
  virtual void revealRule(const Uuid& id) = 0;

  virtual bool isGeekMode() const = 0;
  virtual bool isGlowStyle() const = 0;

  // Where the app detail's dossier reads a program and sends copies and reveals; empty ports are
  // this desktop's own (the files on disk, the clipboard, the file manager).
  virtual AppDossierViewModel::Ports dossierPorts() const { return {}; }
  // The desktop's program entries that name programs; none: their paths alone.
  virtual const DesktopEntryIndex* programEntries() const { return nullptr; }

 Q_SIGNALS:
  void pendingAppRevealChanged();
  void modeChanged();
  void styleChanged();
};

}  // namespace corvane
