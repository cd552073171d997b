#pragma once
// What the Connections section's views need of the application: the log, the rules and settings, the
// shared search text and pending verdict, the program-wide decision, the navigation to other
// sections, the rule editor and the stored column choices. The application's root model provides
// it; tests use a fake. Main thread only.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "corvane/app/connections/ConnectionLog.hpp"
#include "corvane/app/kit/RootModelLink.hpp"
#include "corvane/shared/evaluation/TieredRuleEngine.hpp"
#include "corvane/shared/rules/Rule.hpp"
#include "corvane/shared/ruletools/RuleListClient.hpp"

namespace corvane {

class DesktopEntryIndex;

class ConnectionsEnvironment : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The application provides the connections environment.")

 public:
  using QObject::QObject;

  virtual ConnectionLog& connectionLog() = 0;
  virtual Date now() const = 0;

  // The user's rules and the settings the views read; the whole new list goes to the filter.
  virtual std::vector<Rule> rules() const = 0;
  virtual RuleToolSettings settings() const = 0;
  virtual TieredRuleEngine makeRuleEngine() const = 0;
  virtual void setRules(std::vector<Rule> rules) = 0;
  // A rule that lasts until the filter restarts, never stored; false when the filter link has no
  // way to take one, and then nothing is sent.
  virtual bool canAddSessionRules() const = 0;
  virtual void addSessionRule(const Rule& rule) = 0;

  virtual std::string connectionsSearch() const = 0;
  virtual void setConnectionsSearch(std::string text) = 0;
  virtual std::optional<Verdict> pendingConnectionsVerdict() const = 0;
  virtual void setPendingConnectionsVerdict(std::optional<Verdict> verdict) = 0;

  virtual std::optional<Verdict> appVerdict(const AppIdentity& app) const = 0;
  virtual void setAppVerdict(std::optional<Verdict> verdict, const AppIdentity& app) = 0;

  // Navigation: the Rules section showing a rule, the Apps section showing a program.
  virtual void revealRule(const Uuid& id) = 0;
  virtual void showApps(const AppIdentity& app) = 0;
  // Opens the rule editor on `rule` as a new rule.
  virtual void editNewRule(const Rule& rule) = 0;

  virtual bool isGeekMode() const = 0;
  virtual bool isGlowStyle() const = 0;
  // The root model's link for the kit's lock banner and program verdict picker.
  virtual RootModelLink* rootLink() = 0;

  // Stored choices: the optional columns (user defaults) and the column arrangement (per window).
  virtual std::string optionalColumnsText() const = 0;
  virtual void setOptionalColumnsText(const std::string& text) = 0;
  virtual std::string columnArrangement() const = 0;
  virtual void setColumnArrangement(const std::string& text) = 0;

  // The file the user picks for an export (a save dialog); none when cancelled.
  virtual std::optional<std::filesystem::path> chooseExportFile() = 0;

  // The desktop's program entries that name programs; none: their paths alone.
  virtual const DesktopEntryIndex* programEntries() const { return nullptr; }

 Q_SIGNALS:
  void rulesChanged();
  void settingsChanged();
  void connectionsSearchChanged();
  void pendingConnectionsVerdictChanged();
  void modeChanged();
  void optionalColumnsChanged();
};

}  // namespace corvane
