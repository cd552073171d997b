#pragma once
// The rules views' way to the filter's breakpoint state: the state over the Inspector link, and
// answers straight over the filter's client, whose reply tells a refusal (the filter answered no)
// from an answer the filter never got. Main thread only.

#include <QObject>
#include <QPointer>

#include "corvane/app/filtercontrol/FilterInspectorLink.hpp"
#include "corvane/app/filtercontrol/InspectorRuleStateLink.hpp"
#include "corvane/app/filtercontrol/XPCClient.hpp"

namespace corvane {

class FilterInspectorRuleStateLink final : public QObject, public InspectorRuleStateLink {
  Q_OBJECT

 public:
  // Holds both weakly: without them every request answers its no-answer value at once.
  FilterInspectorRuleStateLink(FilterInspectorLink* link, XPCClient* client, QObject* parent = nullptr);

  void fetchRuleState(StateDone done) override;
  void resolvePause(const Uuid& id, const InspectorPauseDecision& decision, ResolveDone done) override;

  // A reply of the filter as a state, none when it does not decode.
  static std::optional<InspectorRuleState> decoded(const json::Value& reply);
  // The outcome of an answer from the filter's reply.
  static InspectorPauseOutcome outcome(bool answered, bool accepted);

 private:
  QPointer<FilterInspectorLink> link_;
  QPointer<XPCClient> client_;
};

}  // namespace corvane
