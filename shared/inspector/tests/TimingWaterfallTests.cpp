// The timing waterfall: phases placed from an Inspector exchange and from a Composer send, the axis
// and its labels, duration texts; and the Composer's timing built from a transfer's moments.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "corvane/shared/inspector/TimingWaterfall.hpp"

namespace corvane {
namespace {

using Phase = TimingWaterfall::Phase;
using Segment = TimingWaterfall::Segment;
constexpr double inf = std::numeric_limits<double>::infinity();

std::vector<std::string> labels(const TimingAxis& axis) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < axis.ticks.size(); ++i) out.push_back(axis.label(i));
  return out;
}

TEST(TimingWaterfallTest, AnExchangeKnownOnlyByConnectAndCompletionHasOneBarAndItsAxis) {
  SessionTiming timing;
  timing.connected = 0.020;
  timing.completed = 0.150;
  const TimingWaterfall w = TimingWaterfall::of(timing);
  const std::vector<Segment> expected{{Phase::connect, 0, 0.020},
                                      {Phase::tls, 0.020, std::nullopt},
                                      {Phase::send, 0.020, std::nullopt},
                                      {Phase::wait, 0.020, std::nullopt},
                                      {Phase::download, 0.020, std::nullopt}};
  EXPECT_EQ(w.segments, expected);
  EXPECT_DOUBLE_EQ(w.total, 0.150);
  EXPECT_DOUBLE_EQ(w.axis.step, 0.05);
  EXPECT_EQ(labels(w.axis), (std::vector<std::string>{"0", "50", "100", "150 ms"}));
}

TEST(TimingWaterfallTest, AFullHTTPSExchangeFollowsItsMomentsAndASendOfNoLengthHasNoBar) {
  SessionTiming timing{0.010, 0.030, 0.030, 0.080, 0.100};
  const TimingWaterfall w = TimingWaterfall::of(timing);
  ASSERT_EQ(w.segments.size(), 5u);
  EXPECT_EQ(w.segments[1], (Segment{Phase::tls, 0.010, 0.030 - 0.010}));
  EXPECT_EQ(w.segments[2], (Segment{Phase::send, 0.030, std::nullopt})) << "requestSent at the send mark";
  EXPECT_EQ(w.segments[3].phase, Phase::wait);
  EXPECT_DOUBLE_EQ(w.segments[3].start, 0.030);
  EXPECT_NEAR(*w.segments[3].duration, 0.050, 1e-12);
  EXPECT_DOUBLE_EQ(w.segments[4].start, 0.080);
  EXPECT_DOUBLE_EQ(w.total, 0.100);

  // Not yet completed: the total is the latest moment known.
  timing.completed.reset();
  EXPECT_DOUBLE_EQ(TimingWaterfall::of(timing).total, 0.080);
  EXPECT_DOUBLE_EQ(TimingWaterfall::of(SessionTiming{}).total, 0);
}

TEST(TimingWaterfallTest, ComposerPhasesFollowEachOtherWithoutStartsAndSitWhereTheyHappenedWithThem) {
  ComposerTiming timing;
  timing.total = 0.5;
  timing.dns = 0.010;
  timing.tls = 0.040;  // no connect: placed at the cursor, which it does not move
  timing.wait = 0.100;
  timing.download = 0.050;
  TimingWaterfall w = TimingWaterfall::of(timing);
  std::vector<Segment> end2end{{Phase::dns, 0, 0.010},
                               {Phase::connect, 0.010, std::nullopt},
                               {Phase::tls, 0.010, 0.040},
                               {Phase::wait, 0.050, 0.100},
                               {Phase::download, 0.150, 0.050}};
  ASSERT_EQ(w.segments.size(), end2end.size());
  for (std::size_t i = 0; i < end2end.size(); ++i) {
    EXPECT_EQ(w.segments[i].phase, end2end[i].phase);
    EXPECT_NEAR(w.segments[i].start, end2end[i].start, 1e-12) << i;
    EXPECT_EQ(w.segments[i].duration, end2end[i].duration) << i;
  }

  // Given starts overlap: each bar where it began, the cursor never back; bad starts take the cursor.
  timing.starts = ComposerTiming::Starts{0.0, std::nullopt, 0.005, -1.0, inf};
  w = TimingWaterfall::of(timing);
  EXPECT_DOUBLE_EQ(w.segments[2].start, 0.005);  // before the end of dns (0.010)
  EXPECT_NEAR(w.segments[3].start, 0.045, 1e-12) << "a negative start is replaced by the cursor";
  EXPECT_NEAR(w.segments[4].start, 0.145, 1e-12) << "an infinite start is replaced by the cursor";
}

