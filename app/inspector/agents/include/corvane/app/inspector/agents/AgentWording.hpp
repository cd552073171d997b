#pragma once
// What the user reads about one coding-agent call: its outcome tag, the one-line headline of what
// it did, the short text of a provider error, the label of a stop reason, and the number formats
// of sizes, token counts and costs. Numbers always use a full stop and no digit grouping, whatever
// the locale. Pure; any thread.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/app/inspector/data/AgentCall.hpp"

namespace corvane {

struct AgentOutcome {
  enum class Case : std::uint8_t { tools, stop, error, running, none };
  Case kind = Case::none;
  // The distinct tool names, for `tools`.
  std::vector<std::string> tools;
  // The stop reason's label, for `stop`.
  std::string label;
  bool operator==(const AgentOutcome&) const = default;

  // The tag text: "Read, Edit", "Read, Edit +2", "end turn", "error", "running"; none for `none`.
  std::optional<std::string> tagText() const;
};

AgentOutcome outcome(const AgentCall& call);
// "end turn", "max tokens", ...; none for an empty or still-running reason.
std::optional<std::string> stopReasonLabel(std::string_view reason);
// "429 rate limit, retry after 3 s", "400 invalid_request_error", "stream error, overloaded".
std::string errorSummary(const AgentError& error);
// The call in one line; may be empty.
std::string headline(const AgentCall& call);
// Lines joined by blanks, trimmed, cut after `limit` characters (grapheme clusters) with "...".
std::string snippet(std::string_view text, std::size_t limit);

std::string byteSizeText(std::int64_t bytes);
std::string tokenCountText(std::int64_t tokens);
std::string costText(std::optional<double> dollars);
// `value` with `decimals` digits after a full stop, rounded to nearest as printf does.
std::string fixedText(double value, int decimals);

}  // namespace corvane
