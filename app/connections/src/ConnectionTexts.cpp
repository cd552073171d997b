#include "corvane/app/connections/ConnectionTexts.hpp"

#include "corvane/app/connections/ConnectionRowModel.hpp"
#include "corvane/shared/rules/RuleLabels.hpp"
#include "corvane/shared/ruletools/DisplayWording.hpp"

namespace corvane {

std::string quickDecisionSummary(const FlowEvent& event, Verdict verdict, RuleGranularity granularity, RuleScope scope,
                                 const DesktopEntryIndex* entries) {
  const std::string host = hostText(event);
  std::string target;
  switch (granularity) {
    case RuleGranularity::app: target = "every connection from " + displayNameFromPath(event.app, entries); break;
    case RuleGranularity::appAndHost: target = "connections to " + host; break;
    case RuleGranularity::appHostAndPort:
      target = "connections to " + host + " on port " + std::to_string(event.remote.port);
      break;
  }
  return std::string("Will ") + (verdict == Verdict::deny ? "block" : "allow") + " " + target + " " +
         (scope == RuleScope::forever ? "from now on" : "until the next restart") + ".";
}

std::string_view quickDecisionTitle(Verdict verdict) {
  return verdict == Verdict::deny ? "Block a connection" : "Allow a connection";
}

std::string quickDecisionCaption(Verdict verdict) {
  return std::string("What to ") + (verdict == Verdict::deny ? "block" : "allow");
}

std::string_view quickDecisionConfirmTitle(Verdict verdict) { return verdict == Verdict::deny ? "Block" : "Allow"; }

std::string_view granularityLabel(RuleGranularity granularity) {
  switch (granularity) {
    case RuleGranularity::app: return "Whole app";
    case RuleGranularity::appAndHost: return "This host";
    case RuleGranularity::appHostAndPort: return "Host + port";
  }
  return "This host";
}

std::string_view scopeLabel(RuleScope scope) {
  switch (scope) {
    case RuleScope::once: return "Once";
    case RuleScope::untilQuit: return "Until restart";
    case RuleScope::forever: return "Forever";
  }
  return "Forever";
}

Verdict effectiveDefaultVerdict(const RuleToolSettings& settings) {
  return settings.networkLock || settings.travelMode ? Verdict::deny : settings.defaultVerdict;
}

std::string defaultVerdictSentence(const RuleToolSettings& settings) {
  return "No rule matched. Default verdict " + std::string(verdictWord(effectiveDefaultVerdict(settings))) +
         " applied.";
}

std::string groupedNumber(std::int64_t value) {
  const std::string digits = std::to_string(value < 0 ? -value : value);
  std::string grouped = value < 0 ? "-" : "";
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped.push_back(',');
    grouped.push_back(digits[i]);
  }
  return grouped;
}

std::string shownOfTotalText(std::int64_t shown, std::int64_t total) {
  return groupedNumber(shown) + " of " + groupedNumber(total) + " connections";
}

std::string exportedAllowRulesMessage(std::int64_t count) {
  return "Wrote " + std::to_string(count) + " allow rule" + (count == 1 ? "" : "s") + " from the shown connections.";
}

std::string connectionsAndServersText(std::int64_t connections, std::int64_t servers) {
  return std::to_string(connections) + " connection" + (connections == 1 ? "" : "s") + ", " + std::to_string(servers) +
         " server" + (servers == 1 ? "" : "s");
}

}  // namespace corvane
