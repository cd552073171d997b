#pragma once
// What a provider answered a coding agent, read from one JSON document or from its server-sent
// events, for each API format: the model, the token usage, the stop reason, the tools the model
// asked to call, an error reported inside the answer and the beginning of its text. Streamed text
// is kept until it passes 399 characters, the delta that crosses the mark whole. Events whose data
// is not a JSON object are skipped. Pure functions; any thread may call them.

#include <span>

#include "corvane/app/inspector/data/AgentCall.hpp"
#include "corvane/app/inspector/data/AgentJson.hpp"
#include "corvane/shared/inspector/AgentSSEEvent.hpp"

namespace corvane::AgentParser {

// A streamed answer's text stops growing once it holds more than this many characters.
inline constexpr std::size_t streamTextMark = 399;

AgentResponseSummary anthropicStreamSummary(std::span<const AgentSSEEvent> events);
AgentResponseSummary responsesStreamSummary(std::span<const AgentSSEEvent> events);
AgentResponseSummary chatStreamSummary(std::span<const AgentSSEEvent> events);

AgentResponseSummary anthropicResponseSummary(const Value& body);
AgentResponseSummary chatResponseSummary(const Value& body);
AgentResponseSummary responsesResponseSummary(const Value& body);

}  // namespace corvane::AgentParser
