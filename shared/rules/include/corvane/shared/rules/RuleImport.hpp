#pragma once
// An imported rule list split into the usable rules and the skipped ones, with their reasons.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "corvane/shared/rules/Rule.hpp"

namespace corvane {

struct RuleImport {
  struct Skipped {
    std::int64_t number = 0;  // position in the file, from 1
    std::string reason;
    bool operator==(const Skipped&) const = default;
  };

  std::vector<Rule> rules;
  std::vector<Skipped> skipped;

  // Keeps every rule whose host has no problem, in order; skips the others with the problem text.
  explicit RuleImport(const std::vector<Rule>& decoded);
  RuleImport() = default;

  // "Skipped 2 rules whose host can never match:" and a line "Rule <number>: <reason>" for each of the
  // first 10, then "and <n> more." past 10; lines joined by a line feed. Nothing for an empty list.
  static std::optional<std::string> skippedSummary(const std::vector<Skipped>& skipped);

  bool operator==(const RuleImport&) const = default;
};

}  // namespace corvane
