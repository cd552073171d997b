#include "corvane/filter/InspectorRuleRelay.hpp"

namespace corvane {

void InspectorRuleRelay::countHits(const std::vector<Uuid>&) {}

void InspectorRuleRelay::holdRequest(HeldRequest held) { continueRequest(held); }
void InspectorRuleRelay::holdResponse(HeldResponse held) { continueResponse(held); }

void InspectorRuleRelay::continueRequest(const HeldRequest& held) {
  RequestOutcome send;
  send.request = held.request;
  send.url = held.url;
  send.pauseResponse = held.pause.options.pauseResponse;
  applyRequestOutcome(std::move(send));
}

void InspectorRuleRelay::continueResponse(const HeldResponse& held) { deliverHeldResponse(held.response, held); }

void InspectorRuleRelay::breakpointTimedOut(const Uuid&, std::function<void()>, const std::string&) {}
void InspectorRuleRelay::applyResponseOutcome(ResponseOutcome, HeldResponse) {}

void InspectorRuleRelay::deliverHeldResponse(const RuleResponse& response, const HeldResponse& held) {
  if (finished_) return;
  Bytes bytes = held.message.upgrades ? held.message.raw : response.serialized(held.method);
  if (hooks_.server) hooks_.server(bytes);
  const bool close = held.atEnd || response.wantsClose();
  pacedWriteToApp(std::move(bytes), [this, upgrades = held.message.upgrades, close] { afterResponse(upgrades, close); });
}

void InspectorRuleRelay::abandonHold() {}

}  // namespace corvane
