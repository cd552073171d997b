#include <gtest/gtest.h>

#include "corvane/shared/inspector/PassThroughReason.hpp"

namespace corvane {
namespace {

using C = PassThroughReason::Case;

TEST(PassThroughReason, EveryValueRoundTripsInItsForm) {
  std::vector<PassThroughReason> values;
  for (ExclusionCategory category : allExclusionCategories) {
    values.push_back(PassThroughReason::excluded(category));
  }
  for (C kind : {C::pinned, C::decryptionOff, C::caNotReady, C::noServerName, C::unsupportedALPN, C::rawTLS}) {
    values.push_back(PassThroughReason::of(kind));
  }
  ASSERT_EQ(values.size(), 12u);
  for (const PassThroughReason& value : values) {
    EXPECT_EQ(json::from<PassThroughReason>(json::to(value)), value) << json::to(value).dump();
  }
  EXPECT_EQ(json::to(PassThroughReason::excluded(ExclusionCategory::healthAndGovernment)),
            json::Value::parse(R"({"excluded":{"_0":"healthAndGovernment"}})"));
  EXPECT_EQ(json::to(PassThroughReason::of(C::unsupportedALPN)), json::Value::parse(R"({"unsupportedALPN":{}})"));
}

TEST(PassThroughReason, Decoding) {
  const std::pair<const char*, std::optional<PassThroughReason>> cases[] = {
      {R"({"pinned":{},"note":1})", PassThroughReason::of(C::pinned)},
      {R"({"pinned":{"extra":true}})", PassThroughReason::of(C::pinned)},
      {R"({"excluded":{"_0":"banking"}})", PassThroughReason::excluded(ExclusionCategory::banking)},
      {R"({"pinned":true})", std::nullopt},
      {R"({"excluded":{}})", std::nullopt},
      {R"({"excluded":{"_0":"shopping"}})", std::nullopt},
      {R"({"pinned":{},"rawTLS":{}})", std::nullopt},
      {R"({"note":{}})", std::nullopt},
      {R"("pinned")", std::nullopt},
  };
  for (const auto& [text, expected] : cases) {
    json::Result<PassThroughReason> read = json::fromText<PassThroughReason>(text);
    EXPECT_EQ(read.has_value(), expected.has_value()) << text;
    if (read && expected) {
      EXPECT_EQ(*read, *expected) << text;
    }
  }
  EXPECT_EQ(json::fromText<PassThroughReason>(R"({"pinned":{},"rawTLS":{}})").error().message,
            "Invalid number of keys found, expected one.");
  EXPECT_EQ(json::fromText<PassThroughReason>(R"({})").error().message, "Invalid number of keys found, expected one.");
}

}  // namespace
}  // namespace corvane
