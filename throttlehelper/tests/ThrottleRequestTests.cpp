#include <gtest/gtest.h>

#include "corvane/throttlehelper/ThrottleRequest.hpp"

namespace corvane {
namespace {

ThrottleRequest decoded(const char* text) { return ThrottleRequest::decode(json::parse(text).value()); }

TEST(ThrottleRequestTest, KnownSelectorsWithAnId) {
  EXPECT_TRUE(std::holds_alternative<ThrottleRequest::Hello>(decoded(R"({"id":1,"method":"helloWithReply:"})").call));
  EXPECT_TRUE(
      std::holds_alternative<ThrottleRequest::Clear>(decoded(R"({"id":2,"method":"clearWithReply:","args":[]})").call));
  EXPECT_TRUE(std::holds_alternative<ThrottleRequest::FetchStatus>(
      decoded(R"({"id":3,"method":"fetchStatusWithReply:","args":[]})").call));
  const ThrottleRequest apply =
      decoded(R"({"id":4,"method":"applyPlan:withReply:","args":[{"capBitsPerSecond":9000,"targets":[]}]})");
  EXPECT_EQ(apply.id, 4);
  ASSERT_TRUE(std::holds_alternative<ThrottleRequest::Apply>(apply.call));
  EXPECT_EQ(std::get<ThrottleRequest::Apply>(apply.call).plan, (ThrottlePlan{std::nullopt, 9000, {}}));
}

TEST(ThrottleRequestTest, APlanArgumentThatIsNotAPlanIsMalformed) {
  for (const char* text :
       {R"({"id":5,"method":"applyPlan:withReply:","args":[{"capBitsPerSecond":9000}]})",
        R"({"id":5,"method":"applyPlan:withReply:","args":["{\"targets\":[]}"]})",
        R"({"id":5,"method":"applyPlan:withReply:","args":[]})", R"({"id":5,"method":"applyPlan:withReply:"})"}) {
    const ThrottleRequest request = decoded(text);
    ASSERT_TRUE(std::holds_alternative<ThrottleRequest::Apply>(request.call)) << text;
    EXPECT_FALSE(std::get<ThrottleRequest::Apply>(request.call).plan.has_value()) << text;
    EXPECT_EQ(request.id, 5);
  }
}

TEST(ThrottleRequestTest, FramesWithoutAnIdOrAKnownSelectorAreUnknown) {
  for (const char* text : {R"({"method":"clearWithReply:"})", R"({"id":"1","method":"clearWithReply:"})",
                           R"({"id":1,"method":"rm -rf"})", R"({"id":1})", R"({"id":1,"method":7})", R"([1])"}) {
    EXPECT_TRUE(std::holds_alternative<ThrottleRequest::Unknown>(decoded(text).call)) << text;
  }
  EXPECT_FALSE(decoded(R"({"method":"clearWithReply:"})").id.has_value());
}

}  // namespace
}  // namespace corvane
