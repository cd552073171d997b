#pragma once
// The provider's asker over the prompt exchange: a parked flow's one resume goes back to the
// provider, which watches an allowed flow like one allowed at once.

#include <memory>

#include "corvane/filter/FlowAsker.hpp"
#include "corvane/filter/PromptExchange.hpp"

namespace corvane {

class PromptExchangeAsker final : public FlowAsker {
 public:
  // The resumer is held weakly: once it is gone, answers resume nothing (the host dropped the flows).
  PromptExchangeAsker(std::shared_ptr<PromptExchange> exchange, HeldFlowResumerWeakPtr resumer);

  bool isSnoozed(const FlowEvent& event) override;
  AskOutcome ask(const Uuid& flow, const FlowEvent& event) override;

 private:
  std::shared_ptr<PromptExchange> exchange_;
  HeldFlowResumerWeakPtr resumer_;
};

}  // namespace corvane
