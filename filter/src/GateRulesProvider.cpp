#include "corvane/filter/GateRulesProvider.hpp"

#include <utility>

namespace corvane {

GateRulesProvider::GateRulesProvider(FlowGate& gate, PromptOperationsPtr prompts)
    : gate_(gate), prompts_(std::move(prompts)) {}

json::Value GateRulesProvider::rulesData() { return gate_.rulesData(); }
std::vector<Rule> GateRulesProvider::organizationRules() { return gate_.organizationRules(); }
bool GateRulesProvider::replaceRules(const json::Value& data) { return gate_.replaceRules(data); }
bool GateRulesProvider::updateSettings(const json::Value& data) { return gate_.updateSettings(data); }
bool GateRulesProvider::updateTrackerList(const json::Value& data) { return gate_.updateTrackerList(data); }
bool GateRulesProvider::updateInboundBlocks(const json::Value& data) { return gate_.updateInboundBlocks(data); }
bool GateRulesProvider::updateOrganizationRules(const json::Value& data) {
  return gate_.updateOrganizationRules(data);
}
bool GateRulesProvider::addSessionRule(const json::Value& data) { return gate_.addSessionRule(data); }
FilterSettings GateRulesProvider::settings() { return gate_.settings(); }
std::int64_t GateRulesProvider::installBlocklistIndex(int fd, std::string_view sha256) {
  return gate_.installBlocklistIndex(fd, sha256);
}

std::vector<json::Value> GateRulesProvider::pendingPromptPayloads() {
  if (!prompts_) return {};
  return prompts_->pendingPromptPayloads();
}

void GateRulesProvider::resolvePrompt(const Uuid& id, const PromptDecision& decision) {
  if (prompts_) prompts_->resolvePrompt(id, decision);
}

void GateRulesProvider::blockAllPrompts() {
  if (prompts_) prompts_->blockAllPrompts();
}

}  // namespace corvane
