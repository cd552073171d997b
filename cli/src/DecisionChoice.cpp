#include "corvane/cli/DecisionChoice.hpp"

#include <algorithm>
#include <cstdint>

#include "corvane/cli/FlowLabels.hpp"

namespace corvane {

std::optional<DecisionChoice> makeDecisionChoice(const MonitorUI& ui, std::span<const PromptRequest> prompts,
                                                 Verdict verdict, Date now) {
  if (prompts.empty()) return std::nullopt;
  const auto last = static_cast<std::int64_t>(prompts.size()) - 1;
  const PromptRequest& prompt = prompts[static_cast<std::size_t>(std::clamp<std::int64_t>(ui.promptIndex, 0, last))];
  DecisionChoice choice;
  choice.id = prompt.id;
  choice.decision = PromptDecision{verdict, ui.scope, ui.granularity};
  choice.record = DecisionRecord{
      now, verdict, programName(prompt.event.app.path), destinationLabel(prompt.event), ui.granularity, ui.scope};
  return choice;
}

}  // namespace corvane
