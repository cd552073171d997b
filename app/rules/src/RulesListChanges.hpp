#pragma once
// What the Rules section's lists derive their rows from: a change of any calls `refresh`.

#include <QObject>
#include <functional>

#include "corvane/app/rules/RulesEnvironment.hpp"

namespace corvane {

inline void connectRulesListChanges(RulesEnvironment* environment, QObject* receiver,
                                    const std::function<void()>& refresh) {
  QObject::connect(&environment->rulesState(), &RulesState::rulesChanged, receiver, refresh);
  QObject::connect(&environment->filterSettings(), &FilterSettingsState::settingsChanged, receiver, refresh);
  QObject::connect(&environment->connectionLog(), &ConnectionLog::eventsChanged, receiver, refresh);
  QObject::connect(environment, &RulesEnvironment::styleChanged, receiver, refresh);
  QObject::connect(environment, &RulesEnvironment::rulesManagedChanged, receiver, refresh);
}

}  // namespace corvane