TEST(TimingWaterfallTest, TheAxisReachesTheTotalAndEveryBarAndAlwaysHasTwoTicks) {
  struct Case {
    double total;
    double step;
    std::vector<std::string> labels;
  };
  const std::vector<Case> cases{
      {1.0, 0.5, {"0", "500", "1000 ms"}},       {4.0, 1.0, {"0", "1", "2", "3", "4 s"}},
      {0.0, 0.0005, {"0", "0.5", "1.0 ms"}},     {0.0004, 0.0005, {"0", "0.5", "1.0 ms"}},
      {-3.0, 0.0005, {"0", "0.5", "1.0 ms"}},    {std::nan(""), 0.0005, {"0", "0.5", "1.0 ms"}},
      {0.3, 0.1, {"0", "100", "200", "300 ms"}}, {7.0, 2.0, {"0", "2", "4", "6", "8 s"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.total);
    const TimingAxis axis = TimingAxis::forTotal(c.total);
    EXPECT_DOUBLE_EQ(axis.step, c.step);
    EXPECT_EQ(labels(axis), c.labels);
    EXPECT_EQ(axis.label(axis.ticks.size()), "");
  }
  // A bar past the total stretches the axis, the total keeps its value; a negative total is 0.
  const TimingWaterfall late = TimingWaterfall::finishing({{Phase::wait, 0.5, 1.5}}, 1.0);
  EXPECT_DOUBLE_EQ(late.total, 1.0);
  EXPECT_GE(late.axis.end(), 2.0);
  EXPECT_DOUBLE_EQ(TimingWaterfall::finishing({}, -2).total, 0);
}

TEST(TimingWaterfallTest, DurationTexts) {
  struct Case {
    std::optional<double> seconds;
    std::string text;
  };
  for (const Case& c : std::vector<Case>{{0.0004, "0.4 ms"},
                                         {0.25, "250 ms"},
                                         {0.0125, "13 ms"},
                                         {1.234, "1.23 s"},
                                         {std::nullopt, "-"},
                                         {0.0, "-"},
                                         {-1.0, "-"},
                                         {std::nan(""), "-"}}) {
    EXPECT_EQ(TimingWaterfall::durationText(c.seconds), c.text);
  }
}

TEST(ComposerTimingTest, MetricsGiveThePhasesWithTheHandshakeTakenOutOfConnect) {
  TransferMetrics m;
  m.taskStart = 10.0;
  m.taskEnd = 10.5;
  m.domainLookupStart = 10.0;
  m.domainLookupEnd = 10.1;
  m.connectStart = 10.1;
  m.connectEnd = 10.18;
  m.secureConnectionStart = 10.12;
  m.secureConnectionEnd = 10.18;
  m.requestStart = 10.2;  // no request end: waiting is measured from the request's start
  m.responseStart = 10.3;
  m.responseEnd = 10.25;  // in the wrong order: 0, never negative
  m.protocolName = "h2";
  const ComposerTiming t = composerTiming(m, 99);
  EXPECT_NEAR(t.total, 0.5, 1e-9) << "the task's interval, not the measured time";
  EXPECT_NEAR(*t.tls, 0.060, 1e-9);
  EXPECT_NEAR(*t.connect, 0.020, 1e-9);
  EXPECT_NEAR(*t.dns, 0.1, 1e-9);
  EXPECT_NEAR(*t.wait, 0.1, 1e-9);
  EXPECT_EQ(t.download, 0.0);
  ASSERT_TRUE(t.starts.has_value());
  EXPECT_NEAR(*t.starts->wait, 0.2, 1e-9);
  EXPECT_NEAR(*t.starts->tls, 0.12, 1e-9);
  EXPECT_EQ(t.protocolName, "h2");

  // A reused connection reports no lookup, connect or handshake.
  TransferMetrics reused;
  reused.taskEnd = 0.2;
  reused.requestEnd = 0.01;
  reused.responseStart = 0.15;
  reused.responseEnd = 0.2;
  reused.reusedConnection = true;
  const ComposerTiming r = composerTiming(reused, 1);
  EXPECT_FALSE(r.dns || r.connect || r.tls || r.starts->dns || r.starts->connect || r.starts->tls);
  EXPECT_TRUE(r.reusedConnection);
}

TEST(ComposerTimingTest, WithoutMetricsOnlyTheMeasuredTotalIsKeptAndTheJSONHoldsJustThat) {
  const ComposerTiming t = composerTiming(std::nullopt, 0.75);
  EXPECT_EQ(t, (ComposerTiming{.total = 0.75}));
  const json::Result<std::string> text = json::toText(t);
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(*text, "{\"reusedConnection\":false,\"total\":0.75}");

  ComposerTiming full = composerTiming(
      TransferMetrics{
          .taskStart = 0, .taskEnd = 1, .domainLookupStart = 0, .domainLookupEnd = 0.1, .protocolName = "http/1.1"},
      1);
  const auto back = json::fromText<ComposerTiming>(*json::toText(full));
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, full);
  EXPECT_FALSE(json::fromText<ComposerTiming>("{\"reusedConnection\":false}").has_value()) << "total is required";
  ComposerTiming notANumber{.total = std::nan("")};
  EXPECT_NE(notANumber, notANumber);
}

}  // namespace
}  // namespace corvane
