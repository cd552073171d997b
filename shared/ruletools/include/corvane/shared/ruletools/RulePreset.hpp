#pragma once
// Named sets of allow rules the user adds in one click and takes back in one click. Presets never
// duplicate a rule: the preset's rules are compared with the list by their signature.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/shared/rules/Rule.hpp"
#include "corvane/shared/rules/RuleSignature.hpp"
#include "corvane/shared/ruletools/RuleListClient.hpp"

namespace corvane {

struct RulePreset {
  std::string id;                         // stable identity
  std::string title;                      // the adding entry and its notice
  std::string askAgainTitle;              // the withdrawing entry and its notice
  std::string detail;                     // help text of the adding entry
  std::string symbol;                     // system symbol shown with the title
  std::vector<RuleSignature> signatures;  // what the preset's rules do, in order

  // "packaged", "dns" and "localNetwork", in that order; built once.
  static const std::vector<RulePreset>& all();
  // The preset of `all()` with that id, or nullptr.
  static const RulePreset* named(std::string_view id);

  // Fresh rules: new random ids, created `now`, no expiry, enabled.
  std::vector<Rule> makeRules(Date now) const;
  // Every preset rule's signature is in the list (a disabled or expired copy counts).
  bool isApplied(const std::vector<Rule>& rules) const;
  // The preset's rules whose signature the list lacks, in the preset's order.
  std::vector<Rule> missingRules(const std::vector<Rule>& rules, Date now) const;
  // The list without every rule whose signature is one of the preset's, the others in order.
  std::vector<Rule> withdrawing(const std::vector<Rule>& rules) const;

  bool operator==(const RulePreset&) const = default;
};

// Appends the preset's missing rules to the client's list; the number added. Nothing is sent when
// none is missing.
std::int64_t applyPreset(RuleListClient& client, const RulePreset& preset, Date now);
// Removes every rule with one of the preset's signatures, hand-made copies included; the number
// removed. Nothing is sent when none was there.
std::int64_t withdrawPreset(RuleListClient& client, const RulePreset& preset);

}  // namespace corvane
