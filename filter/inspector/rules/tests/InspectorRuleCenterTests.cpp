// The rule centre: held items leave exactly once (decision, time-out or connection end), decisions
// arrive on the holding relay's queue, the table is bounded, and the state and hit counts that
// the application reads. The application's decisions reach it as the service edge decodes them.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "Eventually.hpp"
#include "corvane/filter/inspector/rules/InspectorRuleCenter.hpp"
#include "corvane/platform/linux/ThreadScheduler.hpp"
#include "corvane/platform/sim/ManualClock.hpp"
#include "corvane/platform/sim/ManualScheduler.hpp"
#include "corvane/shared/protocol/FilterCall.hpp"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using Action = InspectorPauseDecision::Action;

const AppIdentity app{"com.example.tool", std::nullopt, "/usr/bin/tool", std::nullopt};

json::Value decisionJSON(std::string_view action) {
  return json::Value{{"action", std::string(action)}, {"delaySeconds", 0}, {"pauseResponse", false}};
}

// The application's resolve as the filter takes it: its arguments decoded at the service edge, then
// the centre's typed call; false when the edge refuses them or no such item waits.
bool resolveAsSent(InspectorRuleCenter& center, std::string_view id, const json::Value& decision) {
  const json::Result<FilterCall> call =
      decodeFilterCall(schema(FilterRequest::resolveInspectorPauseDecisionWithReply), {std::string(id), decision});
  if (!call) return false;
  const auto* resolve = call->as<FilterCall::ResolveInspectorPause>();
  return resolve != nullptr && center.complete(resolve->pause, resolve->decision);
}

// A relay's side of one held item: its queue on a manual clock, the decisions it was resumed with.
struct Relay {
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date{1000});
  std::shared_ptr<ManualScheduler> queue = std::make_shared<ManualScheduler>(clock);
  std::vector<InspectorPauseDecision> resumed;

  InspectorPausedItem item(Date at = Date{1000}, std::string title = "Hold") {
    return InspectorPausedItem::held({Uuid::random(), std::move(title), {true, false}},
                                     InspectorPausedItem::Phase::request, app, at,
                                     EditableRequest{"GET", "https://example.com/", {}, {}, 0, true});
  }
  InspectorRuleCenter::Resume resume() {
    return [this](InspectorPauseDecision decision) { resumed.push_back(std::move(decision)); };
  }
};

TEST(InspectorRuleCenter, TheTableHoldsThirtyTwo) {
  InspectorRuleCenter center;
  Relay relay;
  std::vector<Uuid> ids;
  for (std::size_t i = 0; i < InspectorRuleCenter::capacity; ++i) {
    InspectorPausedItem item = relay.item();
    ids.push_back(item.id);
    ASSERT_TRUE(center.pause(item, relay.queue, relay.resume()));
  }
  const InspectorPausedItem extra = relay.item();
  EXPECT_FALSE(center.pause(extra, relay.queue, relay.resume()));
  EXPECT_EQ(center.ruleState().paused.size(), 32u);
  EXPECT_FALSE(center.withdraw(extra.id)) << "the refused item was not stored";

  EXPECT_TRUE(center.complete(ids[0], InspectorPauseDecision::unchanged()));
  EXPECT_TRUE(center.pause(extra, relay.queue, relay.resume()));
  EXPECT_FALSE(center.pause(relay.item(), relay.queue, relay.resume()));
  EXPECT_TRUE(center.withdraw(ids[1]));
  EXPECT_TRUE(center.pause(relay.item(), relay.queue, relay.resume()));
}

TEST(InspectorRuleCenter, EachItemLeavesOnce) {
  InspectorRuleCenter center;
  Relay relay;
  const InspectorPausedItem a = relay.item();
  const InspectorPausedItem b = relay.item();
  ASSERT_TRUE(center.pause(a, relay.queue, relay.resume()));
  ASSERT_TRUE(center.pause(b, relay.queue, relay.resume()));

  // Resolved twice: one decision reaches the relay, the second call finds nothing.
  const InspectorPauseDecision drop{Action::drop, {}, {}, 0, false};
  EXPECT_TRUE(center.complete(a.id, drop));
  EXPECT_FALSE(center.complete(a.id, drop));
  EXPECT_FALSE(center.withdraw(a.id)) << "withdrawing after a decision";
  EXPECT_TRUE(relay.resumed.empty()) << "the decision is delivered on the relay's queue, not at once";
  EXPECT_EQ(relay.queue->runPending(), 1u);
  EXPECT_EQ(relay.resumed, std::vector<InspectorPauseDecision>{drop});

  // Withdrawn: never resumed, and a decision after it is refused.
  EXPECT_TRUE(center.withdraw(b.id));
  EXPECT_FALSE(center.withdraw(b.id));
  EXPECT_FALSE(center.complete(b.id, drop));
  EXPECT_FALSE(resolveAsSent(center, b.id.text(), decisionJSON("drop")));
  relay.queue->runPending();
  EXPECT_EQ(relay.resumed.size(), 1u);
  EXPECT_FALSE(center.complete(Uuid::random(), drop)) << "an id never held";
}

