#include "corvane/filter/PromptExchangeAsker.hpp"

#include <utility>

namespace corvane {

PromptExchangeAsker::PromptExchangeAsker(std::shared_ptr<PromptExchange> exchange, HeldFlowResumerWeakPtr resumer)
    : exchange_(std::move(exchange)), resumer_(std::move(resumer)) {}

bool PromptExchangeAsker::isSnoozed(const FlowEvent& event) { return exchange_->isSnoozed(event); }

AskOutcome PromptExchangeAsker::ask(const Uuid& flow, const FlowEvent& event) {
  HeldFlow held{flow, [resumer = resumer_, flow](Verdict verdict) {
                  if (HeldFlowResumerPtr target = resumer.lock())
                    target->resumeHeldFlow(flow, verdict == Verdict::deny);
                }};
  return exchange_->ask(std::move(held), event);
}

}  // namespace corvane
