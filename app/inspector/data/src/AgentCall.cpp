#include "corvane/app/inspector/data/AgentCall.hpp"

#include "corvane/app/inspector/data/AgentParser.hpp"

namespace corvane {

std::optional<AgentCall> AgentCall::parse(const InspectorSession& session, std::span<const StreamFrame> frames) {
  return AgentParser::agentCall(session, frames);
}

}  // namespace corvane
