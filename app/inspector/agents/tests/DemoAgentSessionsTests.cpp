// Demo mode's Inspector log, read through the real agent parser, gives the Agents tab two costed
// sessions: VS Code's answer streamed from Anthropic and curl's from OpenAI.

#include <gtest/gtest.h>

#include "corvane/app/filtercontrol/DemoInspectorAuthority.hpp"
#include "corvane/app/filtercontrol/DemoInspectorTraffic.hpp"
#include "corvane/app/inspector/agents/AgentSession.hpp"
#include "corvane/app/inspector/agents/AgentSessionTexts.hpp"
#include "corvane/app/inspector/data/InspectorAnalysis.hpp"
#include "corvane/platform/sim/ManualClock.hpp"
#include "corvane/platform/sim/ManualScheduler.hpp"

namespace corvane {
namespace {

TEST(DemoAgentSessionsTest, TheDemoLogShowsACoupleOfCostedSessions) {
  const Date startedAt{788000000};
  auto clock = std::make_shared<ManualClock>(startedAt);
  auto scheduler = std::make_shared<ManualScheduler>(clock);
  DemoInspectorAuthority authority{startedAt};
  auto feed = std::make_shared<DemoInspectorFeed>(scheduler, authority.status());
  DemoInspectorTraffic traffic{feed, scheduler, clock, DemoInspectorTraffic::Generator(11)};
  traffic.seed();

  std::vector<AgentCall> calls;
  for (const InspectorSession& session : feed->log().batch(0, 100000, true).sessions) {
    const InspectorAnalysis::Reading reading = InspectorAnalysis::reading(session, AgentCall::parse);
    if (reading.call) calls.push_back(*reading.call);
  }
  ASSERT_GE(calls.size(), 2U);
  const agents::AgentPrices prices{agents::AgentPriceList::builtIn(), agents::AgentPriceSource::bundled};
  const auto sessions = AgentSession::sessions(calls, prices);
  ASSERT_GE(sessions.size(), 2U);
  std::set<AgentProvider> providers;
  for (const AgentSession& session : sessions) {
    SCOPED_TRACE(session.app.path);
    EXPECT_TRUE(session.totalCost().has_value()) << "every demo model has a built-in price";
    for (const AgentCall& call : session.calls) providers.insert(call.provider);
    const auto content =
        sessionMainContent(session, prices, false, {Date::now(), QTimeZone::utc(), QLocale::c(), "/home/u"});
    ASSERT_FALSE(content.rows.empty());
    // The table lists the newest first: its last row is the session's first call.
    EXPECT_EQ(content.rows.back().pill, "end turn");
    EXPECT_FALSE(content.rows.back().whatHappened.empty());
  }
  EXPECT_EQ(providers, (std::set<AgentProvider>{AgentProvider::anthropic, AgentProvider::openAI}));
}

}  // namespace
}  // namespace corvane
