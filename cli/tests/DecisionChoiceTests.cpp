#include "corvane/cli/DecisionChoice.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "MonitorFixtures.hpp"

namespace corvane {
namespace {

using monitortest::FlowShape;
using monitortest::prompt;

TEST(DecisionChoice, NoPromptGivesNoChoice) {
  EXPECT_FALSE(makeDecisionChoice(MonitorUI{}, {}, Verdict::allow, Date{5}).has_value());
}

TEST(DecisionChoice, BuildsTheAnswerAndItsRecordFromTheSelectedPrompt) {
  const std::vector<PromptRequest> prompts{
      prompt(FlowShape{.path = "/usr/bin/curl", .hostname = "example.org"}),
      prompt(FlowShape{.path = "/Applications/Example.app", .address = "192.0.2.10", .port = 443}),
  };
  MonitorUI ui;
  ui.granularity = RuleGranularity::appHostAndPort;
  ui.scope = RuleScope::untilQuit;
  struct Case {
    std::int64_t index;
    Verdict verdict;
    std::size_t chosen;
    const char* app;
    const char* destination;
  };
  for (const Case& c :
       {Case{0, Verdict::allow, 0, "curl", "example.org:443"}, Case{1, Verdict::deny, 1, "Example", "192.0.2.10:443"},
        Case{7, Verdict::deny, 1, "Example", "192.0.2.10:443"},
        Case{-3, Verdict::allow, 0, "curl", "example.org:443"}}) {
    SCOPED_TRACE(c.index);
    ui.promptIndex = c.index;
    const auto choice = makeDecisionChoice(ui, prompts, c.verdict, Date{1234.5});
    ASSERT_TRUE(choice);
    EXPECT_EQ(choice->id, prompts[c.chosen].id);
    EXPECT_EQ(choice->decision, (PromptDecision{c.verdict, RuleScope::untilQuit, RuleGranularity::appHostAndPort}));
    EXPECT_EQ(choice->record, (DecisionRecord{Date{1234.5}, c.verdict, c.app, c.destination,
                                              RuleGranularity::appHostAndPort, RuleScope::untilQuit}));
  }
}

}  // namespace
}  // namespace corvane
