#include "corvane/app/inspector/AgentCall.hpp"

#include "corvane/app/inspector/AgentParser.hpp"

namespace corvane {

std::optional<AgentCall> AgentCall::parse(const InspectorSession& session, std::span<const StreamFrame> frames) {
  return AgentParser::agentCall(session, frames);
}

std::optional<ModelPrice> AgentPriceList::price(std::string_view model) const {
  const auto found = models.find(model);
  if (found == models.end()) return std::nullopt;
  return found->second;
}

}  // namespace corvane
