#pragma once
// The user's throttle configuration and the rate arithmetic around it: a rate with its bounds,
// the two units a rate is typed in, its text, the parser for typed rates, the cap slider's
// logarithmic scale and which per-program limits are in force. Plain values; the centre owns the
// live copy and ThrottleConfigStore keeps it in throttle.json.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/platform/Json.hpp"
#include "corvane/platform/Uuid.hpp"
#include "corvane/shared/throttle/ThrottleRecords.hpp"

namespace corvane {

enum class RateUnit { kilobytesPerSecond, megabitsPerSecond };

struct RateUnitInfo {
  static constexpr RateUnit all[] = {RateUnit::kilobytesPerSecond, RateUnit::megabitsPerSecond};
  static std::int64_t bitsPerUnit(RateUnit unit);
  // "KB/s", "Mb/s".
  static std::string_view shortText(RateUnit unit);
  static std::string_view rawValue(RateUnit unit);
  static std::optional<RateUnit> fromRawValue(std::string_view text);
};

struct ThrottleRate {
  // Below it a rate is no rate; lowestShapedBitsPerSecond, which the helper holds to as well.
  static constexpr std::int64_t minimumBitsPerSecond = lowestShapedBitsPerSecond;
  static constexpr std::int64_t maximumBitsPerSecond = 10'000'000'000;
  static constexpr std::int64_t sliderFloorBitsPerSecond = 256'000;
  static constexpr std::int64_t sliderCeilingBitsPerSecond = 1'000'000'000;
  static constexpr double sliderBase = 3906.25;
  // From here up a rate is written in Mb/s.
  static constexpr std::int64_t megabitSwitchOver = 1'000'000;

  // 0: no rate set. The constructor clamps; a decoded file's value is kept as it stands.
  std::int64_t bitsPerSecond = 0;

  ThrottleRate() = default;
  // Below the minimum gives 0, above the maximum the maximum.
  explicit ThrottleRate(std::int64_t bits);
  static ThrottleRate unclamped(std::int64_t bits);

  // "8 Mb/s", "1.5 KB/s": whole quotients without decimals, others with one (a point, whatever
  // the locale).
  std::string label(RateUnit unit) const;
  // In Mb/s from the switch-over up, else in KB/s.
  std::string label() const;
  bool limits() const { return bitsPerSecond >= minimumBitsPerSecond; }

  // What the user typed ("8 Mb/s", "1,5 mbit", "100 KB/s"); a bare number is bits per second.
  // None for text that does not read or comes to less than the minimum.
  static std::optional<ThrottleRate> parse(std::string_view text);
  // The cap slider: position 0..1 (clamped) on a logarithmic scale from the floor to the ceiling.
  static ThrottleRate fromSlider(double position);
  double sliderPosition() const;

  auto operator<=>(const ThrottleRate&) const = default;
};

struct ThrottleCap {
  bool enabled = false;
  ThrottleRate rate;
  bool inForce() const { return enabled && rate.limits(); }
  bool operator==(const ThrottleCap&) const = default;
};

struct AppThrottleRule {
  Uuid id = Uuid::random();
  // The program's signing identifier when it has a non-empty one, else its executable's path.
  std::string appKey;
  std::string label;
  ThrottleRate rate;
  bool enabled = true;
  bool inForce() const { return enabled && rate.limits(); }
  bool operator==(const AppThrottleRule&) const = default;
};

struct ThrottleConfig {
  ThrottleCap cap;
  // In the order they were added.
  std::vector<AppThrottleRule> apps;
  RateUnit preferredUnit = RateUnit::megabitsPerSecond;

  // The rules enabled at a rate that limits, in the order of apps.
  std::vector<AppThrottleRule> activeRules() const;
  bool operator==(const ThrottleConfig&) const = default;
};

}  // namespace corvane

namespace corvane::json {
template <>
struct Codec<ThrottleRate> {
  static Value write(const ThrottleRate&, DateForm);
  static ThrottleRate read(const Reader&, DateForm);
};
template <>
struct Codec<ThrottleCap> {
  static Value write(const ThrottleCap&, DateForm);
  static ThrottleCap read(const Reader&, DateForm);
};
template <>
struct Codec<AppThrottleRule> {
  static Value write(const AppThrottleRule&, DateForm);
  static AppThrottleRule read(const Reader&, DateForm);
};
template <>
struct Codec<ThrottleConfig> {
  static Value write(const ThrottleConfig&, DateForm);
  static ThrottleConfig read(const Reader&, DateForm);
};
}  // namespace corvane::json
