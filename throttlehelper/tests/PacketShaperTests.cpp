#include <gtest/gtest.h>

#include <memory>

#include "RecordingShaperKernel.hpp"
#include "corvane/throttlehelper/PacketShaper.hpp"

namespace corvane {
namespace {

using testing::RecordingShaperKernel;

constexpr std::uint32_t ourRoot = std::uint32_t{ThrottleRuleset::qdiscMajor} << 16;

ThrottlePlan limited(std::optional<std::string> interface = std::nullopt) {
  return ThrottlePlan{std::move(interface), 1000000, {{64000, {{"10.0.0.2", 443}}}}};
}

class PacketShaperTest : public ::testing::Test {
 protected:
  std::shared_ptr<RecordingShaperKernel> kernel = std::make_shared<RecordingShaperKernel>();
  PacketShaper shaper{kernel};
};

TEST_F(PacketShaperTest, AppliesEveryInterfaceButLoopbackAndTheIFB) {
  kernel->addLink({"wlan0", 3, false, false}, ShaperQdisc{"mq", 0});
  const ThrottleHelperReply reply = shaper.apply(limited());
  EXPECT_EQ(reply, ThrottleHelperReply::success(limited()));
  for (int index : {2, 3, 9}) {
    EXPECT_EQ(kernel->root(index), (ShaperQdisc{"htb", ourRoot})) << index;
    EXPECT_EQ(kernel->callsStartingWith("class " + std::to_string(index)).size(), 2u) << index;
    EXPECT_EQ(kernel->callsStartingWith("filter " + std::to_string(index)).size(), 1u) << index;
  }
  EXPECT_EQ(kernel->callsStartingWith("htb 2"), (std::vector<std::string>{"htb 2 default 256"}));
  EXPECT_EQ(kernel->root(1), (ShaperQdisc{"noqueue", 0}));
  EXPECT_TRUE(kernel->redirected(2));
  EXPECT_TRUE(kernel->redirected(3));
  EXPECT_FALSE(kernel->redirected(1));
  EXPECT_FALSE(kernel->redirected(9));
}

TEST_F(PacketShaperTest, ANamedInterfaceIsTheOnlyOneShaped) {
  kernel->addLink({"wlan0", 3, false, false}, ShaperQdisc{"noqueue", 0});
  EXPECT_TRUE(shaper.apply(limited("wlan0")).ok);
  EXPECT_EQ(kernel->root(3), (ShaperQdisc{"htb", ourRoot}));
  EXPECT_EQ(kernel->root(2), (ShaperQdisc{"pfifo_fast", 0}));
  EXPECT_FALSE(kernel->redirected(2));
}

TEST_F(PacketShaperTest, AnotherProgramsRootQdiscIsLeftAloneAndNothingChanges) {
  kernel->addLink({"wlan0", 3, false, false}, ShaperQdisc{"tbf", 0x80010000});
  const ThrottleHelperReply reply = shaper.apply(limited());
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply.message, std::string(throttle_messages::foreignQdisc));
  EXPECT_EQ(reply.applied, ThrottlePlan::empty());
  EXPECT_EQ(kernel->root(3), (ShaperQdisc{"tbf", 0x80010000}));
  EXPECT_EQ(kernel->root(2), (ShaperQdisc{"pfifo_fast", 0}));
  EXPECT_TRUE(kernel->callsStartingWith("htb").empty());
  EXPECT_TRUE(kernel->callsStartingWith("delete").empty());
}

struct FailureCase {
  const char* name;
  const char* failing;
  std::string_view message;
};

class PacketShaperFailureTest : public PacketShaperTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(PacketShaperFailureTest, TearsEverythingDownAndRepliesTheFailure) {
  kernel->failing = GetParam().failing;
  const ThrottleHelperReply reply = shaper.apply(limited());
  EXPECT_EQ(reply, ThrottleHelperReply::failure(std::string(GetParam().message)));
  kernel->failing.reset();
  ASSERT_TRUE(kernel->root(2).has_value());
  EXPECT_NE(kernel->root(2)->kind, "htb");
  EXPECT_FALSE(kernel->redirected(2));
  EXPECT_FALSE(kernel->hasIFB());
}

INSTANTIATE_TEST_SUITE_P(Cases, PacketShaperFailureTest,
                         ::testing::Values(FailureCase{"Root", "htb 2", throttle_messages::classFailed},
                                           FailureCase{"SecondClass", "class 2 256", throttle_messages::classFailed},
                                           FailureCase{"IFB", "ifb", throttle_messages::classFailed},
                                           FailureCase{"Filter", "filter 9", throttle_messages::rulesFailed},
                                           FailureCase{"Redirect", "redirect 2", throttle_messages::rulesFailed}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PacketShaperTest, LaterClassesAreNotTriedAfterAFailure) {
  kernel->failing = "class 2 1 ";
  EXPECT_FALSE(shaper.apply(limited()).ok);
  EXPECT_TRUE(kernel->callsStartingWith("class 2 256").empty());
  EXPECT_TRUE(kernel->callsStartingWith("ifb").empty());
}

TEST_F(PacketShaperTest, APlanWithNothingToShapeTearsDownAndRepliesTheEmptyPlan) {
  ASSERT_TRUE(shaper.apply(limited()).ok);
  const ThrottleHelperReply reply = shaper.apply(ThrottlePlan{std::nullopt, 5000, {{7999, {{"10.0.0.2", 1}}}}});
  EXPECT_EQ(reply, ThrottleHelperReply::success(ThrottlePlan::empty()));
  EXPECT_EQ(kernel->root(2)->handle, 0u);
  EXPECT_FALSE(kernel->redirected(2));
  EXPECT_FALSE(kernel->hasIFB());
}

TEST_F(PacketShaperTest, TeardownRemovesOnlyItsOwnRoots) {
  kernel->addLink({"wlan0", 3, false, false}, ShaperQdisc{"noqueue", 0});
  ASSERT_TRUE(shaper.apply(limited("wlan0")).ok);
  kernel->addLink({"eth1", 4, false, false}, ShaperQdisc{"htb", 0x00010000});
  shaper.teardown();
  EXPECT_EQ(kernel->root(4), (ShaperQdisc{"htb", 0x00010000}));
  EXPECT_EQ(kernel->root(3)->handle, 0u);
  EXPECT_TRUE(kernel->callsStartingWith("delete root 4").empty());
  EXPECT_FALSE(kernel->hasIFB());
}

TEST_F(PacketShaperTest, AnAddressThatIsNotOneFailsAsTheRules) {
  const ThrottleHelperReply reply = shaper.apply(ThrottlePlan{std::nullopt, std::nullopt, {{64000, {{"host", 1}}}}});
  EXPECT_EQ(reply, ThrottleHelperReply::failure(std::string(throttle_messages::rulesFailed)));
}

TEST_F(PacketShaperTest, AMissingInterfaceFailsAsTheClasses) {
  const ThrottleHelperReply reply = shaper.apply(limited("nope0"));
  EXPECT_EQ(reply, ThrottleHelperReply::failure(std::string(throttle_messages::classFailed)));
}

}  // namespace
}  // namespace corvane
