// The rules store on a link the test answers and a manual clock: the poll loop's timing and its
// viewers, publication only on change, the unreachable filter, and answers with each outcome.

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "ScriptedRuleStateLink.hpp"
#include "corvane/app/inspector/rules/InspectorRulesStore.hpp"
#include "corvane/platform/sim/ManualClock.hpp"
#include "corvane/platform/sim/ManualScheduler.hpp"

namespace corvane {
namespace {

using testing::ScriptedRuleStateLink;
using namespace std::chrono_literals;

InspectorPausedItem held(const char* path) {
  InspectorPausedItem item;
  item.id = Uuid::random();
  item.ruleID = Uuid::random();
  item.ruleTitle = "Checkout";
  item.request.method = "POST";
  item.request.url = std::string("https://shop.example/") + path;
  return item;
}

InspectorRuleState stateOf(std::vector<InspectorPausedItem> items, std::map<std::string, std::int64_t> hits = {}) {
  return {std::move(items), std::move(hits)};
}

std::vector<Uuid> ids(const std::vector<InspectorPausedItem>& items) {
  std::vector<Uuid> out;
  for (const InspectorPausedItem& item : items) out.push_back(item.id);
  return out;
}

struct StoreTest : ::testing::Test {
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>(clock);
  std::shared_ptr<ScriptedRuleStateLink> link = std::make_shared<ScriptedRuleStateLink>();
  InspectorRulesStore store{scheduler};
};

TEST_F(StoreTest, ANewStoreIsReachableAndEmptyAndDoesNotPoll) {
  EXPECT_TRUE(store.isReachable());
  EXPECT_TRUE(store.paused().empty());
  EXPECT_TRUE(store.hits().empty());
  scheduler->advance(5s);
  EXPECT_TRUE(link->fetches.empty());
}

TEST_F(StoreTest, PollsAtOnceThenHalfASecondAfterEachReplyWithoutOverlap) {
  store.start(link);
  ASSERT_EQ(link->fetches.size(), 1u);
  // Waiting for the reply: no second poll however long it takes.
  scheduler->advance(3s);
  EXPECT_EQ(link->fetches.size(), 1u);
  link->reply(stateOf({}));
  scheduler->advance(499ms);
  EXPECT_TRUE(link->fetches.empty());
  scheduler->advance(1ms);
  EXPECT_EQ(link->fetches.size(), 1u);
}

TEST_F(StoreTest, ViewersCountAndOnlyTheLastStopEndsTheLoop) {
  store.start(link);
  store.start(link);
  EXPECT_EQ(link->fetches.size(), 1u) << "a second viewer starts no second loop";
  store.stop();
  link->reply(stateOf({}));
  scheduler->advance(500ms);
  EXPECT_EQ(link->fetches.size(), 1u) << "one viewer left: the loop goes on";
  store.stop();
  link->reply(stateOf({}));
  scheduler->advance(5s);
  EXPECT_TRUE(link->fetches.empty());
  EXPECT_FALSE(store.isPolling());
  store.stop();
  EXPECT_EQ(store.viewers(), 0);
  store.start(link);
  EXPECT_EQ(link->fetches.size(), 1u) << "a new first viewer starts again";
}

TEST_F(StoreTest, APollWaitingWhenTheLastViewerLeavesStillPublishes) {
  store.start(link);
  store.stop();
  const InspectorPausedItem a = held("a");
  link->reply(stateOf({a}));
  EXPECT_EQ(ids(store.paused()), std::vector<Uuid>{a.id});
  scheduler->advance(5s);
  EXPECT_TRUE(link->fetches.empty());
}

TEST_F(StoreTest, ANewLinkWhilePollingServesTheNextPoll) {
  store.start(link);
  auto other = std::make_shared<ScriptedRuleStateLink>();
  store.start(other);
  link->reply(stateOf({}));
  scheduler->advance(500ms);
  EXPECT_TRUE(link->fetches.empty());
  EXPECT_EQ(other->fetches.size(), 1u);
}

TEST_F(StoreTest, UnreachableKeepsTheListsAndTriesAgain) {
  const InspectorPausedItem a = held("a");
  const Uuid rule = Uuid::random();
  store.start(link);
  link->reply(stateOf({a}, {{rule.text(), 4}}));
  QSignalSpy pausedSpy(&store, &InspectorRulesStore::pausedChanged);
  QSignalSpy reach(&store, &InspectorRulesStore::reachableChanged);
  scheduler->advance(500ms);
  link->reply(std::nullopt);
  EXPECT_FALSE(store.isReachable());
  EXPECT_EQ(reach.count(), 1);
  EXPECT_EQ(ids(store.paused()), std::vector<Uuid>{a.id});
  EXPECT_EQ(store.hitsFor(rule), 4);
  EXPECT_EQ(pausedSpy.count(), 0);
  scheduler->advance(500ms);
  ASSERT_EQ(link->fetches.size(), 1u) << "no back-off";
  link->reply(stateOf({a}, {{rule.text(), 4}}));
  EXPECT_TRUE(store.isReachable());
}

TEST_F(StoreTest, WithoutALinkEveryPollIsUnreachable) {
  store.start(nullptr);
  EXPECT_FALSE(store.isReachable());
  scheduler->advance(500ms);
  EXPECT_FALSE(store.isReachable());
  EXPECT_EQ(scheduler->activeTimers(), 1u) << "the loop goes on, for a link given later";
}

TEST_F(StoreTest, AnEqualReplyNotifiesNobodyAndBadHitKeysAreDropped) {
  const InspectorPausedItem a = held("a");
  const Uuid rule = Uuid::random();
  store.start(link);
  QSignalSpy pausedSpy(&store, &InspectorRulesStore::pausedChanged);
  QSignalSpy hitsSpy(&store, &InspectorRulesStore::hitsChanged);
  link->reply(stateOf({a}, {{rule.text(), 7}, {"not-a-rule", 3}}));
  EXPECT_EQ(pausedSpy.count(), 1);
  EXPECT_EQ(hitsSpy.count(), 1);
  EXPECT_EQ(store.hits(), (std::map<Uuid, std::int64_t>{{rule, 7}}));
  scheduler->advance(500ms);
  link->reply(stateOf({a}, {{rule.text(), 7}, {"not-a-rule", 3}}));
  EXPECT_EQ(pausedSpy.count(), 1);
  EXPECT_EQ(hitsSpy.count(), 1);
}

TEST_F(StoreTest, AnAnsweredItemLeavesAtOnceAndStaysHiddenWhileListed) {
  const InspectorPausedItem a = held("a"), b = held("b"), c = held("c");
  store.start(link);
  link->reply(stateOf({a, b, c}));
  std::optional<InspectorPauseOutcome> outcome;
  store.resolve(b.id, InspectorPauseDecision::unchanged(), [&](InspectorPauseOutcome got) { outcome = got; });
  EXPECT_EQ(ids(store.paused()), (std::vector<Uuid>{a.id, c.id}));
  EXPECT_FALSE(outcome.has_value());
  scheduler->advance(500ms);
  link->reply(stateOf({a, b, c}));
  EXPECT_EQ(ids(store.paused()), (std::vector<Uuid>{a.id, c.id}));
  link->answer(InspectorPauseOutcome::accepted);
  EXPECT_EQ(outcome, InspectorPauseOutcome::accepted);
  EXPECT_TRUE(store.answered().contains(b.id));
  scheduler->advance(500ms);
  link->reply(stateOf({a, c}));
  EXPECT_FALSE(store.answered().contains(b.id)) << "forgotten once the filter lists it no more";
}

TEST_F(StoreTest, ARefusedAnswerKeepsTheItemHidden) {
  const InspectorPausedItem a = held("a");
  store.start(link);
  link->reply(stateOf({a}));
  std::optional<InspectorPauseOutcome> outcome;
  store.resolve(a.id, InspectorPauseDecision::unchanged(), [&](InspectorPauseOutcome got) { outcome = got; });
  link->answer(InspectorPauseOutcome::refused);
  EXPECT_EQ(outcome, InspectorPauseOutcome::refused);
  EXPECT_TRUE(store.paused().empty());
  scheduler->advance(500ms);
  link->reply(stateOf({a}));
  EXPECT_TRUE(store.paused().empty());
}

TEST_F(StoreTest, AnAnswerTheFilterNeverGotReturnsTheItemInItsPlace) {
  const InspectorPausedItem a = held("a"), b = held("b");
  store.start(link);
  link->reply(stateOf({a, b}));
  store.resolve(a.id, InspectorPauseDecision::unchanged(), nullptr);
  EXPECT_EQ(ids(store.paused()), std::vector<Uuid>{b.id});
  link->answer(InspectorPauseOutcome::notDelivered);
  EXPECT_EQ(ids(store.paused()), (std::vector<Uuid>{a.id, b.id}));
  EXPECT_FALSE(store.answered().contains(a.id));
}

TEST_F(StoreTest, AnswersWithoutALinkCompleteAtOnceAndUnknownIdsAreStillSent) {
  const InspectorPausedItem a = held("a");
  std::optional<InspectorPauseOutcome> outcome;
  store.resolve(a.id, InspectorPauseDecision::unchanged(), [&](InspectorPauseOutcome got) { outcome = got; });
  EXPECT_EQ(outcome, InspectorPauseOutcome::notDelivered);

  store.start(link);
  link->reply(stateOf({}));
  const Uuid unknown = Uuid::random();
  InspectorPauseDecision drop;
  drop.action = InspectorPauseDecision::Action::drop;
  store.resolve(unknown, drop, nullptr);
  ASSERT_EQ(link->answers.size(), 1u);
  EXPECT_EQ(link->answers.front().id, unknown);
  EXPECT_EQ(link->answers.front().decision, drop);
  EXPECT_TRUE(store.answered().contains(unknown));
}

}  // namespace
}  // namespace corvane
