#pragma once
// The user's rules as the application holds them: what the rules views, editors and verdicts read
// and change. A change is applied here first, so views follow at once, and then leaves whole for the
// filter. Main thread only.

#include <QObject>
#include <QString>
#include <vector>

#include "corvane/platform/Uuid.hpp"
#include "corvane/shared/rules/Rule.hpp"

namespace corvane {

class RulesState : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  // The user's rules, in their order.
  virtual const std::vector<Rule>& rules() const = 0;
  // Stores the whole list and sends it, even when it equals the held one.
  virtual void setRules(std::vector<Rule> rules) = 0;
  // Replaces the rules with `rule`'s id; a rule whose id is not held is not added.
  virtual void updateRule(const Rule& rule) = 0;
  // Removes every rule with `id`.
  virtual void removeRule(const Uuid& id) = 0;
  // Whether a rule for the filter's run only can be sent at all.
  virtual bool canAddSessionRules() const = 0;
  // A rule for the filter's run only: never in `rules`, never stored; one the filter did not take
  // is said through sessionRuleNotAdded.
  virtual void addSessionRule(const Rule& rule) = 0;

 Q_SIGNALS:
  void rulesChanged();
  void sessionRuleNotAdded(const QString& message);
};

}  // namespace corvane
