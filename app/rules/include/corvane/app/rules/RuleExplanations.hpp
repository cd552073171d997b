#pragma once
// What the rules views say about rules: the program name of a matcher, the rule editor's
// read-back sentence and its overlap rows, expiry labels and the flows each rule decides. Pure.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "corvane/app/rules/RuleDraft.hpp"
#include "corvane/shared/records/FlowEvent.hpp"
#include "corvane/shared/rules/RuleLabels.hpp"
#include "corvane/shared/ruletools/RuleContest.hpp"

namespace corvane {

class DesktopEntryIndex;

// The program of the newest flow (events newest first) that the matcher matches.
std::optional<AppIdentity> latestIdentity(const std::vector<FlowEvent>& events, const AppMatcher& matcher);
// That program's display name (its desktop entry's Name in `entries`, none: its path alone), else the
// matcher's own short name.
std::string programName(const std::vector<FlowEvent>& events, const AppMatcher& matcher,
                        const DesktopEntryIndex* entries);

// "Allow Safari to *.example.com on port 443 over TCP, until 3 May 2026, 14:00." `dateText` writes
// the expiry (the abbreviated date and short time of the user's locale in the application).
std::string summarySentence(const RuleDraft& draft, const std::vector<FlowEvent>& events,
                            const std::function<std::string(Date)>& dateText, const DesktopEntryIndex* entries);
// The abbreviated date and short time of `locale` (empty: the user's) in `timeZone` (empty: the host's).
std::string abbreviatedDateTimeText(Date date, std::string_view locale = {}, std::string_view timeZone = {});

// "6 of 7".
std::string scoreText(const SpecificityPips& pips);

// One row of the editor's "Against your other rules" box.
struct OverlapRow {
  std::string key;  // the other rule's id
  Verdict action = Verdict::allow;
  std::string hostText;     // "any host" without a host
  std::string programText;  // the other rule's program name
  std::int64_t score = 0;
  bool beats = false;
  std::string tag;      // "beats" or "loses"
  std::string tooltip;  // the contest's reason
  std::string accessibilityLabel;
};

struct OverlapSection {
  enum class State : std::uint8_t { off, empty, list };
  State state = State::empty;
  std::string caption;           // the off or empty sentence
  std::vector<OverlapRow> rows;  // at most 8
  std::string moreText;          // "3 more overlap." or empty
  std::string note;              // the tie note under the list
};

inline constexpr std::size_t overlapRowLimit = 8;

OverlapSection overlapSection(bool draftEnabled, const std::vector<RuleContest>& contests,
                              const std::vector<FlowEvent>& events, const DesktopEntryIndex* entries);

// Expiry labels: "Never", "in 3 hours", "expired 2 days ago" (relative to `now`, in `locale`,
// empty meaning the user's).
std::string expiryText(const Rule& rule, Date now, std::string_view locale = {});

// The logged flows each rule decides now (expiry judged at each flow's date); rules that decide
// none have no entry.
std::map<Uuid, std::int64_t> ruleHitCounts(const std::vector<Rule>& rules, const std::vector<FlowEvent>& events,
                                           Verdict defaultVerdict, bool preferExactHost);

}  // namespace corvane
