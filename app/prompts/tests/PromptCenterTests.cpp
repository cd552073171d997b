#include "corvane/app/prompts/PromptCenter.hpp"
#include "corvane/platform/sim/ManualClock.hpp"
#include "corvane/platform/sim/ManualScheduler.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>

#include "PromptTestSupport.hpp"

namespace corvane {
namespace {

using namespace std::chrono_literals;

constexpr Date now{800000000};

PromptRequest request(int port, double wait = 30) {
  PromptRequest prompt;
  prompt.id = Uuid::random();
  prompt.event.id = Uuid::random();
  prompt.event.remote.port = static_cast<std::uint16_t>(port);
  prompt.deadline = now + wait;
  return prompt;
}

struct Fixture {
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(now);
  std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>(clock);
  PromptCenter center{scheduler, clock};
  std::shared_ptr<testing::RecordingPromptLink> link = std::make_shared<testing::RecordingPromptLink>();
  int changes = 0;
  std::vector<Uuid> passed;
  Fixture() {
    QObject::connect(&center, &PromptCenter::pendingChanged, [this] { ++changes; });
    QObject::connect(&center, &PromptCenter::deadlinePassed, [this](const Uuid& id) { passed.push_back(id); });
  }
  std::vector<Uuid> ids() const {
    std::vector<Uuid> result;
    for (const auto& prompt : center.pending()) result.push_back(prompt.id);
    return result;
  }
};

TEST(PromptCenter, QueuesInArrivalOrderAndOnlyOncePerId) {
  Fixture f;
  const auto first = request(1);
  const auto second = request(2);
  f.center.enqueue(first);
  f.center.enqueue(second);
  auto again = first;
  again.event.remote.port = 99;  // same id, other content: still the same prompt
  f.center.enqueue(again);
  EXPECT_EQ(f.ids(), (std::vector<Uuid>{first.id, second.id}));
  EXPECT_EQ(f.center.pending().front().event.remote.port, 1);
  EXPECT_EQ(f.changes, 2);
}

TEST(PromptCenter, RemoveDropsTheIdAndAnUnknownIdChangesNothing) {
  Fixture f;
  const auto first = request(1);
  const auto second = request(2);
  f.center.enqueue(first);
  f.center.enqueue(second);
  f.center.remove(Uuid::random());
  EXPECT_EQ(f.changes, 2);
  f.center.remove(first.id);
  EXPECT_EQ(f.ids(), (std::vector<Uuid>{second.id}));
  EXPECT_EQ(f.changes, 3);
  EXPECT_FALSE(f.center.isPending(first.id));
}

TEST(PromptCenter, ResolveDropsTheRequestAndHandsTheAnswerToTheResponder) {
  Fixture f;
  f.center.setLink(f.link);
  const auto& answers = f.link->answers;
  const auto prompt = request(443);
  f.center.enqueue(prompt);
  const PromptDecision decision{Verdict::deny, RuleScope::forever, RuleGranularity::appAndHost};
  f.center.resolve(prompt.id, decision);
  EXPECT_TRUE(f.center.pending().empty());
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].first, prompt.id);
  EXPECT_EQ(answers[0].second, decision);

  // An answer that comes after the prompt left the queue still reaches whoever asked.
  f.center.resolve(prompt.id, decision);
  EXPECT_EQ(answers.size(), 2u);
}

TEST(PromptCenter, ResolvingOneInTheMiddleKeepsTheOthersInOrderAndAnUnknownIdStillReachesTheResponder) {
  Fixture f;
  f.center.setLink(f.link);
  const auto a = request(1);
  const auto b = request(2);
  const auto c = request(3);
  for (const auto& prompt : {a, b, c}) f.center.enqueue(prompt);
  f.center.resolve(b.id, PromptDecision{Verdict::allow, RuleScope::forever, RuleGranularity::app});
  EXPECT_EQ(f.ids(), (std::vector<Uuid>{a.id, c.id}));
  const Uuid unknown = Uuid::random();
  f.center.resolve(unknown, PromptDecision{Verdict::deny, RuleScope::once, RuleGranularity::app});
  EXPECT_EQ(f.ids(), (std::vector<Uuid>{a.id, c.id}));
  ASSERT_EQ(f.link->answers.size(), 2u);
  EXPECT_EQ(f.link->answers[0].first, b.id);
  EXPECT_EQ(f.link->answers[1].first, unknown);
}

