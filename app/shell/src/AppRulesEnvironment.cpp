#include "corvane/app/shell/AppRulesEnvironment.hpp"

namespace corvane {

AppRulesEnvironment::AppRulesEnvironment(AppModel* model, InterfaceSettings* interface, QObject* parent)
    : RulesEnvironment(parent), model_(model), interface_(interface), link_(*model) {
  connect(&model_->navigation(), &AppNavigation::rulesSearchChanged, this, &RulesEnvironment::rulesSearchChanged);
  connect(&model_->navigation(), &AppNavigation::pendingRuleRevealChanged, this,
          &RulesEnvironment::pendingRuleRevealChanged);
  connect(interface_, &InterfaceSettings::modeChanged, this, &RulesEnvironment::modeChanged);
  connect(interface_, &InterfaceSettings::styleChanged, this, &RulesEnvironment::styleChanged);
  connect(&model_->managed(), &ManagedSettingsCenter::settingsChanged, this, &RulesEnvironment::rulesManagedChanged);
}

Date AppRulesEnvironment::now() const { return model_->environment().clock->now(); }

bool AppRulesEnvironment::demoOpensEditor() const {
  const auto& defaults = model_->environment().defaults;
  return defaults && defaults->boolValue(demoEditorKey).value_or(false);
}

}  // namespace corvane