TEST(InspectorRuleCenter, ResolvedAsTheEdgeReadsTheIdAndTheDecision) {
  InspectorRuleCenter center;
  Relay relay;
  const InspectorPausedItem item = relay.item();
  ASSERT_TRUE(center.pause(item, relay.queue, relay.resume()));

  std::string lower = item.id.text();
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  json::Value noDelay = decisionJSON("delay");
  noDelay.erase("delaySeconds");
  EXPECT_FALSE(resolveAsSent(center, lower, noDelay));
  EXPECT_FALSE(resolveAsSent(center, lower, decisionJSON("Delay")));
  EXPECT_FALSE(resolveAsSent(center, lower, json::Value("{\"action\":\"drop\"}")));
  EXPECT_FALSE(resolveAsSent(center, "not-an-id", decisionJSON("drop")));
  EXPECT_FALSE(resolveAsSent(center, lower.substr(1), decisionJSON("drop")));
  EXPECT_EQ(center.ruleState().paused.size(), 1u) << "a decision that cannot be read leaves the item waiting";

  json::Value delay = decisionJSON("delay");
  delay["delaySeconds"] = 5;
  EXPECT_TRUE(resolveAsSent(center, lower, delay));
  relay.queue->runPending();
  EXPECT_EQ(relay.resumed, (std::vector<InspectorPauseDecision>{{Action::delay, {}, {}, 5, false}}));
}

TEST(InspectorRuleCenter, TheDecisionRunsOnTheRelaysQueueEvenFromIt) {
  InspectorRuleCenter center;
  Relay relay;
  const InspectorPausedItem item = relay.item();
  ASSERT_TRUE(center.pause(item, relay.queue, relay.resume()));
  bool resumedDuringCall = true;
  relay.queue->post([&] {
    EXPECT_TRUE(center.complete(item.id, InspectorPauseDecision::unchanged()));
    resumedDuringCall = !relay.resumed.empty();
  });
  EXPECT_EQ(relay.queue->runPending(), 2u);
  EXPECT_FALSE(resumedDuringCall);
  EXPECT_EQ(relay.resumed.size(), 1u);
}

TEST(InspectorRuleCenter, StateAndHits) {
  InspectorRuleCenter center;
  EXPECT_EQ(json::write(json::to(center.ruleState())), R"({"hits":{},"paused":[]})");

  Relay relay;
  const InspectorPausedItem late = relay.item(Date{3000}, "late");
  const InspectorPausedItem early = relay.item(Date{1000}, "early");
  const InspectorPausedItem middle = relay.item(Date{2000}, "middle");
  for (const auto* item : {&late, &early, &middle}) ASSERT_TRUE(center.pause(*item, relay.queue, relay.resume()));

  const Uuid a = *Uuid::parse("0f8fad5b-d9cb-469f-a165-70867728950e");
  const Uuid b = Uuid::random();
  const std::vector<Uuid> exchange{a, b};
  center.recordHits(exchange);
  center.recordHits(exchange);
  center.recordHits(std::vector<Uuid>{b, b});

  const InspectorRuleState state = center.ruleState();
  ASSERT_EQ(state.paused.size(), 3u);
  EXPECT_EQ(state.paused[0], early);
  EXPECT_EQ(state.paused[1], middle);
  EXPECT_EQ(state.paused[2], late);
  EXPECT_EQ(state.hits,
            (std::map<std::string, std::int64_t>{{"0F8FAD5B-D9CB-469F-A165-70867728950E", 2}, {b.text(), 4}}));

  // Counts outlive the items.
  for (const auto* item : {&late, &early, &middle}) center.withdraw(item->id);
  EXPECT_EQ(center.ruleState().hits.at("0F8FAD5B-D9CB-469F-A165-70867728950E"), 2);
  EXPECT_TRUE(center.ruleState().paused.empty());
}

