#pragma once
// The short texts the rules views show about rules: verdict words, counted nouns, the specificity
// line, the usage line, the active/disabled/expired counts and how soon a rule expires.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/shared/rules/Rule.hpp"

namespace corvane {

// "Allow", "Deny" or "Ask".
std::string_view verdictWord(Verdict verdict);

// The count in decimal digits and the noun, with "s" unless the count is exactly 1: "0 rules", "1 rule".
std::string countedNoun(std::int64_t count, std::string_view noun);

// Which of the three optional conditions a rule names.
struct SpecificityPips {
  bool host = false;
  bool port = false;
  bool transport = false;

  static SpecificityPips of(const Rule& rule);

  // Host 4 + port 2 + transport 1: the rule's specificity.
  std::int64_t score() const;
  // "Specificity 6 of 7, host, port"; "Specificity 0 of 7, app wide".
  std::string summary() const;

  bool operator==(const SpecificityPips&) const = default;
};

struct RuleStateCounts {
  std::int64_t active = 0;
  std::int64_t disabled = 0;
  std::int64_t expired = 0;
  bool operator==(const RuleStateCounts&) const = default;
};

// Each rule counts once: expired when its expiry is at or before `now` (enabled or not), else
// active when enabled, else disabled.
RuleStateCounts ruleStateCounts(const std::vector<Rule>& rules, Date now);
// "12 active, 1 disabled, 0 expired".
std::string ruleStateCountsText(std::int64_t active, std::int64_t disabled, std::int64_t expired);

// "Expired, no longer applies", "Turned off", "Not used yet", "Used once" or "Used 1,234 times".
std::string usageText(const Rule& rule, std::int64_t hits, Date now);

enum class ExpiryUrgency : std::uint8_t { none, later, soon, expired };

// The window the rules views and the program dossier colour expiries by: 6 hours.
inline constexpr double expiryUrgencyWindow = 21600;

// Expired at or before `now`; soon when it expires within `window` seconds (its end included).
ExpiryUrgency expiryUrgency(const Rule& rule, Date now, double window);

}  // namespace corvane
