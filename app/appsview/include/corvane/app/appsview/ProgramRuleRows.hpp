#pragma once
// The rules column of the app detail: one row per rule that applies to the program, the sentence
// shown when none does, and the rule "New Rule..." opens. Pure.

#include <optional>
#include <string>
#include <vector>

#include "corvane/app/kit/Tone.hpp"
#include "corvane/platform/Date.hpp"
#include "corvane/shared/protocol/FilterSettings.hpp"
#include "corvane/shared/records/AppIdentity.hpp"
#include "corvane/shared/rules/Rule.hpp"

namespace corvane {

struct ProgramRuleRow {
  std::string id;
  bool enabled = true;
  int verdict = 0;
  std::string tagTitle;  // "Allow", "Block"/"Deny", "Ask"
  std::string hostText;  // "Any server"/"Any host" or the host matcher's text
  // The detail line (geek mode): "port 443, TCP, ", "expires in 3 hours", ", specificity 7".
  std::string portText;
  std::string expiryText;
  Tone expiryTone = Tone::Tertiary;
  std::string specificityText;
  bool dimmed = false;  // disabled or expired
  bool operator==(const ProgramRuleRow&) const = default;
};

// `now` dates the expiry text, its colour and the dimming; `compact` is simple mode.
ProgramRuleRow programRuleRow(const Rule& rule, Date now, bool compact);

// The text of an empty column.
std::string noProgramRulesText(bool geek, const FilterSettings& settings);

// The rule "New Rule..." opens: an enabled allow rule for exactly this program, nothing else set.
Rule newProgramRule(const AppIdentity& app, Date now);

}  // namespace corvane
