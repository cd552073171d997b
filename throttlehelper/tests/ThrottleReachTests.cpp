// Which plans slow other users' traffic more than the plan in force: the shaper matches by
// endpoint, so every new or tighter limit or cap does, whoever's program it was made for.

#include "corvane/throttlehelper/ThrottleReach.hpp"

#include <gtest/gtest.h>

namespace corvane {
namespace {

constexpr std::int64_t rate = 1'000'000;

ThrottleTarget target(std::int64_t bitsPerSecond, std::vector<ThrottleEndpoint> endpoints) {
  return {bitsPerSecond, std::move(endpoints)};
}

TEST(ThrottleReach, NewOrTighterShapingSlowsOthersAndLooserShapingDoesNot) {
  const ThrottleEndpoint web{"198.51.100.7", 443};
  const ThrottleEndpoint mail{"198.51.100.8", std::nullopt};
  const ThrottlePlan inForce{"eth0", 4 * rate, {target(rate, {web}), target(2 * rate, {mail})}};
  struct Case {
    const char* name;
    ThrottlePlan inForce;
    ThrottlePlan proposed;
    bool slowsMore;
  };
  const Case cases[] = {
      {"the same plan", inForce, inForce, false},
      {"a higher limit", inForce, {"eth0", 4 * rate, {target(3 * rate, {web}), target(2 * rate, {mail})}}, false},
      {"a limit removed", inForce, {"eth0", 4 * rate, {target(2 * rate, {mail})}}, false},
      {"the cap raised", inForce, {"eth0", 8 * rate, inForce.targets}, false},
      {"the cap removed", inForce, {"eth0", std::nullopt, inForce.targets}, false},
      {"no shaping at all", inForce, ThrottlePlan::empty(), false},
      {"a rate too low to shape", ThrottlePlan::empty(), {std::nullopt, lowestShapedBitsPerSecond - 1, {}}, false},
      {"a target without endpoints", ThrottlePlan::empty(), {std::nullopt, std::nullopt, {target(rate, {})}}, false},
      {"a first plan", ThrottlePlan::empty(), {std::nullopt, std::nullopt, {target(rate, {web})}}, true},
      {"a first cap", ThrottlePlan::empty(), {std::nullopt, 4 * rate, {}}, true},
      {"a lower limit", inForce, {"eth0", 4 * rate, {target(rate / 2, {web}), target(2 * rate, {mail})}}, true},
      {"another endpoint limited",
       inForce,
       {"eth0", 4 * rate, {target(rate, {web, {"203.0.113.9", 80}}), target(2 * rate, {mail})}},
       true},
      {"a port of the address limited instead of the address",
       inForce,
       {"eth0", 4 * rate, {target(rate, {web}), target(2 * rate, {{"198.51.100.8", 25}})}},
       true},
      {"a whole network limited",
       inForce,
       {"eth0", 4 * rate, {target(rate, {web, {"0.0.0.0/0", std::nullopt}}), target(2 * rate, {mail})}},
       true},
      {"the cap lowered", inForce, {"eth0", 2 * rate, inForce.targets}, true},
      {"every interface instead of one", inForce, {std::nullopt, 4 * rate, inForce.targets}, true},
      {"another interface", inForce, {"wlan0", 4 * rate, inForce.targets}, true},
      {"one interface instead of every one", {std::nullopt, 4 * rate, inForce.targets}, inForce, false},
      // Of an endpoint named twice the first limit holds.
      {"a tighter limit put first",
       inForce,
       {"eth0", 4 * rate, {target(rate / 4, {mail}), target(rate, {web}), target(2 * rate, {mail})}},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(shapesMoreThanInForce(c.inForce, c.proposed).has_value(), c.slowsMore);
  }
}

}  // namespace
}  // namespace corvane
