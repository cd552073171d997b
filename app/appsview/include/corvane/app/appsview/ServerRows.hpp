#pragma once
// One server row of the app detail: its verdict, host, ports, count and bar, and its menu, which
// sets, replaces or removes the program's rule for exactly that host. Pure; the caller sends a
// changed list through the rules client; makeRule (RulesFromConnections) sets or removes the rule.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "corvane/app/connections/AppSummary.hpp"
#include "corvane/app/kit/Tone.hpp"
#include "corvane/app/kit/VerdictCharts.hpp"
#include "corvane/shared/records/AppMatcher.hpp"
#include "corvane/shared/rules/Rule.hpp"

namespace corvane {

struct ServerRow {
  std::string host;
  int verdict = 0;        // the dominant verdict of its flows
  std::string portsText;  // "80, 443"; empty in simple mode
  std::string countText;
  double share = 0;                // count / scale, at most 1
  std::string menuHelp;            // "Allow or block example.com"
  std::string menuAccessibleName;  // "Rules for example.com"
  std::string allowTitle;
  bool allowEnabled = true;
  std::string denyTitle;  // "Block example.com" or "Deny example.com"
  bool denyEnabled = true;
  bool showsRemove = false;
  std::string removeTitle;
  bool operator==(const ServerRow&) const = default;
};

// A server's share bar in its dominant verdict: red denied, the amber mark asked, the selection
// colour allowed.
Tone serverBarTone(Verdict verdict);

ServerRow serverRow(const HostSummary& host, double scale, const AppMatcher& program, const std::vector<Rule>& rules,
                    bool geek);

// The largest count among the servers, never below 1: the bars' common scale.
double serverScale(const std::vector<HostSummary>& hosts);

// The flows per verdict.
VerdictTally verdictTally(const std::vector<FlowEvent>& events);

// The bar's fill in points: the share of the width, never under 2.
double serverBarWidth(double share, double width);

}  // namespace corvane
