// The tokens-per-call chart: which calls make bars, how the last 120 bars are laid out and
// stacked, and the peak and spoken summary over all bars.

#include <gtest/gtest.h>

#include "AgentCallBuilder.hpp"
#include "corvane/app/inspector/agents/AgentTokenChart.hpp"

namespace corvane {
namespace {

using testing::callAt;

AgentBar bar(std::int64_t fresh, std::int64_t cacheWrite = 0, std::int64_t cached = 0) {
  return {Uuid::random(), fresh, cacheWrite, cached};
}

std::vector<AgentBar> bars(std::size_t count, std::int64_t fresh = 100) {
  std::vector<AgentBar> out;
  for (std::size_t i = 0; i < count; ++i) out.push_back(bar(fresh));
  return out;
}

TEST(AgentTokenChartTest, OneBarPerModelCallThatReportedUsage) {
  AgentSession session;
  AgentCall used = callAt(0);
  used.response.usage = {300, 40, 600, 100};
  AgentCall outputOnly = callAt(1);
  outputOnly.response.usage = {0, 7, 0, 0};
  AgentCall silent = callAt(2);
  AgentCall counting = callAt(3);
  counting.endpoint = AgentEndpoint::countTokens;
  counting.response.usage = {900, 0, 0, 0};
  session.calls = {used, outputOnly, silent, counting};
  const auto made = sessionBars(session);
  ASSERT_EQ(made.size(), 2U);
  EXPECT_EQ(made[0], (AgentBar{used.id, 300, 100, 600}));
  EXPECT_EQ(made[1], (AgentBar{outputOnly.id, 0, 0, 0}));
}

TEST(AgentTokenChartTest, GapIsThreePointsUpToSixtyBarsThenOne) {
  struct Case {
    std::size_t bars;
    double gap;
  };
  for (const Case c : {Case{1, 3}, Case{60, 3}, Case{61, 1}, Case{120, 1}}) {
    SCOPED_TRACE(c.bars);
    const auto made = bars(c.bars);
    const auto geometry = chartGeometry(made, 600, 64);
    EXPECT_EQ(geometry.drawn, c.bars);
    EXPECT_EQ(geometry.gap, c.gap);
    const double width = (600 - static_cast<double>(c.bars - 1) * c.gap) / static_cast<double>(c.bars);
    EXPECT_DOUBLE_EQ(geometry.barWidth, width);
    ASSERT_EQ(geometry.rects.size(), c.bars);
    EXPECT_DOUBLE_EQ(geometry.rects.back().x, static_cast<double>(c.bars - 1) * (width + c.gap));
    EXPECT_NEAR(geometry.rects.back().x + geometry.rects.back().width, 600, 1e-9);
  }
}

TEST(AgentTokenChartTest, OnlyTheLast120BarsAreDrawnScaledToTheirLargest) {
  std::vector<AgentBar> all;
  for (int i = 0; i < 150; ++i) all.push_back(bar(i < 30 ? 10'000 : 100 + i));
  const auto geometry = chartGeometry(all, 480, 64);
  EXPECT_EQ(geometry.drawn, 120U);
  EXPECT_EQ(geometry.scale, 249);
  ASSERT_EQ(geometry.rects.size(), 120U);
  EXPECT_DOUBLE_EQ(geometry.rects.front().height, 130.0 / 249.0 * 64.0);
  EXPECT_DOUBLE_EQ(geometry.rects.back().height, 64);
  EXPECT_DOUBLE_EQ(geometry.rects.back().y, 0);
  // The peak and the summary still cover all 150.
  EXPECT_EQ(chartPeakText(all), "peak 10.0 k");
  EXPECT_EQ(chartSummary(all), "Input tokens per call, 150 calls, from 10.0 k to 249");
}

TEST(AgentTokenChartTest, PartsStackFromTheBottomAndPartsBelowOneTakeNoRoom) {
  const std::vector<AgentBar> made = {bar(100, 50, 250), bar(0), bar(0, 0, 400)};
  const auto geometry = chartGeometry(made, 103, 64);
  EXPECT_EQ(geometry.scale, 400);
  EXPECT_DOUBLE_EQ(geometry.barWidth, 97.0 / 3.0);
  ASSERT_EQ(geometry.rects.size(), 4U);
  const double w = geometry.barWidth;
  EXPECT_EQ(geometry.rects[0], (AgentChartRect{0, 64 - 40, w, 40, AgentBarPart::cached}));
  EXPECT_EQ(geometry.rects[1], (AgentChartRect{0, 64 - 48, w, 8, AgentBarPart::cacheWrite}));
  EXPECT_EQ(geometry.rects[2], (AgentChartRect{0, 64 - 64, w, 16, AgentBarPart::fresh}));
  // The empty bar leaves its slot; the cache-only bar is one rectangle in the cache-read part.
  EXPECT_EQ(geometry.rects[3], (AgentChartRect{2 * (w + 3), 0, w, 64, AgentBarPart::cached}));
}

TEST(AgentTokenChartTest, AllZeroBarsDrawNothingAndShowNoPeak) {
  const std::vector<AgentBar> made = {bar(0), bar(0)};
  const auto geometry = chartGeometry(made, 200, 64);
  EXPECT_EQ(geometry.scale, 1);
  EXPECT_TRUE(geometry.rects.empty());
  EXPECT_EQ(chartPeakText(made), "");
  EXPECT_EQ(chartSummary(made), "Input tokens per call, 2 calls, from 0 to 0");
}

TEST(AgentTokenChartTest, ANarrowAreaStillDrawsEveryBarOnePointWide) {
  const auto made = bars(100);
  const auto geometry = chartGeometry(made, 40, 64);
  EXPECT_EQ(geometry.barWidth, 1);
  ASSERT_EQ(geometry.rects.size(), 100U);
  EXPECT_EQ(geometry.rects[99].x, 99 * 2.0);
  for (const AgentChartRect& rect : geometry.rects) EXPECT_EQ(rect.width, 1);
}

TEST(AgentTokenChartTest, EachPartHasItsOwnTone) {
  EXPECT_EQ(agentBarPartTone(AgentBarPart::cached), Tone::Accent);
  EXPECT_EQ(agentBarPartTone(AgentBarPart::cacheWrite), Tone::SecondaryMark);
  EXPECT_EQ(agentBarPartTone(AgentBarPart::fresh), Tone::AmberMark);
}

TEST(AgentTokenChartTest, NoBarsAndOneBar) {
  EXPECT_TRUE(chartGeometry({}, 300, 64).rects.empty());
  EXPECT_EQ(chartPeakText({}), "");
  EXPECT_EQ(chartSummary({}), "No calls with token counts yet");
  const std::vector<AgentBar> one = {bar(1000, 200, 34)};
  EXPECT_EQ(chartPeakText(one), "peak 1.2 k");
  EXPECT_EQ(chartSummary(one), "Input tokens per call, 1 call, from 1.2 k to 1.2 k");
  const auto geometry = chartGeometry(one, 300, 64);
  EXPECT_EQ(geometry.barWidth, 300);
  EXPECT_EQ(geometry.rects.size(), 3U);
}

}  // namespace
}  // namespace corvane
