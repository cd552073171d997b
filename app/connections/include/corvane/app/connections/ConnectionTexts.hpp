#pragma once
// The sentences the connection views write, as pure functions so they are tested without a screen.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "corvane/shared/records/FlowEvent.hpp"
#include "corvane/shared/records/PromptRecords.hpp"
#include "corvane/shared/ruletools/RuleListClient.hpp"

namespace corvane {

class DesktopEntryIndex;

// The quick decision sheet: "Will block every connection from Mail from now on.", the program named
// by `entries`, the desktop's program entries (none: its path alone).
std::string quickDecisionSummary(const FlowEvent& event, Verdict verdict, RuleGranularity granularity, RuleScope scope,
                                 const DesktopEntryIndex* entries);
std::string_view quickDecisionTitle(Verdict verdict);         // "Block a connection" / "Allow a connection"
std::string quickDecisionCaption(Verdict verdict);            // "What to block" / "What to allow"
std::string_view quickDecisionConfirmTitle(Verdict verdict);  // "Block" / "Allow"
std::string_view granularityLabel(RuleGranularity granularity);
std::string_view scopeLabel(RuleScope scope);

// The verdict the default gives now: Deny under a restriction, else the settings' default.
Verdict effectiveDefaultVerdict(const RuleToolSettings& settings);
// "No rule matched. Default verdict Deny applied."
std::string defaultVerdictSentence(const RuleToolSettings& settings);

// "12 of 500 connections", digits grouped.
std::string shownOfTotalText(std::int64_t shown, std::int64_t total);
// "1,234" in the en_US grouping.
std::string groupedNumber(std::int64_t value);

// The export notice after a written file: "Wrote 3 allow rules from the shown connections."
std::string exportedAllowRulesMessage(std::int64_t count);

// The simple list's row: "3 connections, 1 server".
std::string connectionsAndServersText(std::int64_t connections, std::int64_t servers);

}  // namespace corvane
