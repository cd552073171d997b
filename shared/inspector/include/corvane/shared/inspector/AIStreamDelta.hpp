#pragma once
// The text one streamed event adds to an AI model's answer, read in the dialects the stream views
// know (Anthropic, OpenAI, Gemini, and any "...delta" event with a text). Pure; it needs nothing
// of the session records, so it also builds on its own (the fuzz target compiles it alone).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace corvane {

// The dialect an AI answer's deltas were recognised in; `plain` when none was.
enum class AIStreamFormat : std::uint8_t { anthropic, openAI, gemini, textDelta, plain };

std::string_view text(AIStreamFormat format);

// The text one event adds to an AI answer, in the first dialect that reads it; none for a payload
// that is not a JSON object or that no dialect reads.
std::optional<std::pair<AIStreamFormat, std::string>> aiStreamDelta(std::span<const std::uint8_t> payload);

}  // namespace corvane
