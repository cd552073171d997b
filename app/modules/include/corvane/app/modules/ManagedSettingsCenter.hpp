#pragma once
// What an organisation forces through managed preferences, applied through the rules client: its
// rules, and a crash response. Main thread.

#include <QObject>
#include <QPointer>
#include <vector>

#include "corvane/shared/records/CrashWatch.hpp"
#include "corvane/shared/rules/Rule.hpp"
#include "corvane/app/filtercontrol/RulesClient.hpp"
#include "corvane/platform/Log.hpp"

namespace corvane {

class ManagedSettingsCenter : public QObject {
  Q_OBJECT

 public:
  explicit ManagedSettingsCenter(RulesClient* rules, QObject* parent = nullptr);

  // Makes `rules` the organisation rules and sends them to the filter.
  void enforceOrganizationRules(std::vector<Rule> rules);
  // Logs the forced value and applies it; the filter's settings change only when they hold another.
  void enforceCrashResponse(CrashResponse response);

 private:
  QPointer<RulesClient> rules_;
  Logger logger_;
};

}  // namespace corvane
