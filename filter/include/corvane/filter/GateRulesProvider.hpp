#pragma once
// The XPC service's provider over the filter's FlowGate, with the prompt exchange for the
// prompt operations.

#include "corvane/filter/FlowGate.hpp"
#include "corvane/filter/RulesProviding.hpp"

namespace corvane {

class GateRulesProvider final : public RulesProviding {
 public:
  // `gate` must outlive the provider. Without `prompts` no prompt is ever open: nothing is
  // re-sent and answers change nothing.
  explicit GateRulesProvider(FlowGate& gate, PromptOperationsPtr prompts = nullptr);

  json::Value rulesData() override;
  std::vector<Rule> organizationRules() override;
  bool replaceRules(const json::Value& data) override;
  bool updateSettings(const json::Value& data) override;
  bool updateTrackerList(const json::Value& data) override;
  bool updateInboundBlocks(const json::Value& data) override;
  bool updateOrganizationRules(const json::Value& data) override;
  bool addSessionRule(const json::Value& data) override;
  FilterSettings settings() override;
  std::int64_t installBlocklistIndex(int fd, std::string_view sha256) override;

  std::vector<json::Value> pendingPromptPayloads() override;
  void resolvePrompt(const Uuid& id, const PromptDecision& decision) override;
  void blockAllPrompts() override;

 private:
  FlowGate& gate_;
  PromptOperationsPtr prompts_;
};

}  // namespace corvane
