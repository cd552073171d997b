#pragma once
// One display-ready row of the geek connections table: a flat copy of one flow with the rule that
// decides it under the rules as they stand now. Built afresh at every recomputation.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/shared/evaluation/TieredRuleEngine.hpp"
#include "corvane/shared/records/FlowEvent.hpp"
#include "corvane/shared/rules/Rule.hpp"

namespace corvane {

class DesktopEntryIndex;

struct ConnectionRowModel {
  Uuid id;
  FlowEvent event;
  Date date;
  std::string app;
  std::int32_t pid = 0;
  std::string team;
  std::string signingID;
  std::string host;
  std::string address;
  int port = 0;
  std::string transport;
  std::string direction;
  Verdict verdict = Verdict::ask;
  std::string verdictLabel;
  std::string rule;
  std::optional<Rule> matchedRule;

  // `entries`: the desktop's program entries that name the program; none: its path alone.
  ConnectionRowModel(const FlowEvent& event, std::optional<Rule> matchedRule, const DesktopEntryIndex* entries);

  // Empty text matches every row; otherwise the lower-cased text is sought, untrimmed, in the
  // program name, host, address, signing id and team, then in the port's digits.
  bool matches(std::string_view search) const;
};

// "Allowed", "Denied" or "Asked".
std::string_view verdictLabel(Verdict verdict);

// The rule that decides the flow under `engine` (the organisation tier first), judged at the
// flow's own date; none when the default verdict would apply.
std::optional<Rule> matchedRule(const TieredRuleEngine& engine, const FlowEvent& event);

// A flow's host text: its host name when it has a non-empty one, else its address.
std::string hostText(const FlowEvent& event);

// The flow with an empty host name taken for none, so a rule made from it names the address.
FlowEvent withHostText(FlowEvent event);

}  // namespace corvane
