#include "corvane/guard/GuardConfigChange.hpp"

#include <algorithm>

namespace corvane {
namespace {

// Off watches nothing, so it is the lowest; the others in case order.
int strength(GuardMode mode) { return static_cast<int>(mode); }

bool holds(const GuardConfig& config, const GuardRule& rule) {
  return std::ranges::any_of(config.rules, [&](const GuardRule& other) {
    return other.enabled && other.action == rule.action && other.kind == rule.kind && other.value == rule.value &&
           other.teamID == rule.teamID;
  });
}

}  // namespace

std::optional<std::string> weakeningIn(const GuardConfig& inForce, const GuardConfig& next) {
  if (strength(next.mode) < strength(inForce.mode)) {
    return "mode lowered from " + std::string(guardModeRawValue(inForce.mode)) + " to " +
           std::string(guardModeRawValue(next.mode));
  }
  for (const GuardRule& rule : next.rules) {
    if (rule.enabled && !rule.value.empty() && rule.action == GuardRule::Action::allow && !holds(inForce, rule)) {
      return "allow rule added for " + rule.displayValue();
    }
  }
  for (const GuardRule& rule : inForce.rules) {
    if (rule.enabled && !rule.value.empty() && rule.action == GuardRule::Action::block && !holds(next, rule)) {
      return "block rule removed for " + rule.displayValue();
    }
  }
  return std::nullopt;
}

}  // namespace corvane
