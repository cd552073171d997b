#pragma once
// Held flows for the prompt tests, and a link that records the answers.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "corvane/app/prompts/PromptLink.hpp"
#include "corvane/shared/records/PromptRecords.hpp"

namespace corvane::testing {

inline FlowEvent promptFlow(std::optional<std::string> hostname = "api.example.com", std::uint16_t port = 443) {
  FlowEvent event;
  event.id = Uuid::random();
  event.date = Date{1000};
  event.pid = 4242;
  event.app.signingIdentifier = "com.example.fetch";
  event.app.teamIdentifier = "TEAM123456";
  event.app.path = "/opt/fetch/Fetch";
  event.app.cdhash = "ab12cd34";
  event.remote = RemoteEndpoint{"203.0.113.9", port, std::move(hostname)};
  event.verdict = Verdict::ask;
  return event;
}

inline PromptRequest promptRequest(FlowEvent event = promptFlow(), double wait = 30) {
  PromptRequest request;
  request.id = Uuid::random();
  request.deadline = event.date + wait;
  request.event = std::move(event);
  return request;
}

// Every answer it is handed, in order.
struct RecordingPromptLink final : PromptLink {
  void respond(const Uuid& id, const PromptDecision& decision) override { answers.emplace_back(id, decision); }
  std::vector<std::pair<Uuid, PromptDecision>> answers;
};

}  // namespace corvane::testing
