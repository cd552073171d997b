#pragma once
// Where a prompt's answer goes: to the filter that holds the flow, or to the demo engine that
// raised the prompt. The prompt centre carries every answer through the one link it holds; the
// filter control area implements it over the filter's service and the demo engine for itself.

#include <memory>

#include "corvane/shared/records/PromptRecords.hpp"

namespace corvane {

class PromptLink {
 public:
  virtual ~PromptLink() = default;

  // The user's answer to prompt `id`, on the main thread; whoever asked decides whether it came
  // too late.
  virtual void respond(const Uuid& id, const PromptDecision& decision) = 0;
};

using PromptLinkPtr = std::shared_ptr<PromptLink>;

}  // namespace corvane
