// The CA status record's JSON form.

#include <gtest/gtest.h>

#include "corvane/shared/inspector/CAStatus.hpp"

namespace corvane {
namespace {

json::Value parsed(const char* text) { return *json::parse(text); }

TEST(CAStatusJson, WritesOnlyThePresentKeys) {
  EXPECT_EQ(json::to(CAStatus{}), parsed(R"({"state":"missing"})"));
  const CAStatus keyMissing{CAStatus::State::keyMissing, "", Date{800000000}, std::nullopt, std::nullopt};
  EXPECT_EQ(json::to(keyMissing), parsed(R"({"state":"keyMissing","commonName":"","notAfter":800000000})"));
  const CAStatus ready{CAStatus::State::ready, "Corvane Inspector CA", Date{800000000.25},
                       std::vector<std::uint8_t>{0x30, 0x82, 0x01}, std::nullopt};
  EXPECT_EQ(
      json::to(ready),
      parsed(R"({"state":"ready","commonName":"Corvane Inspector CA","notAfter":800000000.25,"certificate":"MIIB"})"));
}

TEST(CAStatusJson, EveryStateAndFieldReadsBack) {
  for (CAStatus::State state : {CAStatus::State::missing, CAStatus::State::keyMissing, CAStatus::State::ready,
                                CAStatus::State::renewSoon, CAStatus::State::expired}) {
    const CAStatus status{state, "cn", Date{1.5}, std::vector<std::uint8_t>{1, 2, 3}, true};
    const auto back = json::from<CAStatus>(json::to(status));
    ASSERT_TRUE(back) << back.error().message;
    EXPECT_EQ(*back, status);
  }
}

TEST(CAStatusJson, NeedsAKnownStateAndNothingElse) {
  EXPECT_FALSE(json::from<CAStatus>(parsed(R"({"state":"unknown"})")));
  EXPECT_FALSE(json::from<CAStatus>(parsed(R"({"commonName":"x"})")));
  EXPECT_FALSE(json::from<CAStatus>(parsed(R"({"state":"ready","certificate":"%%"})")));
  const auto onlyState = json::from<CAStatus>(parsed(R"({"state":"expired","commonName":null,"extra":1})"));
  ASSERT_TRUE(onlyState);
  EXPECT_EQ(*onlyState, (CAStatus{CAStatus::State::expired, std::nullopt, std::nullopt, std::nullopt, std::nullopt}));
}

}  // namespace
}  // namespace corvane
