// The request and plan decoders against many mangled frames (byte changes, cuts, repeats of valid
// seeds), with the promises a fuzzer would hold them to: nothing throws, a plan that decodes
// writes back to an equal plan, and its rule set keeps to the shaper's limits. The fuzz targets'
// clang cannot build std::expected here, so this runs in the ordinary test run instead.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "MangledInput.hpp"
#include "corvane/throttlehelper/ThrottleRequest.hpp"
#include "corvane/throttlehelper/ThrottleRuleset.hpp"

namespace corvane {
namespace {

const std::vector<std::string> seeds{
    R"({"id":1,"method":"applyPlan:withReply:","args":[{"interface":"eth0","capBitsPerSecond":1000000,"targets":[{"bitsPerSecond":64000,"endpoints":[{"address":"10.0.0.2","port":443},{"address":"fd00::1/64"}]}]}]})",
    R"({"id":2,"method":"clearWithReply:","args":[]})",
    R"({"capBitsPerSecond":8000,"targets":[{"bitsPerSecond":7999,"endpoints":[{"address":"10.0.0.9","port":80},{"address":"10.0.0.10"}]}]})",
    R"({"id":3,"method":"applyPlan:withReply:","args":[{"targets":[{"bitsPerSecond":9000,"endpoints":[{"address":"::ffff:10.0.0.1/120","port":0}]}]}]})"};

void checkPlan(const ThrottlePlan& plan, const std::string& input) {
  auto text = json::toText(plan);
  ASSERT_TRUE(text.has_value()) << input;
  EXPECT_EQ(json::fromText<ThrottlePlan>(*text).value_or(ThrottlePlan{"unequal"}), plan) << input;
  auto ruleset = ThrottleRuleset::make(plan);
  if (!ruleset) return;
  EXPECT_EQ(ruleset->empty, !plan.needsShaping()) << input;
  EXPECT_LE(ruleset->classes.size(), 256u) << input;
  std::size_t endpoints = 0;
  for (const ThrottleTarget& target : plan.targets) endpoints += target.endpoints.size();
  EXPECT_LE(ruleset->filters.size(), 2 * endpoints) << input;
  for (const ThrottleRuleset::Filter& filter : ruleset->filters) {
    for (const ThrottleRuleset::Key& key : filter.keys) EXPECT_EQ(key.value & ~key.mask, 0u) << input;
  }
}

TEST(ThrottleDecoderMutationTest, MangledFramesNeverThrowAndDecodedPlansKeepTheirPromises) {
  std::mt19937 random(20261228);
  const std::string alphabet = "{}[]\":,0123456789-.eE/: abcdefnrtul\\\x7f\xff";
  int plans = 0;
  for (int round = 0; round < 20000; ++round) {
    const std::string input = testing::mangled(seeds[random() % seeds.size()], random, {alphabet, 4, 8, 24});
    json::Result<json::Value> value = json::parse(input);
    if (!value) continue;
    ThrottleRequest request;
    ASSERT_NO_THROW(request = ThrottleRequest::decode(*value)) << input;
    if (const auto* apply = std::get_if<ThrottleRequest::Apply>(&request.call); apply && apply->plan) {
      checkPlan(*apply->plan, input);
      ++plans;
    }
    if (json::Result<ThrottlePlan> plan = json::from<ThrottlePlan>(*value)) {
      checkPlan(*plan, input);
      ++plans;
    }
  }
  // The mangling must leave enough valid plans for the checks above to mean something.
  EXPECT_GT(plans, 1000);
}

}  // namespace
}  // namespace corvane
