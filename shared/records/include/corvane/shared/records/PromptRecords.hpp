#pragma once
// The prompt exchange: a held flow sent to the clients, and the user's answer coming back.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "corvane/shared/records/FlowEvent.hpp"

namespace corvane {

enum class RuleScope : std::uint8_t { once, untilQuit, forever };
enum class RuleGranularity : std::uint8_t { app, appAndHost, appHostAndPort };

inline constexpr std::array<RuleScope, 3> allRuleScopes{RuleScope::once, RuleScope::untilQuit, RuleScope::forever};
inline constexpr std::array<RuleGranularity, 3> allRuleGranularities{RuleGranularity::app, RuleGranularity::appAndHost,
                                                                     RuleGranularity::appHostAndPort};

std::string_view text(RuleScope value);
std::string_view text(RuleGranularity value);
std::optional<RuleScope> parseRuleScope(std::string_view text);
std::optional<RuleGranularity> parseRuleGranularity(std::string_view text);

struct PromptRequest {
  Uuid id;
  FlowEvent event;
  Date deadline;
  // The user whose program asks (its socket's uid), and that user's name where the system knows
  // one; absent where the filter could not tell. Optional keys "uid" and "userName".
  std::optional<std::uint32_t> uid;
  std::optional<std::string> userName;
};

struct PromptDecision {
  Verdict verdict = Verdict::ask;
  RuleScope scope = RuleScope::once;
  RuleGranularity granularity = RuleGranularity::app;

  bool operator==(const PromptDecision&) const = default;
};

}  // namespace corvane

template <>
struct corvane::json::Codec<corvane::PromptRequest> {
  static Value write(const PromptRequest& request, DateForm form);
  static PromptRequest read(const Reader& reader, DateForm form);
};

template <>
struct corvane::json::Codec<corvane::PromptDecision> {
  static Value write(const PromptDecision& decision, DateForm form);
  static PromptDecision read(const Reader& reader, DateForm form);
};
