#include "corvane/app/prompts/PromptCenter.hpp"

#include <gtest/gtest.h>

#include <utility>

namespace corvane {
namespace {

PromptRequest request(int port) {
  PromptRequest prompt;
  prompt.id = Uuid::random();
  prompt.event.id = Uuid::random();
  prompt.event.remote.port = static_cast<std::uint16_t>(port);
  return prompt;
}

struct Fixture {
  PromptCenter center;
  int changes = 0;
  Fixture() { QObject::connect(&center, &PromptCenter::pendingChanged, [this] { ++changes; }); }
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
  std::vector<std::pair<Uuid, PromptDecision>> answers;
  f.center.setResponder([&](const Uuid& id, const PromptDecision& decision) { answers.emplace_back(id, decision); });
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
  std::vector<Uuid> answered;
  f.center.setResponder([&](const Uuid& id, const PromptDecision&) { answered.push_back(id); });
  const auto a = request(1);
  const auto b = request(2);
  const auto c = request(3);
  for (const auto& prompt : {a, b, c}) f.center.enqueue(prompt);
  f.center.resolve(b.id, PromptDecision{Verdict::allow, RuleScope::forever, RuleGranularity::app});
  EXPECT_EQ(f.ids(), (std::vector<Uuid>{a.id, c.id}));
  const Uuid unknown = Uuid::random();
  f.center.resolve(unknown, PromptDecision{Verdict::deny, RuleScope::once, RuleGranularity::app});
  EXPECT_EQ(f.ids(), (std::vector<Uuid>{a.id, c.id}));
  EXPECT_EQ(answered, (std::vector<Uuid>{b.id, unknown}));
}

TEST(PromptCenter, ResolveWithoutAResponderOnlyDropsTheRequest) {
  Fixture f;
  const auto prompt = request(443);
  f.center.enqueue(prompt);
  f.center.resolve(prompt.id, PromptDecision{Verdict::allow, RuleScope::once, RuleGranularity::app});
  EXPECT_TRUE(f.center.pending().empty());
}

}  // namespace
}  // namespace corvane
