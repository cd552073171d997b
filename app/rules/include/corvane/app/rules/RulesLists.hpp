#pragma once
// What the rules lists and the precedence pane compute: the programs seen in the log, the
// suggestions of the identifier field, the geek table's visible rules and cells, the simple
// lists, and the precedence pane's worked example. Pure.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "corvane/app/rules/RuleExplanations.hpp"
#include "corvane/shared/protocol/FilterSettings.hpp"
#include "corvane/shared/ruletools/ConnectionTest.hpp"

namespace corvane {

class DesktopEntryIndex;

// One program seen in the connection log.
struct SeenApp {
  AppIdentity identity;
  Date lastSeen;
  std::string key;   // appKey of the identity
  std::string name;  // displayNameFromPath of the identity
};

// One entry per program, most recently seen first, named by `entries`, the desktop's program
// entries (none: the paths alone).
std::vector<SeenApp> seenApps(const std::vector<FlowEvent>& events, const DesktopEntryIndex* entries);
// Locale-aware text order, case counted or not; the application passes its collation.
using TextLess = std::function<bool(const std::string&, const std::string&)>;
// Sorted by name, equal names keeping their order.
std::vector<SeenApp> sortedByName(std::vector<SeenApp> apps, const TextLess& less);
// The suggestions for `query`: an empty query gives the first `limit` apps; otherwise the apps whose
// name or identifier contains it (case-insensitive), those beginning with it first, then by name.
std::vector<SeenApp> matchingApps(const std::vector<SeenApp>& apps, std::string_view query, std::size_t limit,
                                  const TextLess& caseInsensitiveLess);

// The default verdict the lists count hits with: deny while Network Lock or Travel Mode is on.
Verdict effectiveDefaultVerdict(const FilterSettings& settings);
RuleEngineSettings engineSettings(const FilterSettings& settings);

// Geek table: the rules whose summary line or program detail holds the lower-cased search (not
// trimmed), in evaluation order.
std::vector<Rule> visibleRules(const std::vector<Rule>& rules, std::string_view search, bool preferExactHost);
// "exact", "suffix", "address", "range".
std::string_view hostKindWord(const HostMatcher& host);
// "3 flows in the current log decided by this rule." / "No flow in the current log matched this rule."
std::string hitsHelp(std::int64_t hits);
// "Network Lock cuts everything", "Travel Mode forces Deny", "default verdict, applies when no rule matches".
std::string defaultVerdictCaption(const FilterSettings& settings);
// "Every flow falls through to the default verdict, currently Ask."
std::string noRulesDescription(const FilterSettings& settings);
// "Delete Rule", "Delete 3 Rules".
std::string deleteItemTitle(std::size_t count);

// Simple list: whole-program allow and deny rules, in stored order, and the count of the others.
struct SimpleLists {
  std::vector<Rule> allowed;
  std::vector<Rule> blocked;
  std::size_t detailed = 0;
};
SimpleLists simpleLists(const std::vector<Rule>& rules);
bool isWholeProgramRule(const Rule& rule);
// "2 more detailed rules are (per server or port) visible in Geek mode."
std::string detailedNote(std::size_t count);

// Restrictions.
enum class RestrictionMode : std::uint8_t { travel, lock };

// Precedence pane.
// The port text of the test as a number: digits with an optional leading "+"; 0 otherwise or above 65535.
std::uint16_t testPort(std::string_view text);
std::string exactHostSentence(bool preferExactHost);
std::string defaultVerdictSentence(const FilterSettings& settings);
// "Allowed", "Denied", "Asked".
std::string_view verdictOutcomeTitle(Verdict verdict);

// The four values of the test form.
struct ExampleState {
  std::string appKey;
  std::string host;
  std::string port = "443";
  TransportProtocol transport = TransportProtocol::tcp;
  bool operator==(const ExampleState&) const = default;
};
// The geek rules table's columns in order: On, Action, Change, App, Host, Port, Proto, Expires,
// Specificity, Hits and the delete button. App and Host share what the fixed ones leave of the
// table's width (never less than 250 between them); Port and Hits align their figures right.
struct RulesTableColumn {
  double width = 0;
  bool trailing = false;
  bool operator==(const RulesTableColumn&) const = default;
};
inline constexpr std::size_t rulesTableColumnCount = 11;
std::vector<RulesTableColumn> rulesTableColumns(double tableWidth);

// The host text a logged flow is tested with: its host name when it has one, else its address.
std::string hostTextOf(const FlowEvent& event);
bool isContested(const FlowEvent& event, const std::vector<Rule>& rules, const FilterSettings& settings, Date now);
// The state after the pane came on screen: unchanged when a program is chosen or the log is empty;
// else the newest of the 300 newest flows for which the rules compete, or the newest flow.
ExampleState seededExample(ExampleState state, const std::vector<FlowEvent>& events, const std::vector<Rule>& rules,
                           const FilterSettings& settings, Date now);
inline constexpr std::size_t seedScanLimit = 300;
// The probe of the form, when the chosen program is among `apps`.
std::optional<ConnectionTest::Probe> exampleProbe(const ExampleState& state, const std::vector<SeenApp>& apps);
// "api.example.com:443 tcp".
std::string exampleHeaderLine(const ConnectionTest::Result& result, const ConnectionTest::Probe& probe);

}  // namespace corvane
