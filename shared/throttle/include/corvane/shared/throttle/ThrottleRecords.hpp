#pragma once
// The records of bandwidth shaping that the application and the throttle helper share: the plan
// the application sends (a cap and per-program limits already resolved to remote endpoints), the
// helper's reply and status, and its state file. Both sides compile this one definition, so the
// keys and optionality here bind the two.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/platform/Json.hpp"

namespace corvane {

// The lowest rate ever shaped, in bits per second: a cap or a target below it counts as absent.
inline constexpr std::int64_t lowestShapedBitsPerSecond = 8000;

struct ThrottleEndpoint {
  // IPv4 dotted or IPv6 text, as the application resolved it.
  std::string address;
  // Absent: every port of the address.
  std::optional<std::uint16_t> port;

  bool operator==(const ThrottleEndpoint&) const = default;
};

struct ThrottleTarget {
  std::int64_t bitsPerSecond = 0;
  std::vector<ThrottleEndpoint> endpoints;

  bool operator==(const ThrottleTarget&) const = default;
};

struct ThrottlePlan {
  // Absent: every interface but loopback.
  std::optional<std::string> interface;
  std::optional<std::int64_t> capBitsPerSecond;
  // In the application's order, which decides the class numbers.
  std::vector<ThrottleTarget> targets;

  // No interface, no cap, no targets.
  static ThrottlePlan empty() { return {}; }
  // A cap of at least the lowest shaped rate, or a target at such a rate with an endpoint.
  bool needsShaping() const;
  // Targets with at least one endpoint, whatever their rate.
  std::int64_t appPipes() const;

  bool operator==(const ThrottlePlan&) const = default;
};

struct ThrottleHelperState {
  ThrottlePlan plan;
  bool operator==(const ThrottleHelperState&) const = default;
};

struct ThrottleHelperReply {
  bool ok = false;
  std::optional<std::string> message;
  // A reply without it means the empty plan.
  std::optional<ThrottlePlan> applied;

  ThrottlePlan appliedPlan() const { return applied.value_or(ThrottlePlan::empty()); }

  static ThrottleHelperReply success(ThrottlePlan applied) { return {true, std::nullopt, std::move(applied)}; }
  static ThrottleHelperReply failure(std::string message) { return {false, std::move(message), ThrottlePlan::empty()}; }

  bool operator==(const ThrottleHelperReply&) const = default;
};

struct ThrottleHelperStatus {
  bool shaping = false;
  std::optional<std::int64_t> capBitsPerSecond;
  std::int64_t appPipes = 0;
  std::string version;
  std::optional<std::string> lastError;

  // The status after `reply`: its plan in force, and its message while it is not ok. The version
  // is kept.
  void update(const ThrottleHelperReply& reply);

  bool operator==(const ThrottleHelperStatus&) const = default;
};

// The user-facing sentences of the helper's replies.
namespace throttle_messages {
inline constexpr std::string_view malformedPlan = "Malformed throttle plan.";
inline constexpr std::string_view classFailed = "Could not configure the shaper pipe.";
inline constexpr std::string_view rulesFailed = "Could not load the shaping rules.";
// A root queueing discipline of another program's (not the kernel's default) is left alone.
inline constexpr std::string_view foreignQdisc =
    "Could not configure the shaper pipe: another program already shapes the traffic of this interface.";
}  // namespace throttle_messages

}  // namespace corvane

template <>
struct std::hash<corvane::ThrottleEndpoint> {
  std::size_t operator()(const corvane::ThrottleEndpoint& endpoint) const noexcept {
    const std::size_t a = std::hash<std::string>{}(endpoint.address);
    const std::size_t p = endpoint.port ? std::hash<std::uint32_t>{}(*endpoint.port + 1u) : 0;
    return a ^ (p + 0x9e3779b97f4a7c15ULL + (a << 6) + (a >> 2));
  }
};

namespace corvane::json {
template <>
struct Codec<ThrottleEndpoint> {
  static Value write(const ThrottleEndpoint&, DateForm);
  static ThrottleEndpoint read(const Reader&, DateForm);
};
template <>
struct Codec<ThrottleTarget> {
  static Value write(const ThrottleTarget&, DateForm);
  static ThrottleTarget read(const Reader&, DateForm);
};
template <>
struct Codec<ThrottlePlan> {
  static Value write(const ThrottlePlan&, DateForm);
  static ThrottlePlan read(const Reader&, DateForm);
};
template <>
struct Codec<ThrottleHelperState> {
  static Value write(const ThrottleHelperState&, DateForm);
  static ThrottleHelperState read(const Reader&, DateForm);
};
template <>
struct Codec<ThrottleHelperReply> {
  static Value write(const ThrottleHelperReply&, DateForm);
  static ThrottleHelperReply read(const Reader&, DateForm);
};
template <>
struct Codec<ThrottleHelperStatus> {
  static Value write(const ThrottleHelperStatus&, DateForm);
  static ThrottleHelperStatus read(const Reader&, DateForm);
};
}  // namespace corvane::json
