#pragma once
// The organisation's rules (the managed ones), held apart from the user's own: the managed-settings
// centre sets and sends them, the rules views and verdicts read them. Main thread only.

#include <QObject>
#include <vector>

#include "corvane/shared/rules/Rule.hpp"

namespace corvane {

class OrganizationRulesState : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  virtual const std::vector<Rule>& organizationRules() const = 0;
  // Stores the list and sends nothing.
  virtual void setOrganizationRules(std::vector<Rule> rules) = 0;
  // Sends the held list, except an empty list to a filter that never received any.
  virtual void pushOrganizationRules() = 0;

 Q_SIGNALS:
  void organizationRulesChanged();
};

}  // namespace corvane
