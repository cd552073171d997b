#pragma once
// The prompt operations the filter's service serves: open prompts re-sent to a client that
// registers, the answers it accepted, and every waiting flow dropped when nobody can answer any
// more. PromptExchange is the filter's one implementation.

#include <memory>
#include <vector>

#include "corvane/platform/Uuid.hpp"
#include "corvane/shared/records/PromptRecords.hpp"

namespace corvane {

class PromptService {
 public:
  virtual ~PromptService() = default;
  // Lifts the app-away snoozes and gives every open prompt's request, for a client that has just
  // registered.
  virtual std::vector<PromptRequest> pendingPrompts() = 0;
  // Applies an answer the service has accepted; an id no longer open is ignored.
  virtual void resolvePrompt(const Uuid& id, const PromptDecision& decision) = 0;
  // Drops the flows of every open prompt without a snooze.
  virtual void blockAllPrompts() = 0;
};

using PromptServicePtr = std::shared_ptr<PromptService>;

}  // namespace corvane
