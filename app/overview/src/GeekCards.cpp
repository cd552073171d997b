#include "corvane/app/overview/GeekCards.hpp"

#include <algorithm>

#include "corvane/app/apps/ProgramName.hpp"
#include "corvane/app/rules/RulesLists.hpp"
#include "corvane/app/traffic/DataBudget.hpp"
#include "corvane/shared/rules/RuleLabels.hpp"
#include "corvane/shared/ruletools/DisplayWording.hpp"

namespace corvane {

namespace {

std::string hostOf(const FlowEvent& event) {
  return event.remote.hostname && !event.remote.hostname->empty() ? *event.remote.hostname : event.remote.address;
}

}  // namespace

std::string groupedCount(long long value) {
  const bool negative = value < 0;
  std::string digits = std::to_string(negative ? -value : value);
  std::string grouped;
  const std::size_t lead = digits.size() % 3 == 0 ? 3 : digits.size() % 3;
  grouped.append(digits, 0, lead);
  for (std::size_t at = lead; at < digits.size(); at += 3) grouped.append(",").append(digits, at, 3);
  return negative ? "-" + grouped : grouped;
}

std::string shareOfAll(long long part, long long total) {
  if (total <= 0) return "no flows";
  return std::to_string(part * 100 / total) + "% of all";
}

int activeRuleCount(std::span<const Rule> rules, Date now) {
  return static_cast<int>(
      std::ranges::count_if(rules, [&](const Rule& rule) { return rule.enabled && !rule.isExpired(now); }));
}

std::vector<InstrumentCellText> instrumentCells(const InstrumentInputs& in) {
  long long allowed = 0, denied = 0, asked = 0;
  for (const FlowEvent& event : in.events) {
    switch (event.verdict) {
      case Verdict::allow: ++allowed; break;
      case Verdict::deny: ++denied; break;
      case Verdict::ask: ++asked; break;
    }
  }
  const long long total = allowed + denied + asked;
  const int active = activeRuleCount(in.rules, in.now);
  const Verdict fallback = effectiveDefaultVerdict(in.settings);
  const std::string forced = in.settings.networkLock  ? "forced by Network Lock"
                             : in.settings.travelMode ? "forced by Travel Mode"
                                                      : "for unmatched flows";
  const Tone fallbackTint = fallback == Verdict::allow  ? Tone::Accent
                            : fallback == Verdict::deny ? Tone::Red
                                                        : Tone::Amber;
  return {
      {"Connections", groupedCount(total), "in log, capacity " + groupedCount(static_cast<long long>(in.capacity)),
       Tone::Primary, true},
      {"Allowed", groupedCount(allowed), shareOfAll(allowed, total), Tone::Accent},
      {"Denied", groupedCount(denied), shareOfAll(denied, total), Tone::Red},
      {"Asked", groupedCount(asked), std::to_string(in.waiting) + " waiting", Tone::Amber},
      {"Active rules", groupedCount(active),
       std::to_string(static_cast<long long>(in.rules.size()) - active) + " disabled or expired", Tone::Primary},
      {"Default", std::string(verdictWord(fallback)), forced, fallbackTint},
  };
}

PulseLegend pulseLegend(std::span<const FlowEvent> events, Date now) {
  PulseLegend legend;
  for (const FlowEvent& event : events) {
    if (now - event.date >= 3600) continue;
    if (event.verdict == Verdict::allow) {
      ++legend.allowed;
    } else if (event.verdict == Verdict::deny) {
      ++legend.denied;
    } else {
      ++legend.asked;
    }
  }
  return legend;
}

double throughputCardTop(bool autoscale, double rawPeak) {
  if (!autoscale) return 1'000'000;
  return rawPeak <= 1000 ? 1000 : rawPeak;
}

std::vector<FlowEvent> recentDenied(std::span<const FlowEvent> events, std::size_t limit) {
  std::vector<FlowEvent> denied;
  for (const FlowEvent& event : events) {
    if (denied.size() >= limit) break;
    if (event.verdict == Verdict::deny) denied.push_back(event);
  }
  return denied;
}

DenialRow denialRow(const FlowEvent& event, const TieredRuleEngine& engine, const std::string& time,
                    const DesktopEntryIndex* entries) {
  const RuleDecision decision = engine.evaluate(event.app, event.remote, event.transport, event.date);
  const std::string host = hostOf(event);
  const std::string port = std::to_string(event.remote.port);
  return {
      .id = event.id.text(),
      .time = time,
      .iconPath = event.app.path,
      .name = displayNameFromPath(event.app, entries),
      .host = host,
      .port = ":" + port,
      .rule = decision.rule ? summaryLine(*decision.rule) : std::string(geek::defaultVerdictRule),
      .accessible = displayNameFromPath(event.app, entries) + " to " + host + " port " + port + ", denied at " + time};
}

DataPerApp dataPerApp(std::span<const AppDataTotal> totals, bool fresh, const DesktopEntryIndex* entries) {
  DataPerApp data;
  const std::size_t count = std::min(totals.size(), geek::dataRowLimit);
  double peak = 1;
  for (std::size_t i = 0; i < count; ++i) peak = std::max(peak, totals[i].up + totals[i].down);
  for (std::size_t i = 0; i < count; ++i) {
    const AppDataTotal& total = totals[i];
    // The stored history keeps the name a program had then; the path gives the one it has now.
    const std::string name = programName(total.path, total.name, entries);
    const std::string sum = formatByteCount(total.down + total.up);
    data.rows.push_back({.id = total.id,
                         .name = name,
                         .total = sum,
                         .downFraction = total.down / peak,
                         .upFraction = total.up / peak,
                         .accessible = name + ", " + sum + " total, down " + formatByteCount(total.down) + ", up " +
                                       formatByteCount(total.up)});
  }
  if (data.rows.empty()) data.emptyText = fresh ? "Collecting usage, give it a moment." : geek::dataPerAppOff;
  return data;
}

}  // namespace corvane
