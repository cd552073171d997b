#include "corvane/shared/rules/RuleLabels.hpp"

namespace corvane {
namespace {

// Digits grouped by threes with commas, as the en_US locale writes them whatever the user's locale.
std::string groupedDecimal(std::int64_t value) {
  const bool negative = value < 0;
  // Through unsigned so that the most negative value has a magnitude too.
  std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  const std::string digits = std::to_string(magnitude);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return negative ? "-" + out : out;
}

}  // namespace

std::string_view verdictWord(Verdict verdict) {
  switch (verdict) {
    case Verdict::allow: return "Allow";
    case Verdict::deny: return "Deny";
    case Verdict::ask: return "Ask";
  }
  return "Ask";
}

std::string countedNoun(std::int64_t count, std::string_view noun) {
  std::string out = std::to_string(count) + " " + std::string(noun);
  if (count != 1) out += 's';
  return out;
}

SpecificityPips SpecificityPips::of(const Rule& rule) {
  return SpecificityPips{rule.host.has_value(), rule.port.has_value(), rule.transport.has_value()};
}

std::int64_t SpecificityPips::score() const { return (host ? 4 : 0) + (port ? 2 : 0) + (transport ? 1 : 0); }

std::string SpecificityPips::summary() const {
  std::string out = "Specificity " + std::to_string(score()) + " of 7";
  if (!host && !port && !transport) return out + ", app wide";
  if (host) out += ", host";
  if (port) out += ", port";
  if (transport) out += ", protocol";
  return out;
}

RuleStateCounts ruleStateCounts(const std::vector<Rule>& rules, Date now) {
  RuleStateCounts counts;
  for (const Rule& rule : rules) {
    if (rule.isExpired(now))
      ++counts.expired;
    else if (rule.enabled)
      ++counts.active;
    else
      ++counts.disabled;
  }
  return counts;
}

std::string ruleStateCountsText(std::int64_t active, std::int64_t disabled, std::int64_t expired) {
  return std::to_string(active) + " active, " + std::to_string(disabled) + " disabled, " + std::to_string(expired) +
         " expired";
}

std::string usageText(const Rule& rule, std::int64_t hits, Date now) {
  if (rule.isExpired(now)) return "Expired, no longer applies";
  if (!rule.enabled) return "Turned off";
  if (hits == 0) return "Not used yet";
  if (hits == 1) return "Used once";
  return "Used " + groupedDecimal(hits) + " times";
}

ExpiryUrgency expiryUrgency(const Rule& rule, Date now, double window) {
  if (!rule.expiresAt) return ExpiryUrgency::none;
  if (*rule.expiresAt <= now) return ExpiryUrgency::expired;
  if (*rule.expiresAt - now <= window) return ExpiryUrgency::soon;
  return ExpiryUrgency::later;
}

}  // namespace corvane
