#pragma once
// What the throttle detail shows, computed without a screen: the shaper banner by the helper's
// state, the rate texts and their tones, the cap entry's two readings, the per-program rows (with
// the servers they share with other limits: the helper slows by server, so programs that reach a
// limited server share that server's limit) and the programs offered for a new limit.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/app/kit/Tone.hpp"
#include "corvane/app/throttle/ThrottleCenter.hpp"
#include "corvane/app/throttle/ThrottleConfig.hpp"
#include "corvane/app/throttle/ThrottleHelperClient.hpp"
#include "corvane/shared/records/FlowEvent.hpp"

namespace corvane {

namespace throttle_texts {
inline constexpr std::string_view unlimited = "Unlimited";
inline constexpr std::string_view shaperBanner =
    "The shaper runs as a small daemon an administrator turns on once. Without it the cap is saved but not "
    "applied.";
inline constexpr std::string_view installShaper = "Install Shaper";
inline constexpr std::string_view globalCap = "Global cap";
inline constexpr std::string_view ratePlaceholder = "Rate";
inline constexpr std::string_view set = "Set";
inline constexpr std::string_view capExplanation =
    "Caps everything this computer sends and receives to one aggregate rate. Travel light on a tethered or small "
    "plan; nothing is ever cut, only slowed.";
inline constexpr std::string_view perAppLimits = "Per app limits";
inline constexpr std::string_view limitAnApp = "Limit an app...";
inline constexpr std::string_view noLimitsExplanation =
    "Limit one app by name, whatever else is going on. Corvane maps the app to the addresses it uses, which a cap "
    "on its own cannot.";
inline constexpr std::string_view sharedServers =
    "A limit slows the servers its app uses: other apps reaching the same server share that limit.";
inline constexpr std::string_view remove = "Remove";
}  // namespace throttle_texts

struct ThrottleDetailContent {
  // At most this many programs in the "Limit an app..." menu.
  static constexpr std::size_t offeredLimit = 20;
  // A new limit's rate without a cap in force.
  static constexpr std::int64_t defaultLimitBitsPerSecond = 1'000'000;

  struct Row {
    Uuid id;
    std::string appKey;
    std::string label;
    std::string rateText;
    bool enabled = false;
    // "Shares a server with Sync and rsync." when another limit's program uses one of its servers.
    std::optional<std::string> sharing;
    bool operator==(const Row&) const = default;
  };
  struct OfferedProgram {
    std::string key;
    std::string label;
    bool operator==(const OfferedProgram&) const = default;
  };

  // "Unlimited" below the minimum, else the rate's own text (Mb/s from 1 Mb/s up).
  static std::string rateText(const ThrottleRate& rate);
  // Accent while the cap is in force; secondary otherwise, also when a rate is stored.
  static tones::Tone capTone(const ThrottleCap& cap);
  // The shaper banner shows while the helper is not enabled.
  static bool showsShaperBanner(const ThrottleHelperClient::State& state);

  // The bit count of a typed cap: as typed, else with the preferred unit appended; none for an
  // empty entry or one that reads neither way.
  static std::optional<std::int64_t> capEntry(std::string_view typed, RateUnit preferred);
  // Whether "Set" is enabled for what is typed.
  static bool canSet(std::string_view typed, RateUnit preferred);

  static std::vector<Row> rows(const ThrottleConfig& config, const ThrottleCenter::EndpointTable& endpoints);
  // Newest first, one per program key, none already limited, at most offeredLimit; the label is
  // the executable's file name without its extension.
  static std::vector<OfferedProgram> offeredPrograms(const std::vector<FlowEvent>& newestFirst,
                                                     const ThrottleConfig& config);
  // The cap's rate while it limits, else 1 Mb/s.
  static std::int64_t startingRate(const ThrottleConfig& config);
};

}  // namespace corvane
