#include "corvane/app/connections/ConnectionRowModel.hpp"

#include <algorithm>

#include "corvane/platform/helpers/AsciiText.hpp"
#include "corvane/shared/ruletools/DisplayWording.hpp"

namespace corvane {
namespace {

bool contains(std::string_view haystack, std::string_view needle) {
  return asciiLowercased(haystack).find(needle) != std::string::npos;
}

}  // namespace

std::string_view verdictLabel(Verdict verdict) {
  switch (verdict) {
    case Verdict::allow: return "Allowed";
    case Verdict::deny: return "Denied";
    case Verdict::ask: return "Asked";
  }
  return "Asked";
}

std::string hostText(const FlowEvent& event) {
  if (event.remote.hostname && !event.remote.hostname->empty()) return *event.remote.hostname;
  return event.remote.address;
}

FlowEvent withHostText(FlowEvent event) {
  if (event.remote.hostname && event.remote.hostname->empty()) event.remote.hostname.reset();
  return event;
}

std::optional<Rule> matchedRule(const TieredRuleEngine& engine, const FlowEvent& event) {
  const RuleDecision decision = engine.evaluate(event.app, event.remote, event.transport, event.date);
  if (!decision.rule) return std::nullopt;
  return *decision.rule;
}

ConnectionRowModel::ConnectionRowModel(const FlowEvent& flow, std::optional<Rule> rule,
                                       const DesktopEntryIndex* entries)
    : id(flow.id),
      event(flow),
      date(flow.date),
      app(displayNameFromPath(flow.app, entries)),
      pid(flow.pid),
      team(displayPath(flow.app.teamIdentifier.value_or(""))),
      signingID(displayPath(flow.app.signingIdentifier.value_or(""))),
      host(flow.remote.hostname.value_or("")),
      address(flow.remote.address),
      port(flow.remote.port),
      transport(transportWord(flow.transport)),
      direction(flow.direction == FlowDirection::inbound ? "In" : "Out"),
      verdict(flow.verdict),
      verdictLabel(corvane::verdictLabel(flow.verdict)),
      rule(rule ? summaryLine(*rule) : std::string()),
      matchedRule(std::move(rule)) {}

bool ConnectionRowModel::matches(std::string_view search) const {
  if (search.empty()) return true;
  const std::string needle = asciiLowercased(search);
  for (const std::string* field : {&app, &host, &address, &signingID, &team}) {
    if (contains(*field, needle)) return true;
  }
  return std::to_string(port).find(needle) != std::string::npos;
}

}  // namespace corvane
