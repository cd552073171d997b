#pragma once
// What the content filter provider needs from the prompt exchange: whether a question is snoozed,
// and parking a held flow on a prompt. The exchange answers the flow later through
// HeldFlowResumer, exactly once.

#include <memory>

#include "corvane/filter/PromptClients.hpp"
#include "corvane/platform/Uuid.hpp"
#include "corvane/shared/records/FlowEvent.hpp"

namespace corvane {

class FlowAsker {
 public:
  virtual ~FlowAsker() = default;
  // Whether the event's question was recently left unanswered: its flows are denied unasked.
  virtual bool isSnoozed(const FlowEvent& event) = 0;
  // Parks the paused flow on a prompt for `event` (verdict ask). Refused: it was not asked; the
  // caller then denies it, and the exchange never resumes it. Denied: it was asked and already
  // resumed with deny before ask returned.
  virtual AskOutcome ask(const Uuid& flow, const FlowEvent& event) = 0;
};

using FlowAskerPtr = std::shared_ptr<FlowAsker>;

// Where the prompt exchange sends its answer for a held flow.
class HeldFlowResumer {
 public:
  virtual ~HeldFlowResumer() = default;
  // Resumes a flow that `FlowAsker::ask` parked: dropped, or let through and watched like any flow
  // allowed at once.
  virtual void resumeHeldFlow(const Uuid& flow, bool drop) = 0;
};

using HeldFlowResumerPtr = std::shared_ptr<HeldFlowResumer>;
using HeldFlowResumerWeakPtr = std::weak_ptr<HeldFlowResumer>;

}  // namespace corvane
