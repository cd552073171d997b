#pragma once
// What a coding agent's request body asked of the model, one reader per API format: Anthropic
// messages (also token counting), OpenAI-style chat completions and OpenAI-style responses. Each
// takes the decoded JSON object of the body and never fails: what is missing keeps the empty
// summary's value. Pure functions; any thread may call them.

#include <cstdint>
#include <string>
#include <string_view>

#include "corvane/app/inspector/data/AgentCall.hpp"
#include "corvane/app/inspector/data/AgentJson.hpp"

namespace corvane::AgentParser {

AgentRequestSummary anthropicRequestSummary(const Value& body);
AgentRequestSummary chatRequestSummary(const Value& body);
AgentRequestSummary responsesRequestSummary(const Value& body);

// One tool result: its target (the first usable target key of the input, a shell command
// unwrapped) and whether it is the content of a file the tool read.
AgentToolUse toolUse(std::string_view name, const Value& input, std::int64_t resultBytes);
// A tool call's arguments as an object: an object itself, a JSON text holding one, else
// {"input": the text}; anything else the empty object.
Value toolArguments(const Value* value);
// The text begins, after white space, with a marker of the agent's own harness
// ("<system-reminder>", "<environment_context>", "<user_instructions>").
bool isHarnessText(std::string_view text);
// The size of an Anthropic tool_result's content: a text's bytes, or the sum of its parts' texts
// and base64 sources.
std::int64_t toolResultBytes(const Value* content);

// The lower-cased names of the tools that read a file.
bool isFileReadToolName(std::string_view lowerName);

}  // namespace corvane::AgentParser
