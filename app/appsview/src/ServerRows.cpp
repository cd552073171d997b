#include "corvane/app/appsview/ServerRows.hpp"

#include <algorithm>

#include "corvane/app/connections/RulesFromConnections.hpp"

namespace corvane {

Tone serverBarTone(Verdict verdict) {
  switch (verdict) {
    case Verdict::deny: return Tone::Red;
    case Verdict::ask: return Tone::AmberMark;
    case Verdict::allow: break;
  }
  return Tone::Selection;
}

ServerRow serverRow(const HostSummary& host, double scale, const AppMatcher& program, const std::vector<Rule>& rules,
                    bool geek) {
  ServerRow row;
  row.host = host.host;
  row.verdict = static_cast<int>(host.dominantVerdict());
  if (geek) {
    for (const std::uint16_t port : host.ports) {  // a set: ascending already
      if (!row.portsText.empty()) row.portsText += ", ";
      row.portsText += std::to_string(port);
    }
  }
  row.countText = std::to_string(host.count);
  row.share = std::clamp(static_cast<double>(host.count) / std::max(scale, 1.0), 0.0, 1.0);
  row.menuHelp = std::string("Allow or ") + (geek ? "deny " : "block ") + host.host;
  row.menuAccessibleName = "Rules for " + host.host;
  const std::optional<Verdict> coverage = ruleCoverage(rules, program, host.host);
  row.allowTitle = "Allow " + host.host;
  row.allowEnabled = coverage != Verdict::allow;
  row.denyTitle = (geek ? "Deny " : "Block ") + host.host;
  row.denyEnabled = coverage != Verdict::deny;
  row.showsRemove = coverage.has_value();
  row.removeTitle = "Remove Rule for " + host.host;
  return row;
}

double serverScale(const std::vector<HostSummary>& hosts) {
  double scale = 1;
  for (const HostSummary& host : hosts) scale = std::max(scale, static_cast<double>(host.count));
  return scale;
}

VerdictTally verdictTally(const std::vector<FlowEvent>& events) {
  VerdictTally tally;
  for (const FlowEvent& event : events) {
    switch (event.verdict) {
      case Verdict::allow: ++tally.allowed; break;
      case Verdict::deny: ++tally.denied; break;
      case Verdict::ask: ++tally.asked; break;
    }
  }
  return tally;
}

double serverBarWidth(double share, double width) { return std::max(2.0, share * width); }

}  // namespace corvane
