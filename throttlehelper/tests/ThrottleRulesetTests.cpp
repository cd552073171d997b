#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corvane/throttlehelper/ThrottleRuleset.hpp"

namespace corvane {
namespace {

using R = ThrottleRuleset;
using D = ThrottleRuleset::Direction;
using F = ThrottleRuleset::Family;

ThrottlePlan plan(std::optional<std::int64_t> cap, std::vector<ThrottleTarget> targets) {
  return ThrottlePlan{std::nullopt, cap, std::move(targets)};
}

R made(const ThrottlePlan& plan) {
  auto ruleset = R::make(plan);
  EXPECT_TRUE(ruleset.has_value()) << ruleset.error();
  return ruleset.value_or(R{});
}

std::vector<std::uint16_t> classMinors(const R& ruleset) {
  std::vector<std::uint16_t> minors;
  for (const R::Class& c : ruleset.classes) minors.push_back(c.minor);
  return minors;
}

struct EmptyCase {
  const char* name;
  ThrottlePlan plan;
};

class ThrottleRulesetEmptyTest : public ::testing::TestWithParam<EmptyCase> {};

TEST_P(ThrottleRulesetEmptyTest, NothingToShape) { EXPECT_EQ(made(GetParam().plan), R{}); }

INSTANTIATE_TEST_SUITE_P(Cases, ThrottleRulesetEmptyTest,
                         ::testing::Values(EmptyCase{"Empty", ThrottlePlan::empty()},
                                           EmptyCase{"OnlySlowTarget", plan(std::nullopt, {{7999, {{"10.0.0.1", 1}}}})},
                                           EmptyCase{"CapBelowLowest", plan(7999, {{9000, {}}})}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ThrottleRulesetTest, CapAloneIsTheDefaultClassWithNoFilters) {
  const R ruleset = made(plan(8000, {}));
  EXPECT_FALSE(ruleset.empty);
  EXPECT_EQ(ruleset.classes, (std::vector<R::Class>{{R::capClass, 8000}}));
  EXPECT_EQ(ruleset.defaultClass, R::capClass);
  EXPECT_TRUE(ruleset.filters.empty());
}

TEST(ThrottleRulesetTest, SkippedTargetsTakeNoClassNumber) {
  const R ruleset = made(plan(
      std::nullopt, {{7999, {{"10.0.0.1", 1}}}, {8000, {{"10.0.0.2", 2}}}, {9000, {}}, {10000, {{"10.0.0.3", 3}}}}));
  EXPECT_EQ(ruleset.classes, (std::vector<R::Class>{{1, 8000}, {2, 10000}}));
  // Without a cap unclassified traffic passes unshaped.
  EXPECT_EQ(ruleset.defaultClass, std::nullopt);
  ASSERT_EQ(ruleset.filters.size(), 4u);
  EXPECT_EQ(ruleset.filters[0].classMinor, 1);
  EXPECT_EQ(ruleset.filters[1].classMinor, 2);
  EXPECT_EQ(ruleset.filters[2].direction, D::arriving);
}

TEST(ThrottleRulesetTest, AtMost255ProgramClassesAndTheCapStillLast) {
  std::vector<ThrottleTarget> targets;
  for (int i = 0; i < 300; ++i)
    targets.push_back({64000, {{"10.0." + std::to_string(i / 200) + "." + std::to_string(i % 200), std::nullopt}}});
  const R ruleset = made(plan(1000000, targets));
  ASSERT_EQ(ruleset.classes.size(), 256u);
  EXPECT_EQ(ruleset.classes[254].minor, R::lastProgramClass);
  EXPECT_EQ(ruleset.classes.back(), (R::Class{R::capClass, 1000000}));
  EXPECT_EQ(ruleset.filters.size(), 2u * 255u);
}

TEST(ThrottleRulesetTest, LeavingMatchesDestinationAndArrivingMatchesSource) {
  const R ruleset = made(plan(std::nullopt, {{64000, {{"10.0.0.2", 443}}}}));
  ASSERT_EQ(ruleset.filters.size(), 2u);
  const R::Filter& leaving = ruleset.filters[0];
  const R::Filter& arriving = ruleset.filters[1];
  EXPECT_EQ(leaving.direction, D::leaving);
  EXPECT_EQ(leaving.family, F::ipv4);
  EXPECT_EQ(leaving.priority, R::ipv4FilterPriority);
  // Destination address at 16, destination port in the low half of the word at 20.
  EXPECT_EQ(leaving.keys, (std::vector<R::Key>{{0x0a000002u, 0xffffffffu, 16}, {443u, 0x0000ffffu, 20}}));
  // Source address at 12, source port in the high half.
  EXPECT_EQ(arriving.direction, D::arriving);
  EXPECT_EQ(arriving.keys, (std::vector<R::Key>{{0x0a000002u, 0xffffffffu, 12}, {443u << 16, 0xffff0000u, 20}}));
}

TEST(ThrottleRulesetTest, IPv6AddressesAndPrefixesBecomeMaskedWords) {
  const R ruleset = made(plan(std::nullopt, {{64000, {{"fd00:1::5", 8082}, {"10.1.0.0/16", std::nullopt}}}}));
  ASSERT_EQ(ruleset.filters.size(), 4u);
  // Sorted by address text: "10.1.0.0/16" before "fd00:1::5".
  EXPECT_EQ(ruleset.filters[0].keys, (std::vector<R::Key>{{0x0a010000u, 0xffff0000u, 16}}));
  const R::Filter& v6 = ruleset.filters[1];
  EXPECT_EQ(v6.family, F::ipv6);
  EXPECT_EQ(v6.priority, R::ipv6FilterPriority);
  EXPECT_EQ(v6.keys, (std::vector<R::Key>{{0xfd000001u, 0xffffffffu, 24},
                                          {0, 0xffffffffu, 28},
                                          {0, 0xffffffffu, 32},
                                          {5, 0xffffffffu, 36},
                                          {8082u, 0x0000ffffu, 40}}));
  EXPECT_EQ(ruleset.filters[3].keys.front(), (R::Key{0xfd000001u, 0xffffffffu, 8}));
}

TEST(ThrottleRulesetTest, EndpointsSortByAddressTextThenPortWithNoneAsZero) {
  const R ruleset =
      made(plan(std::nullopt, {{64000, {{"10.0.0.9", 80}, {"10.0.0.10", std::nullopt}, {"10.0.0.9", std::nullopt}}}}));
  ASSERT_EQ(ruleset.filters.size(), 6u);
  EXPECT_EQ(ruleset.filters[0].keys, (std::vector<R::Key>{{0x0a00000au, 0xffffffffu, 16}}));
  EXPECT_EQ(ruleset.filters[1].keys, (std::vector<R::Key>{{0x0a000009u, 0xffffffffu, 16}}));
  EXPECT_EQ(ruleset.filters[2].keys.size(), 2u);
}

TEST(ThrottleRulesetTest, AnAddressThatIsNotOneIsRefused) {
  for (const char* address : {"example.com", "10.0.0.1/33", "::1/129", "10.0.0.1/", "10.0.0.1/x", ""}) {
    auto ruleset = R::make(plan(std::nullopt, {{64000, {{address, std::nullopt}}}}));
    ASSERT_FALSE(ruleset.has_value()) << address;
    EXPECT_NE(ruleset.error().find("is not an IP address."), std::string::npos);
  }
}

TEST(ThrottleRulesetTest, ClassesFollowPlanOrderAndSharedEndpointsKeepTheEarlierFirst) {
  const R ruleset =
      made(plan(2000000, {{64000, {{"10.0.0.1", std::nullopt}}}, {128000, {{"10.0.0.1", std::nullopt}}}}));
  EXPECT_EQ(classMinors(ruleset), (std::vector<std::uint16_t>{1, 2, R::capClass}));
  ASSERT_EQ(ruleset.filters.size(), 4u);
  EXPECT_EQ(ruleset.filters[0].classMinor, 1);
  EXPECT_EQ(ruleset.filters[1].classMinor, 2);
}

}  // namespace
}  // namespace corvane
