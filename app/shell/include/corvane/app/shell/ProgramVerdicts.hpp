#pragma once
// The operations on a program's verdict: its app-wide rule (read and replaced as a whole list
// through the rules client), the rules that match it, the program of the newest logged flow a
// matcher matches, a local engine of the current rules, and the programs the Inspector watches.
// Main thread only.

#include <QPointer>
#include <optional>
#include <string>
#include <vector>

#include "corvane/app/connections/ConnectionLog.hpp"
#include "corvane/app/filtercontrol/FilterSettingsState.hpp"
#include "corvane/app/filtercontrol/OrganizationRulesState.hpp"
#include "corvane/app/filtercontrol/RulesState.hpp"
#include "corvane/platform/Clock.hpp"
#include "corvane/shared/evaluation/TieredRuleEngine.hpp"
#include "corvane/shared/records/AppIdentity.hpp"
#include "corvane/shared/records/AppMatcher.hpp"
#include "corvane/shared/rules/Rule.hpp"

namespace corvane {

class DesktopEntryIndex;

class ProgramVerdicts {
 public:
  // Holds the rules, settings, organisation rules and `log` weakly; `clock` dates a new rule.
  ProgramVerdicts(RulesState* rules, FilterSettingsState* settings, OrganizationRulesState* organization,
                  ConnectionLog* log, ClockPtr clock);

  // The key matcher of a program: signed by its identifier and team, or its path when unsigned.
  static AppMatcher keyMatcher(const AppIdentity& app);
  // A rule whose program is exactly `key` and that names no host, port or transport.
  static bool isAppWideRule(const Rule& rule, const AppMatcher& key);

  // The rules whose program matcher the program matches, in list order.
  std::vector<Rule> rules(const AppIdentity& app) const;
  // The action of the first enabled app-wide rule of the program; none without one.
  std::optional<Verdict> appVerdict(const AppIdentity& app) const;
  // Replaces the program's app-wide rules with one for `verdict` (none: with nothing) and sends
  // the whole list, also when nothing changed.
  void setAppVerdict(std::optional<Verdict> verdict, const AppIdentity& app);
  // The program of the newest logged flow that `matcher` matches.
  std::optional<AppIdentity> latestEvent(const AppMatcher& matcher) const;
  // An engine of the current rules and settings; it does not follow later changes.
  TieredRuleEngine makeRuleEngine() const;
  // The Inspector is on and watches at least one program.
  bool isInspectorActive() const;
  // One name per program the Inspector watches, in their order, named by `entries`, the desktop's
  // program entries (none: the paths alone).
  std::vector<std::string> inspectorAppChoices(const DesktopEntryIndex* entries) const;

 private:
  QPointer<RulesState> rules_;
  QPointer<FilterSettingsState> settings_;
  QPointer<OrganizationRulesState> organization_;
  QPointer<ConnectionLog> log_;
  ClockPtr clock_;
};

}  // namespace corvane
