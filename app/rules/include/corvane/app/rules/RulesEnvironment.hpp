#pragma once
// What the rules views read and change above their own area: the rules client and the connection
// log, the rules search, the rule reveal request, the interface mode and style, the organisation's
// management of the rules, the demo flag, the clock and the panels that pick a rules file. The application's root model
// fills it (app/shell's AppRulesEnvironment); tests a fake. Main thread.

#include <QObject>
#include <filesystem>
#include <optional>
#include <string>

#include "corvane/app/connections/ConnectionLog.hpp"
#include "corvane/app/filtercontrol/FilterSettingsState.hpp"
#include "corvane/app/filtercontrol/OrganizationRulesState.hpp"
#include "corvane/app/filtercontrol/RulesState.hpp"
#include "corvane/platform/Date.hpp"
#include "corvane/platform/Uuid.hpp"

namespace corvane {

class DesktopEntryIndex;

class RootModelLink;

class RulesEnvironment : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  virtual RulesState& rulesState() = 0;
  virtual FilterSettingsState& filterSettings() = 0;
  virtual OrganizationRulesState& organization() = 0;
  virtual ConnectionLog& connectionLog() = 0;
  virtual Date now() const = 0;
  virtual bool isDemo() const = 0;
  // The demo staging flag "CorvaneEditor": open the editor on a rule with host and port.
  virtual bool demoOpensEditor() const = 0;
  // A configuration profile manages the rules.
  virtual bool rulesManaged() const = 0;

  virtual std::string rulesSearch() const = 0;
  virtual void setRulesSearch(std::string text) = 0;
  virtual std::optional<Uuid> pendingRuleReveal() const = 0;
  virtual void setPendingRuleReveal(std::optional<Uuid> id) = 0;

  // The stored interface mode ("corvane.mode") and style ("corvane.uiStyle").
  virtual bool isGeekMode() const = 0;
  virtual void switchToGeekMode() = 0;
  virtual bool isGlowStyle() const = 0;

  // The save and open panels of a rules file (JSON); none when the user cancels. Modal.
  virtual std::optional<std::filesystem::path> chooseExportFile() = 0;
  virtual std::optional<std::filesystem::path> chooseImportFile() = 0;

  // The lock banner's link; none where the application has none.
  virtual RootModelLink* bannerLink() = 0;
  // The desktop's program entries that name programs; none: their paths alone.
  virtual const DesktopEntryIndex* programEntries() const { return nullptr; }

 Q_SIGNALS:
  void rulesSearchChanged();
  void pendingRuleRevealChanged();
  void modeChanged();
  void styleChanged();
  void rulesManagedChanged();
};

}  // namespace corvane
