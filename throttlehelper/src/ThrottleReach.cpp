#include "corvane/throttlehelper/ThrottleReach.hpp"

#include <unordered_map>

namespace corvane {
namespace {

std::optional<std::int64_t> shapedCap(const ThrottlePlan& plan) {
  if (plan.capBitsPerSecond && *plan.capBitsPerSecond >= lowestShapedBitsPerSecond) return plan.capBitsPerSecond;
  return std::nullopt;
}

// Each endpoint's limit: the first shaped target that names it.
std::unordered_map<ThrottleEndpoint, std::int64_t> limits(const ThrottlePlan& plan) {
  std::unordered_map<ThrottleEndpoint, std::int64_t> out;
  for (const ThrottleTarget& target : plan.targets) {
    if (target.bitsPerSecond < lowestShapedBitsPerSecond) continue;
    for (const ThrottleEndpoint& endpoint : target.endpoints) out.try_emplace(endpoint, target.bitsPerSecond);
  }
  return out;
}

}  // namespace

std::optional<std::string> shapesMoreThanInForce(const ThrottlePlan& inForce, const ThrottlePlan& proposed) {
  if (!proposed.needsShaping()) return std::nullopt;
  // No interface named is every interface but loopback.
  const bool shapedBefore = inForce.needsShaping();
  if (!shapedBefore) return "traffic is shaped where none was";
  if (inForce.interface && proposed.interface != inForce.interface) return "another interface is shaped";
  const std::optional<std::int64_t> capBefore = shapedCap(inForce);
  if (const std::optional<std::int64_t> cap = shapedCap(proposed); cap && (!capBefore || *cap < *capBefore)) {
    return "a cap is added or lowered";
  }
  const std::unordered_map<ThrottleEndpoint, std::int64_t> before = limits(inForce);
  for (const auto& [endpoint, rate] : limits(proposed)) {
    const auto it = before.find(endpoint);
    if (it == before.end() || rate < it->second) return "a limit is added or lowered";
  }
  return std::nullopt;
}

}  // namespace corvane
