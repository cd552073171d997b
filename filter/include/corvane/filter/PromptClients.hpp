#pragma once
// What the prompt exchange holds and whom it talks to: a paused flow as a handle that resumes it,
// and the registered clients, which the service's client list (XPCClients) implements.

#include <functional>
#include <memory>
#include <vector>

#include "corvane/platform/Uuid.hpp"
#include "corvane/shared/records/PromptRecords.hpp"
#include "corvane/shared/records/Verdict.hpp"
#include "corvane/shared/rules/Rule.hpp"

namespace corvane {

// A flow the system holds paused until `resume` is called with allow (pass it, under data watch)
// or deny (drop it). Whoever takes a held flow calls `resume` exactly once.
struct HeldFlow {
  Uuid flowId;
  std::function<void(Verdict)> resume;
};

// What became of a held flow handed to the prompt exchange.
enum class AskOutcome {
  // It waits on an open prompt and is resumed exactly once, later or already by an answer.
  held,
  // Not taken (a full table, or nobody could receive the prompt): never resumed; the caller denies it.
  refused,
  // Taken and already resumed with deny: every prompt was dropped while its own went out.
  denied,
};

class PromptClients {
 public:
  virtual ~PromptClients() = default;
  // Whether a registered client could answer a prompt now: an app client, or a cli client while
  // answerPromptsFromCLI is on.
  virtual bool anyoneCanAnswer() = 0;
  // Whether a client with the app role is registered.
  virtual bool anyAppClientRegistered() = 0;
  // Sends promptRequest: with `request` to every registered client, while one of them may
  // answer, and notes the prompt's owner; false when nobody may and nothing went out.
  virtual bool sendPrompt(const PromptRequest& request) = 0;
  // Sends rulesChanged: with the stored rules to every registered client.
  virtual void sendRulesChanged(const std::vector<Rule>& rules) = 0;
};

using PromptClientsPtr = std::shared_ptr<PromptClients>;

}  // namespace corvane