TEST(PromptCenter, ResolveWithoutALinkOnlyDropsTheRequest) {
  Fixture f;
  const auto prompt = request(443);
  f.center.enqueue(prompt);
  f.center.resolve(prompt.id, PromptDecision{Verdict::allow, RuleScope::once, RuleGranularity::app});
  EXPECT_TRUE(f.center.pending().empty());
}

TEST(PromptCenter, APromptLeavesTheQueueAtItsDeadlineAndOthersStay) {
  Fixture f;
  const auto soon = request(1, 30);
  const auto later = request(2, 60);
  f.center.enqueue(soon);
  f.center.enqueue(later);
  f.scheduler->advance(30s - 1ms);
  EXPECT_EQ(f.ids(), (std::vector<Uuid>{soon.id, later.id}));
  EXPECT_TRUE(f.passed.empty());
  f.scheduler->advance(1ms);
  EXPECT_EQ(f.ids(), (std::vector<Uuid>{later.id}));
  EXPECT_EQ(f.passed, (std::vector<Uuid>{soon.id}));
  f.scheduler->advance(30s);
  EXPECT_TRUE(f.center.pending().empty());
  EXPECT_EQ(f.passed, (std::vector<Uuid>{soon.id, later.id}));
  EXPECT_EQ(f.changes, 4);
  EXPECT_TRUE(f.link->answers.empty()) << "a prompt that ran out is not answered for the user";
}

TEST(PromptCenter, TheDeadlineOfAnAnsweredPromptStillPassesButChangesNothing) {
  Fixture f;
  f.center.setLink(f.link);
  const auto prompt = request(443);
  f.center.enqueue(prompt);
  f.scheduler->advance(10s);
  f.center.resolve(prompt.id, PromptDecision{Verdict::deny, RuleScope::once, RuleGranularity::app});
  const int changesAfterAnswer = f.changes;
  f.scheduler->advance(20s);
  EXPECT_EQ(f.changes, changesAfterAnswer);
  EXPECT_EQ(f.passed, (std::vector<Uuid>{prompt.id}));
  EXPECT_EQ(f.link->answers.size(), 1u);
}

TEST(PromptCenter, ADeadlineThatPassedOrIsNotANumberEndsThePromptOnTheNextTurn) {
  for (const double wait : {-5.0, 0.0, std::numeric_limits<double>::quiet_NaN()}) {
    SCOPED_TRACE(wait);
    Fixture f;
    const auto prompt = request(443, wait);
    f.center.enqueue(prompt);
    EXPECT_TRUE(f.center.isPending(prompt.id)) << "queued first, so it is seen to leave";
    f.scheduler->advance(0s);
    EXPECT_TRUE(f.center.pending().empty());
    EXPECT_EQ(f.changes, 2);
  }
}

TEST(PromptCenter, AFarDeadlineIsWaitedAsTheLongestWaitAndTheCentreGoingCancelsIt) {
  Fixture f;
  const auto prompt = request(443, 1e12);
  f.center.enqueue(prompt);
  f.scheduler->advance(std::chrono::seconds(static_cast<long>(PromptCenter::longestDeadlineWait)) - 1s);
  EXPECT_TRUE(f.center.isPending(prompt.id));
  f.scheduler->advance(1s);
  EXPECT_FALSE(f.center.isPending(prompt.id));

  auto other = std::make_unique<PromptCenter>(f.scheduler, f.clock);
  other->enqueue(request(80));
  EXPECT_EQ(f.scheduler->activeTimers(), 1u);
  other.reset();
  EXPECT_EQ(f.scheduler->activeTimers(), 0u);
}

TEST(PromptCenter, ARequestSentAgainStaysQueuedOnceAndLeavesAtItsDeadline) {
  Fixture f;
  const auto prompt = request(443);
  f.center.enqueue(prompt);
  f.center.enqueue(prompt);
  EXPECT_EQ(f.center.pending().size(), 1u);
  f.scheduler->advance(30s);
  EXPECT_TRUE(f.center.pending().empty());
}

}  // namespace
}  // namespace corvane
