// The rule relay's breakpoint holds: a held request or response waits in the rule centre for the
// user's decision, the relay's own 60-second time-out, or the end of the connection, whichever
// comes first; the decision comes back on the relay's queue and is carried out here.

#include "corvane/filter/inspector/relay/InspectorRuleRelay.hpp"
#include "corvane/filter/inspector/rules/InspectorRuleCenter.hpp"

namespace corvane {

void InspectorRuleRelay::countHits(const std::vector<Uuid>& hits) { services_->ruleCenter().recordHits(hits); }

void InspectorRuleRelay::holdRequest(HeldRequest held) {
  auto item = InspectorPausedItem::held(held.pause, InspectorPausedItem::Phase::request, origin_.app,
                                        life_.clock()->now(), EditableRequest::of(held.request, held.url));
  const Uuid id = item.id;
  const std::string title = item.ruleTitle;
  std::weak_ptr<InspectorRuleRelay> weak = weak_from_this();
  auto resume = [weak, held](InspectorPauseDecision decision) {
    const auto self = weak.lock();
    if (!self || self->life_.finished()) return;
    self->pauseID_.reset();
    self->applyRequestOutcome(BreakpointResolution::request(decision, held.request, held.url, held.pause));
  };
  if (!services_->ruleCenter().pause(std::move(item), life_.timers(), std::move(resume))) return continueRequest(held);
  pauseID_ = id;
  breakpointTimedOut(
      id, [this, held] { continueRequest(held); }, title);
}

void InspectorRuleRelay::holdResponse(HeldResponse held) {
  auto item = InspectorPausedItem::held(*exchange_->plan.pause, InspectorPausedItem::Phase::response, origin_.app,
                                        life_.clock()->now(), EditableRequest::of(exchange_->request, exchange_->url),
                                        EditableResponse::of(held.response));
  const Uuid id = item.id;
  const std::string title = item.ruleTitle;
  std::weak_ptr<InspectorRuleRelay> weak = weak_from_this();
  auto resume = [weak, held](InspectorPauseDecision decision) {
    const auto self = weak.lock();
    if (!self || self->life_.finished()) return;
    self->pauseID_.reset();
    self->applyResponseOutcome(BreakpointResolution::response(decision, held.response), held);
  };
  if (!services_->ruleCenter().pause(std::move(item), life_.timers(), std::move(resume))) return continueResponse(held);
  pauseID_ = id;
  breakpointTimedOut(
      id, [this, held] { continueResponse(held); }, title);
}

// Continue-unchanged, as the user would have chosen it: the held request goes as it was held
// (after the plan's latency), with its response held too when the rule asks.
void InspectorRuleRelay::continueRequest(const HeldRequest& held) {
  applyRequestOutcome(
      BreakpointResolution::request(InspectorPauseDecision::unchanged(), held.request, held.url, held.pause));
}

void InspectorRuleRelay::continueResponse(const HeldResponse& held) { deliverHeldResponse(held.response, held); }

// The item's own deadline is what the application shows; this timer starts a moment later, when
// the hold is registered, so a decision just after the shown deadline can still win.
void InspectorRuleRelay::breakpointTimedOut(const Uuid& id, std::function<void()> continueUnchanged,
                                            const std::string& title) {
  life_.schedule(breakpointTimeout, [this, id, continueUnchanged = std::move(continueUnchanged), title] {
    if (!pauseID_ || *pauseID_ != id) return;
    if (!services_->ruleCenter().withdraw(id)) return;
    pauseID_.reset();
    log_.info("breakpoint " + escapedForLog(title) + " timed out, continuing unchanged");
    continueUnchanged();
  });
}

void InspectorRuleRelay::applyResponseOutcome(BreakpointResolution::ResponseOutcome outcome, HeldResponse held) {
  if (life_.finished()) return;
  auto* deliver = std::get_if<BreakpointResolution::ResponseOutcome::Deliver>(&outcome.value);
  if (!deliver) return finish("dropped at a breakpoint");
  for (const auto& refusal : deliver->refusals)
    log_.info("breakpoint edit refused for " + programName() + ": " + refusal);
  // The plan's latency is not added in the response phase.
  afterSeconds(deliver->delay, [this, response = std::move(deliver->response), held = std::move(held)] {
    deliverHeldResponse(response, held);
  });
}

void InspectorRuleRelay::deliverHeldResponse(const RuleResponse& response, const HeldResponse& held) {
  if (life_.finished()) return;
  Bytes bytes = held.message.upgrades ? held.message.raw : response.serialized(held.method);
  if (hooks_.server) hooks_.server(bytes);
  const bool close = held.atEnd || response.wantsClose();
  pacedWriteToApp(std::move(bytes),
                  [this, upgrades = held.message.upgrades, close] { afterResponse(upgrades, close); });
}

void InspectorRuleRelay::abandonHold() {
  if (!pauseID_) return;
  const Uuid id = *pauseID_;
  pauseID_.reset();
  if (services_->ruleCenter().withdraw(id)) log_.info("connection closed while a breakpoint waited");
}

}  // namespace corvane
