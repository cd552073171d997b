#include "corvane/app/rules/RulesLists.hpp"

#include <algorithm>
#include <unordered_map>

#include "corvane/platform/helpers/AsciiText.hpp"
#include "corvane/shared/ruletools/DisplayWording.hpp"

namespace corvane {

namespace {

std::string_view trimmedSpacesAndTabs(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

}  // namespace

std::vector<SeenApp> seenApps(const std::vector<FlowEvent>& events, const DesktopEntryIndex* entries) {
  std::vector<SeenApp> apps;
  std::unordered_map<std::string, std::size_t> index;
  for (const FlowEvent& event : events) {
    std::string key = appKey(event.app);
    auto found = index.find(key);
    if (found == index.end()) {
      index.emplace(key, apps.size());
      apps.push_back({event.app, event.date, std::move(key), displayNameFromPath(event.app, entries)});
    } else if (event.date > apps[found->second].lastSeen) {
      apps[found->second].lastSeen = event.date;
    }
  }
  std::stable_sort(apps.begin(), apps.end(),
                   [](const SeenApp& a, const SeenApp& b) { return a.lastSeen > b.lastSeen; });
  return apps;
}

std::vector<SeenApp> sortedByName(std::vector<SeenApp> apps, const TextLess& less) {
  std::stable_sort(apps.begin(), apps.end(), [&](const SeenApp& a, const SeenApp& b) { return less(a.name, b.name); });
  return apps;
}

std::vector<SeenApp> matchingApps(const std::vector<SeenApp>& apps, std::string_view query, std::size_t limit,
                                  const TextLess& caseInsensitiveLess) {
  const std::string q = asciiLowercased(trimmedSpacesAndTabs(query));
  std::vector<SeenApp> kept;
  if (q.empty()) {
    for (std::size_t i = 0; i < apps.size() && i < limit; ++i) kept.push_back(apps[i]);
    return kept;
  }
  for (const SeenApp& app : apps) {
    const std::string name = asciiLowercased(app.name);
    const std::string identifier = asciiLowercased(app.identity.signingIdentifier.value_or(""));
    if (name.find(q) != std::string::npos || identifier.find(q) != std::string::npos) kept.push_back(app);
  }
  const auto begins = [&](const SeenApp& app) {
    return asciiLowercased(app.name).starts_with(q) ||
           asciiLowercased(app.identity.signingIdentifier.value_or("")).starts_with(q);
  };
  std::stable_sort(kept.begin(), kept.end(), [&](const SeenApp& a, const SeenApp& b) {
    const bool aBegins = begins(a);
    const bool bBegins = begins(b);
    if (aBegins != bBegins) return aBegins;
    return caseInsensitiveLess(a.name, b.name);
  });
  if (kept.size() > limit) kept.resize(limit);
  return kept;
}

Verdict effectiveDefaultVerdict(const FilterSettings& settings) {
  return settings.networkLock || settings.travelMode ? Verdict::deny : settings.defaultVerdict;
}

RuleEngineSettings engineSettings(const FilterSettings& settings) {
  return {settings.defaultVerdict, settings.networkLock, settings.travelMode, settings.preferExactHost};
}

std::vector<Rule> visibleRules(const std::vector<Rule>& rules, std::string_view search, bool preferExactHost) {
  const std::string q = asciiLowercased(search);
  std::vector<Rule> kept;
  for (const Rule& rule : rules) {
    if (q.empty() || asciiLowercased(summaryLine(rule)).find(q) != std::string::npos ||
        asciiLowercased(detailText(rule.app)).find(q) != std::string::npos) {
      kept.push_back(rule);
    }
  }
  return sortedByPrecedence(std::move(kept), preferExactHost);
}

std::string_view hostKindWord(const HostMatcher& host) {
  if (host.as<HostMatcher::Exact>()) return "exact";
  if (host.as<HostMatcher::Suffix>()) return "suffix";
  if (host.as<HostMatcher::Address>()) return "address";
  return "range";
}

std::string hitsHelp(std::int64_t hits) {
  if (hits <= 0) return "No flow in the current log matched this rule.";
  return std::to_string(hits) + (hits == 1 ? " flow" : " flows") + " in the current log decided by this rule.";
}

std::string defaultVerdictCaption(const FilterSettings& settings) {
  if (settings.networkLock) return "Network Lock cuts everything";
  if (settings.travelMode) return "Travel Mode forces Deny";
  return "default verdict, applies when no rule matches";
}

std::string noRulesDescription(const FilterSettings& settings) {
  return "Every flow falls through to the default verdict, currently " +
         std::string(verdictWord(effectiveDefaultVerdict(settings))) + ".";
}

std::string deleteItemTitle(std::size_t count) {
  if (count == 1) return "Delete Rule";
  return "Delete " + std::to_string(count) + " Rules";
}

bool isWholeProgramRule(const Rule& rule) { return !rule.host && !rule.port && !rule.transport; }

SimpleLists simpleLists(const std::vector<Rule>& rules) {
  SimpleLists lists;
  for (const Rule& rule : rules) {
    if (isWholeProgramRule(rule) && rule.action == Verdict::allow) {
      lists.allowed.push_back(rule);
    } else if (isWholeProgramRule(rule) && rule.action == Verdict::deny) {
      lists.blocked.push_back(rule);
    }
  }
  lists.detailed = rules.size() - lists.allowed.size() - lists.blocked.size();
  return lists;
}

std::string detailedNote(std::size_t count) {
  return std::to_string(count) + " more detailed rule" + (count == 1 ? " is" : "s are") +
         " (per server or port) visible in Geek mode.";
}

std::uint16_t testPort(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return 0;
  std::uint32_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
    if (value > 65535) return 0;
  }
  return static_cast<std::uint16_t>(value);
}

std::string exactHostSentence(bool preferExactHost) {
  if (!preferExactHost) {
    return "It counts filled fields only. An exact host does not outrank a domain suffix: a suffix rule with a "
           "port beats an exact host rule without one.";
  }
  const std::string domain(exampleDomain);
  return "Before fields are counted, the exact host wins: mail." + domain + " beats *." + domain +
         " even when the suffix rule also names a port, and *.mail." + domain + " beats *." + domain + ".";
}

std::string defaultVerdictSentence(const FilterSettings& settings) {
  if (settings.networkLock) return "The default verdict applies. Network Lock is on and overrides every step.";
  if (settings.travelMode) return "The default verdict applies. Travel Mode is on, so Ask and the default become Deny.";
  return "The default verdict applies, currently " + std::string(verdictWord(settings.defaultVerdict)) +
         ". Travel Mode turns Ask and the default into Deny. Network Lock overrides every step and blocks all.";
}

std::string_view verdictOutcomeTitle(Verdict verdict) {
  switch (verdict) {
    case Verdict::allow: return "Allowed";
    case Verdict::deny: return "Denied";
    case Verdict::ask: return "Asked";
  }
  return "Asked";
}

std::string hostTextOf(const FlowEvent& event) {
  if (event.remote.hostname && !event.remote.hostname->empty()) return *event.remote.hostname;
  return event.remote.address;
}

bool isContested(const FlowEvent& event, const std::vector<Rule>& rules, const FilterSettings& settings, Date now) {
  const ConnectionTest::Probe probe{event.app, hostTextOf(event), event.remote.port, event.transport};
  const ConnectionTest::Result result = ConnectionTest::run(probe, rules, engineSettings(settings), now);
  return std::any_of(result.candidates.begin(), result.candidates.end(), [](const ConnectionTest::Candidate& c) {
    return c.outcome == ConnectionTest::Candidate::Outcome::loses;
  });
}

ExampleState seededExample(ExampleState state, const std::vector<FlowEvent>& events, const std::vector<Rule>& rules,
                           const FilterSettings& settings, Date now) {
  if (!state.appKey.empty() || events.empty()) return state;
  const std::size_t scanned = std::min(events.size(), seedScanLimit);
  const FlowEvent* chosen = &events.front();
  for (std::size_t i = 0; i < scanned; ++i) {
    if (isContested(events[i], rules, settings, now)) {
      chosen = &events[i];
      break;
    }
  }
  state.appKey = appKey(chosen->app);
  state.host = hostTextOf(*chosen);
  state.port = std::to_string(chosen->remote.port);
  state.transport = chosen->transport == TransportProtocol::udp ? TransportProtocol::udp : TransportProtocol::tcp;
  return state;
}

std::optional<ConnectionTest::Probe> exampleProbe(const ExampleState& state, const std::vector<SeenApp>& apps) {
  for (const SeenApp& app : apps) {
    if (app.key == state.appKey)
      return ConnectionTest::Probe{app.identity, state.host, testPort(state.port), state.transport};
  }
  return std::nullopt;
}

std::string exampleHeaderLine(const ConnectionTest::Result& result, const ConnectionTest::Probe& probe) {
  const std::string host =
      result.remote.hostname && !result.remote.hostname->empty() ? *result.remote.hostname : result.remote.address;
  std::string protocol = "tcp";
  if (probe.transport == TransportProtocol::udp) protocol = "udp";
  if (probe.transport == TransportProtocol::other) protocol = "other";
  return host + ":" + std::to_string(probe.port) + " " + protocol;
}

std::vector<RulesTableColumn> rulesTableColumns(double tableWidth) {
  // The fixed widths (App and Host are zero here), the row's side padding and the gaps between cells.
  static constexpr double fixed[rulesTableColumnCount] = {36, 52, 128, 0, 0, 44, 44, 86, 60, 34, 28};
  static constexpr double padding = 24;
  static constexpr double spacing = 4;
  double fixedSum = 0;
  for (const double width : fixed) fixedSum += width;
  const double flexible = std::max(250.0, tableWidth - padding - fixedSum - 10 * spacing);
  std::vector<RulesTableColumn> columns;
  for (std::size_t i = 0; i < rulesTableColumnCount; ++i) columns.push_back({fixed[i], i == 5 || i == 9});
  columns[3].width = flexible * 0.52;
  columns[4].width = flexible * 0.48;
  return columns;
}

}  // namespace corvane
