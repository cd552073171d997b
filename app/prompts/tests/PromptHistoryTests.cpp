// The history line's counts and sentence, and the countdown's fill and seconds.

#include <gtest/gtest.h>

#include "PromptTestSupport.hpp"
#include "corvane/app/prompts/PromptHistory.hpp"

namespace corvane {
namespace {

FlowEvent logged(const AppIdentity& app, std::string address, std::optional<std::string> hostname,
                 Verdict verdict = Verdict::allow) {
  FlowEvent event = testing::promptFlow(std::move(hostname));
  event.app = app;
  event.remote.address = std::move(address);
  event.verdict = verdict;
  return event;
}

TEST(PromptHistory, CountsTheProgramsOtherFlowsTheirHostsAndDenials) {
  const FlowEvent prompted = testing::promptFlow();
  const AppIdentity app = prompted.app;
  AppIdentity otherTeam = app;
  otherTeam.teamIdentifier = "OTHERTEAM1";
  AppIdentity unsignedSamePath;
  unsignedSamePath.path = app.path;
  const std::vector<FlowEvent> log = {
      prompted,  // its own flow, once logged, does not count
      logged(app, "198.51.100.1", "cdn.example.com"),
      logged(app, "198.51.100.2", "cdn.example.com", Verdict::deny),
      logged(app, "198.51.100.3", std::nullopt, Verdict::ask),
      logged(app, "198.51.100.3", std::string(), Verdict::deny),  // an empty name counts under its address
      logged(otherTeam, "198.51.100.9", "x.example"),             // another team is another program
      logged(unsignedSamePath, "198.51.100.9", "x.example"),      // so is the unsigned file at its path
  };
  EXPECT_EQ(PromptHistory::collect(app, log, prompted.id), (PromptHistory{4, 2, 2}));
  EXPECT_EQ(PromptHistory::collect(app, {prompted}, prompted.id), (PromptHistory{0, 0, 0}));
}

TEST(PromptHistory, SentenceBySimpleOrGeekWording) {
  struct Case {
    PromptHistory history;
    bool simple;
    const char* text;
  };
  const Case cases[] = {
      {{0, 0, 0}, true, "First time this app connects since Corvane started watching."},
      {{0, 0, 0}, false, "First connection from this app in the current log."},
      {{1, 1, 0}, true, "Seen before: 1 connection to 1 server, none blocked."},
      {{12, 3, 2}, false, "Seen before: 12 connections to 3 hosts, 2 denied."},
      {{2, 1, 1}, true, "Seen before: 2 connections to 1 server, 1 blocked."},
      {{3, 2, 0}, false, "Seen before: 3 connections to 2 hosts, none denied."},
  };
  for (const Case& c : cases) EXPECT_EQ(c.history.summaryText(c.simple), c.text);
}

TEST(PromptHistory, CountdownFillAndSecondsLeft) {
  struct Case {
    double start, deadline, now;
    double fraction;
    long long seconds;
  };
  const Case cases[] = {
      {0, 30, 0.8, 29.2 / 30, 30},                     // 29.2 s of 30 left: reads 30 seconds
      {0, 30, 30, 0, 0},           {0, 30, 45, 0, 0},  // past the deadline: empty, 0 seconds
      {30, 30, 29.5, 0.5, 1},                          // no wait at all counts as one second
      {40, 30, 29.5, 0.5, 1},                          // a start after the deadline too
      {0, 30, -10, 1, 40},                             // a clock before the start never overfills
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(countdownFraction(Date{c.start}, Date{c.deadline}, Date{c.now}), c.fraction) << c.now;
    EXPECT_EQ(countdownSecondsLeft(Date{c.deadline}, Date{c.now}), c.seconds) << c.now;
  }
}

}  // namespace
}  // namespace corvane
