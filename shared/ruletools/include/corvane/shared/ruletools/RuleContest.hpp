#pragma once
// How the user's rules stand against each other: the precedence the rule engine applies, the step
// that decides between two rules and its wording, and the other rules a rule can meet on one
// connection. Pure functions of their inputs.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "corvane/shared/rules/Rule.hpp"

namespace corvane {

// How one other rule relates to a given rule.
struct RuleContest {
  // The first precedence step at which two rules differ.
  enum class Step : std::uint8_t { hostPrecision, specificity, action, age, identifier };

  Rule rule;           // the other rule
  bool beats = false;  // the given rule takes precedence over `rule`
  std::string reason;  // why the winner of the two wins

  // The enabled, unexpired rules of `among` (other than `rule` itself, by id) that can meet `rule` on
  // one connection, most preferred first. The given rule's own state does not matter.
  static std::vector<RuleContest> contests(const Rule& rule, const std::vector<Rule>& among, Date now,
                                           bool preferExactHost);

  // Host precision is skipped when `preferExactHost` is off; equal creation dates reach the identifier.
  static Step decidingStep(const Rule& winner, const Rule& loser, bool preferExactHost);

  // Why `winner` takes precedence over `loser`: "exact host beats a wider match", "narrower domain
  // wins", "6 beats 4", "Deny beats Allow at 6", "older rule wins the tie" or "tie broken by rule id".
  static std::string reasonFor(const Rule& winner, const Rule& loser, bool preferExactHost);

  bool operator==(const RuleContest&) const = default;
};

// The rule engine's winner order: whether `a` is preferred over `b`.
bool rulePrecedes(const Rule& a, const Rule& b, bool preferExactHost);

// The rules in the winner order, most preferred first; rules that tie on every step keep their order.
std::vector<Rule> sortedByPrecedence(std::vector<Rule> rules, bool preferExactHost);

// Whether two program matchers can both match one program. A path never meets a signing identifier.
bool appsMayOverlap(const AppMatcher& a, const AppMatcher& b);

// Whether two optional host matchers can both match one connection. A host name against an address
// or a network always may; a suffix never meets its own bare domain.
bool hostsMayOverlap(const std::optional<HostMatcher>& a, const std::optional<HostMatcher>& b);

}  // namespace corvane
