#include "corvane/app/filtercontrol/FilterInspectorRuleStateLink.hpp"

#include <utility>

namespace corvane {

FilterInspectorRuleStateLink::FilterInspectorRuleStateLink(FilterInspectorLink* link, XPCClient* client,
                                                           QObject* parent)
    : QObject(parent), link_(link), client_(client) {}

std::optional<InspectorRuleState> FilterInspectorRuleStateLink::decoded(const json::Value& reply) {
  json::Result<InspectorRuleState> state = json::from<InspectorRuleState>(reply);
  if (!state) return std::nullopt;
  return std::move(*state);
}

InspectorPauseOutcome FilterInspectorRuleStateLink::outcome(bool answered, bool accepted) {
  if (!answered) return InspectorPauseOutcome::notDelivered;
  return accepted ? InspectorPauseOutcome::accepted : InspectorPauseOutcome::refused;
}

void FilterInspectorRuleStateLink::fetchRuleState(StateDone done) {
  if (!link_) {
    if (done) done(std::nullopt);
    return;
  }
  link_->fetchInspectorRuleState(
      [done = std::move(done)](std::optional<json::Value> reply) {
        if (!done) return;
        done(reply ? decoded(*reply) : std::nullopt);
      },
      replyTimeout);
}

void FilterInspectorRuleStateLink::resolvePause(const Uuid& id, const InspectorPauseDecision& decision,
                                                ResolveDone done) {
  // The Inspector link's answer is a plain bool, in which a refusal and a lost answer look alike;
  // the user must be told which, so the reply is read here with its answered flag.
  if (!client_ || !client_->isConnected()) {
    if (done) done(InspectorPauseOutcome::notDelivered);
    return;
  }
  json::Result<json::Value> encoded = json::encode([&] { return json::to(decision); });
  if (!encoded) {
    if (done) done(InspectorPauseOutcome::notDelivered);
    return;
  }
  client_->service().resolveInspectorPause(id, *encoded, replyTimeout,
                                           [done = std::move(done)](FilterReply<bool> reply) {
                                             if (done) done(outcome(reply.answered, reply.value));
                                           });
}

}  // namespace corvane
