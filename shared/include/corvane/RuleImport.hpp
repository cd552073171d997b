#pragma once
// An imported rule list split into the usable rules and the skipped ones, with their reasons.

#include <cstdint>
#include <string>
#include <vector>

#include "corvane/Rule.hpp"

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
};

}  // namespace corvane
