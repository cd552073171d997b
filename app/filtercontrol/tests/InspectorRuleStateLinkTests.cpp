// The breakpoint state's two sources: the filter's link (its reading of replies and its answers
// without a filter) and demo mode's held items, hit counts and answers.

#include <gtest/gtest.h>

#include "corvane/app/filtercontrol/DemoInspectorRuleState.hpp"
#include "corvane/app/filtercontrol/FilterInspectorRuleStateLink.hpp"
#include "corvane/platform/sim/ManualClock.hpp"

namespace corvane {
namespace {

TEST(FilterInspectorRuleStateLink, TellsARefusalFromAnAnswerNeverReceived) {
  EXPECT_EQ(FilterInspectorRuleStateLink::outcome(true, true), InspectorPauseOutcome::accepted);
  EXPECT_EQ(FilterInspectorRuleStateLink::outcome(true, false), InspectorPauseOutcome::refused);
  EXPECT_EQ(FilterInspectorRuleStateLink::outcome(false, false), InspectorPauseOutcome::notDelivered);
}

TEST(FilterInspectorRuleStateLink, DecodesTheFiltersStateAndNothingElse) {
  InspectorRuleState state;
  state.paused = demoPausedItems(Date{700'000'000});
  state.hits = {{Uuid::random().text(), 3}};
  const std::optional<InspectorRuleState> read = FilterInspectorRuleStateLink::decoded(json::to(state));
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(*read, state);
  EXPECT_FALSE(FilterInspectorRuleStateLink::decoded(json::Value::array()).has_value());
}

TEST(FilterInspectorRuleStateLink, WithoutAFilterEveryRequestAnswersAtOnce) {
  FilterInspectorRuleStateLink link(nullptr, nullptr);
  bool fetched = false;
  link.fetchRuleState([&](std::optional<InspectorRuleState> state) { fetched = !state.has_value(); });
  EXPECT_TRUE(fetched);
  std::optional<InspectorPauseOutcome> outcome;
  link.resolvePause(Uuid::random(), InspectorPauseDecision::unchanged(),
                    [&](InspectorPauseOutcome got) { outcome = got; });
  EXPECT_EQ(outcome, InspectorPauseOutcome::notDelivered);
}

struct DemoRuleStateTest : ::testing::Test {
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date{700'000'000});
  DemoInspectorRuleState demo{nullptr, clock};

  InspectorRuleState fetch() {
    InspectorRuleState got;
    demo.fetchRuleState([&](std::optional<InspectorRuleState> state) { got = state.value_or(InspectorRuleState{}); });
    return got;
  }
  InspectorPauseOutcome answer(const Uuid& id) {
    InspectorPauseOutcome got = InspectorPauseOutcome::notDelivered;
    demo.resolvePause(id, InspectorPauseDecision::unchanged(), [&](InspectorPauseOutcome outcome) { got = outcome; });
    return got;
  }
};

TEST_F(DemoRuleStateTest, HoldsThreeItemsOfItsBreakpointsAndCountsEveryRule) {
  const InspectorRuleState state = fetch();
  ASSERT_EQ(state.paused.size(), 3u);
  EXPECT_EQ(state.paused[1].phase, InspectorPausedItem::Phase::response);
  const std::vector<InspectorRule> rules = demoInspectorRules();
  for (const InspectorPausedItem& item : state.paused) {
    const auto rule = std::ranges::find(rules, item.ruleID, &InspectorRule::id);
    ASSERT_NE(rule, rules.end());
    EXPECT_NE(rule->action.as<BreakpointOptions>(), nullptr);
    EXPECT_GT(item.deadline, clock->now());
  }
  for (const InspectorRule& rule : rules) EXPECT_TRUE(state.hits.contains(rule.id.text())) << rule.title;
  std::int64_t before = 0, after = 0;
  for (const auto& [key, count] : state.hits) before += count;
  for (int poll = 0; poll < 6; ++poll) fetch();
  for (const auto& [key, count] : fetch().hits) after += count;
  EXPECT_GT(after, before) << "traffic goes on";
}

TEST_F(DemoRuleStateTest, AnAnsweredItemLeavesAndASecondAnswerIsTooLate) {
  const Uuid first = fetch().paused.front().id;
  EXPECT_EQ(answer(first), InspectorPauseOutcome::accepted);
  EXPECT_EQ(fetch().paused.size(), 2u);
  EXPECT_EQ(answer(first), InspectorPauseOutcome::refused);
}

TEST_F(DemoRuleStateTest, ItemsGoOnAtTheirDeadlineAndAFreshSetIsHeldLater) {
  fetch();
  clock->advance(std::chrono::seconds(61));
  EXPECT_TRUE(fetch().paused.empty());
  clock->advance(std::chrono::seconds(21));
  EXPECT_EQ(fetch().paused.size(), 3u);
}

}  // namespace
}  // namespace corvane