TEST(InspectorRuleCenter, PausesAreLogged) {
  ScopedLogCapture capture;
  InspectorRuleCenter center;
  Relay relay;
  InspectorPausedItem item = relay.item(Date{1000}, "Checkout\nforged line");
  item.phase = InspectorPausedItem::Phase::response;
  ASSERT_TRUE(center.pause(item, relay.queue, relay.resume()));
  item.id = Uuid::random();
  item.app = AppIdentity{std::nullopt, std::nullopt, "/opt/unsigned", std::nullopt};
  ASSERT_TRUE(center.pause(item, relay.queue, relay.resume()));
  EXPECT_TRUE(capture.sink().contains("breakpoint Checkout\\x0aforged line paused a response for com.example.tool"));
  EXPECT_TRUE(capture.sink().contains("paused a response for /opt/unsigned"));
  const auto lines = capture.sink().lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().category, "inspector");
  EXPECT_EQ(lines.back().subsystem, "quillot.corvane.filter");
}

// How a relay uses the centre for a hold's 60 seconds: its own timer withdraws the item and goes
// on unchanged; a decision before that wins, one after it is refused.
TEST(InspectorRuleCenter, HoldTimesOutAfterSixtySecondsOnTheRelaysClock) {
  InspectorRuleCenter center;
  Relay relay;
  std::vector<std::string> outcomes;
  const auto hold = [&](const InspectorPausedItem& item) {
    ASSERT_TRUE(center.pause(item, relay.queue,
                             [&](InspectorPauseDecision d) { outcomes.push_back(std::string(text(d.action))); }));
    relay.queue->scheduleAfter(InspectorPausedItem::holdTime, [&, id = item.id] {
      if (center.withdraw(id)) outcomes.push_back("timed out");
    });
  };
  const InspectorPausedItem decided = relay.item(relay.clock->now());
  const InspectorPausedItem ignored = relay.item(relay.clock->now());
  hold(decided);
  hold(ignored);

  relay.queue->advance(59s);
  EXPECT_TRUE(outcomes.empty());
  EXPECT_TRUE(center.complete(decided.id, {Action::execute, {}, {}, 0, false}));
  relay.queue->runPending();
  relay.queue->advance(999ms);
  EXPECT_EQ(outcomes, std::vector<std::string>{"execute"});
  relay.queue->advance(1ms);
  EXPECT_EQ(outcomes, (std::vector<std::string>{"execute", "timed out"}));
  EXPECT_EQ(ignored.deadline, relay.clock->now());
  EXPECT_FALSE(center.complete(ignored.id, {Action::drop, {}, {}, 0, false})) << "too late";
  relay.queue->advance(60s);
  EXPECT_EQ(outcomes.size(), 2u);
}

// Decisions and time-outs racing on other threads: every item leaves once, and only the ones a
// decision took are resumed.
TEST(InspectorRuleCenter, RacingDecisionsAndWithdrawals) {
  std::atomic<int> resumed{0};
  std::atomic<int> completed{0};
  std::atomic<int> withdrawn{0};
  InspectorRuleCenter center;
  auto queue = std::make_shared<ThreadScheduler>("quillot.corvane.test.rulecenter");
  for (int round = 0; round < 50; ++round) {
    std::vector<Uuid> ids;
    for (std::size_t i = 0; i < InspectorRuleCenter::capacity; ++i) {
      InspectorPausedItem item = InspectorPausedItem::held({Uuid::random(), "race", {true, false}},
                                                           InspectorPausedItem::Phase::request, app, Date{0}, {});
      ids.push_back(item.id);
      ASSERT_TRUE(center.pause(std::move(item), queue, [&](InspectorPauseDecision) { ++resumed; }));
    }
    std::thread decider([&] {
      for (const Uuid& id : ids) completed += center.complete(id, {Action::drop, {}, {}, 0, false}) ? 1 : 0;
    });
    std::thread timer([&] {
      for (auto it = ids.rbegin(); it != ids.rend(); ++it) withdrawn += center.withdraw(*it) ? 1 : 0;
    });
    std::thread hitter([&] { center.recordHits(ids); });
    decider.join();
    timer.join();
    hitter.join();
  }
  EXPECT_EQ(completed + withdrawn, 50 * 32);
  EXPECT_TRUE(testing::eventually([&] { return resumed.load() == completed.load(); }));
  EXPECT_TRUE(center.ruleState().paused.empty());
  EXPECT_EQ(center.ruleState().hits.size(), 50u * 32u);
}

}  // namespace
}  // namespace corvane
