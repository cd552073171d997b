#include "corvane/app/modules/ManagedSettingsCenter.hpp"

#include <string>
#include <utility>

namespace corvane {

ManagedSettingsCenter::ManagedSettingsCenter(RulesClient* rules, QObject* parent)
    : QObject(parent), rules_(rules), logger_("quillot.corvane", "managed") {}

void ManagedSettingsCenter::enforceOrganizationRules(std::vector<Rule> rules) {
  if (!rules_) return;
  rules_->setOrganizationRules(std::move(rules));
  rules_->pushOrganizationRules();
}

void ManagedSettingsCenter::enforceCrashResponse(CrashResponse response) {
  if (!rules_) return;
  logger_.info("crash response set to " + std::string(text(response)) + " by managed preferences");
  rules_->applyManagedCrashResponse(response);
}

}  // namespace corvane
