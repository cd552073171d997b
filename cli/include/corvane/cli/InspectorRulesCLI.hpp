#pragma once
// `corvanectl inspector rules add`: a new Inspector rule from the words after "add", or the
// complete sentence saying what is wrong with them.

#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "corvane/shared/inspector/InspectorRule.hpp"

namespace corvane {

// The largest body a rule may carry: 2 MiB.
inline constexpr std::int64_t inspectorRuleBodyLimit = 2097152;

// <kind> <host> [path] [options]: map-local, block, breakpoint or slow, with --status, --header
// (repeatable, "Name: value" with no line break), --body, --body-file (checked against the limit
// before it is read), --method, --app, --title, --response, --kbps and --latency.
std::expected<InspectorRule, std::string> parseRuleAdd(std::span<const std::string> words);

}  // namespace corvane
