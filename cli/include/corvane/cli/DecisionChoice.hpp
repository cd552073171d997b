#pragma once
// One answer to a pending prompt as the monitor builds it from the selected prompt and the rule
// choices: what goes to the filter and the line kept among the answers shown.

#include <optional>
#include <span>

#include "corvane/cli/MonitorRecords.hpp"
#include "corvane/cli/MonitorUI.hpp"
#include "corvane/platform/Date.hpp"
#include "corvane/platform/Uuid.hpp"
#include "corvane/shared/records/PromptRecords.hpp"
#include "corvane/shared/records/Verdict.hpp"

namespace corvane {

struct DecisionChoice {
  Uuid id;  // of the answered PromptRequest
  PromptDecision decision;
  DecisionRecord record;

  bool operator==(const DecisionChoice&) const = default;
};

// The answer `verdict` to prompts[min(ui.promptIndex, size - 1)] with the UI's granularity and
// scope, recorded at `now`; none when `prompts` is empty.
std::optional<DecisionChoice> makeDecisionChoice(const MonitorUI& ui, std::span<const PromptRequest> prompts,
                                                 Verdict verdict, Date now);

}  // namespace corvane
