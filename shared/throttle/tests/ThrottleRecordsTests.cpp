#include <gtest/gtest.h>

#include <string>
#include <unordered_set>

#include "corvane/shared/throttle/ThrottleRecords.hpp"

namespace corvane {
namespace {

ThrottlePlan plan(std::optional<std::int64_t> cap, std::vector<ThrottleTarget> targets) {
  return ThrottlePlan{std::nullopt, cap, std::move(targets)};
}

TEST(ThrottleRecordsTest, EmptyPlanIsOnlyTargetsAndReadsBackEqual) {
  EXPECT_EQ(json::toText(ThrottlePlan::empty()).value(), R"({"targets":[]})");
  EXPECT_EQ(json::fromText<ThrottlePlan>(R"({"targets":[]})").value(), ThrottlePlan::empty());
}

TEST(ThrottleRecordsTest, EndpointPortIsLeftOutWhenAbsentAndNullReadsAsAbsent) {
  EXPECT_EQ(json::toText(ThrottleEndpoint{"10.0.0.1", std::nullopt}).value(), R"({"address":"10.0.0.1"})");
  EXPECT_EQ(json::fromText<ThrottleEndpoint>(R"({"address":"10.0.0.1","port":null})").value(),
            (ThrottleEndpoint{"10.0.0.1", std::nullopt}));
  EXPECT_EQ(json::fromText<ThrottleEndpoint>(R"({"address":"::1","port":443,"other":true})").value(),
            (ThrottleEndpoint{"::1", 443}));
}

TEST(ThrottleRecordsTest, FullPlanRoundTrips) {
  const ThrottlePlan full{"eth0", 1000000, {{64000, {{"10.0.0.2", 443}, {"fd00::1", std::nullopt}}}, {-5, {}}}};
  const std::string text = json::toText(full).value();
  EXPECT_EQ(json::fromText<ThrottlePlan>(text).value(), full);
}

struct BadPlan {
  const char* name;
  const char* text;
};

class ThrottlePlanDecodeFailureTest : public ::testing::TestWithParam<BadPlan> {};

TEST_P(ThrottlePlanDecodeFailureTest, FailsWithASentence) {
  const json::Result<ThrottlePlan> read = json::fromText<ThrottlePlan>(GetParam().text);
  ASSERT_FALSE(read.has_value());
  EXPECT_FALSE(read.error().message.empty());
  EXPECT_EQ(read.error().message.back(), '.');
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ThrottlePlanDecodeFailureTest,
    ::testing::Values(
        BadPlan{"NoTargetsEvenWithACap", R"({"capBitsPerSecond":8000})"}, BadPlan{"TargetsNull", R"({"targets":null})"},
        BadPlan{"PortAboveRange", R"({"targets":[{"bitsPerSecond":1,"endpoints":[{"address":"a","port":65536}]}]})"},
        BadPlan{"PortNegative", R"({"targets":[{"bitsPerSecond":1,"endpoints":[{"address":"a","port":-1}]}]})"},
        BadPlan{"RateAsText", R"({"targets":[{"bitsPerSecond":"8000","endpoints":[]}]})"},
        BadPlan{"RateFraction", R"({"targets":[{"bitsPerSecond":8000.5,"endpoints":[]}]})"},
        BadPlan{"EndpointsMissing", R"({"targets":[{"bitsPerSecond":8000}]})"},
        BadPlan{"AddressMissing", R"({"targets":[{"bitsPerSecond":8000,"endpoints":[{"port":1}]}]})"},
        BadPlan{"InterfaceNumber", R"({"interface":3,"targets":[]})"}, BadPlan{"NotAnObject", R"([])"},
        BadPlan{"NotJSON", R"({"targets":)"}),
    [](const ::testing::TestParamInfo<BadPlan>& info) { return std::string(info.param.name); });

struct ShapingCase {
  const char* name;
  ThrottlePlan plan;
  bool needsShaping;
  std::int64_t appPipes;
};

class ThrottlePlanShapingTest : public ::testing::TestWithParam<ShapingCase> {};

TEST_P(ThrottlePlanShapingTest, NeedsShapingAndCountsPipes) {
  EXPECT_EQ(GetParam().plan.needsShaping(), GetParam().needsShaping);
  EXPECT_EQ(GetParam().plan.appPipes(), GetParam().appPipes);
}

const ThrottleEndpoint endpoint{"10.0.0.1", 80};

INSTANTIATE_TEST_SUITE_P(
    Cases, ThrottlePlanShapingTest,
    ::testing::Values(ShapingCase{"Empty", ThrottlePlan::empty(), false, 0},
                      ShapingCase{"CapBelowLowest", plan(7999, {}), false, 0},
                      ShapingCase{"CapAtLowest", plan(8000, {}), true, 0},
                      ShapingCase{"TargetWithoutEndpoints", plan(std::nullopt, {{8000, {}}}), false, 0},
                      ShapingCase{"TargetWithEndpoint", plan(std::nullopt, {{8000, {endpoint}}}), true, 1},
                      ShapingCase{"ZeroAndNegativeRatesCountAsPipesOnly",
                                  plan(std::nullopt, {{0, {endpoint}}, {-1, {endpoint}}}), false, 2},
                      ShapingCase{"ThreeWithEndpointsOneSlow",
                                  plan(std::nullopt, {{1000, {endpoint}}, {64000, {endpoint}}, {9000, {endpoint}}}),
                                  true, 3}),
    [](const ::testing::TestParamInfo<ShapingCase>& info) { return std::string(info.param.name); });

TEST(ThrottleRecordsTest, StatusFollowsTheAppliedPlanOfEachReply) {
  ThrottleHelperStatus status;
  status.version = "7";
  // A cap below the lowest rate is reported as given while a target is shaped.
  status.update(ThrottleHelperReply::success(plan(5000, {{64000, {endpoint}}})));
  EXPECT_EQ(status, (ThrottleHelperStatus{true, 5000, 1, "7", std::nullopt}));

  status.update(ThrottleHelperReply::failure("Could not load the shaping rules."));
  EXPECT_EQ(status, (ThrottleHelperStatus{false, std::nullopt, 0, "7", "Could not load the shaping rules."}));

  // A reply without "applied" means the empty plan; an ok reply clears the error.
  status.update(json::fromText<ThrottleHelperReply>(R"({"ok":true})").value());
  EXPECT_EQ(status, (ThrottleHelperStatus{false, std::nullopt, 0, "7", std::nullopt}));
}

TEST(ThrottleRecordsTest, ReplyStatusAndStateRoundTripWithOptionalKeysLeftOut) {
  EXPECT_EQ(json::toText(ThrottleHelperReply::failure("Malformed throttle plan.")).value(),
            R"({"applied":{"targets":[]},"message":"Malformed throttle plan.","ok":false})");
  const ThrottleHelperStatus status{true, std::nullopt, 2, "", std::nullopt};
  EXPECT_EQ(json::toText(status).value(), R"({"appPipes":2,"shaping":true,"version":""})");
  EXPECT_EQ(json::fromText<ThrottleHelperStatus>(json::toText(status).value()).value(), status);
  const ThrottleHelperState state{plan(9000, {})};
  EXPECT_EQ(json::fromText<ThrottleHelperState>(json::toText(state).value()).value(), state);
  EXPECT_FALSE(json::fromText<ThrottleHelperState>(R"({})").has_value());
}

TEST(ThrottleRecordsTest, EndpointsHashAndCompareOverBothFields) {
  std::unordered_set<ThrottleEndpoint> set{{"10.0.0.1", 80}, {"10.0.0.1", std::nullopt}, {"10.0.0.1", 0}};
  EXPECT_EQ(set.size(), 3u);
  EXPECT_TRUE(set.contains(ThrottleEndpoint{"10.0.0.1", std::nullopt}));
  EXPECT_NE((ThrottleEndpoint{"10.0.0.1", 0}), (ThrottleEndpoint{"10.0.0.1", std::nullopt}));
}

}  // namespace
}  // namespace corvane
