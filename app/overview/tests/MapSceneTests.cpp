// The live scene on a manual clock: when it rebuilds, which new flows become dots and when, the
// held connections' links, the rate and the easing.

#include <gtest/gtest.h>

#include <cmath>

#include "corvane/app/overview/MapScene.hpp"

namespace corvane {
namespace {

FlowEvent flow(const std::string& host, Verdict verdict, double at, const std::string& address = "85.214.1.1") {
  FlowEvent event;
  event.id = Uuid::random();
  event.date = Date{at};
  event.app.path = "/usr/bin/curl";
  event.remote.address = address;
  event.remote.hostname = host;
  event.verdict = verdict;
  return event;
}

// `count` flows to one host, newest first, dated up to `now`.
std::vector<FlowEvent> log(int count, double now, Verdict verdict = Verdict::allow) {
  std::vector<FlowEvent> events;
  for (int at = 0; at < count; ++at) events.push_back(flow("a.example", verdict, now - at));
  return events;
}

void arrive(std::vector<FlowEvent>& events, std::vector<FlowEvent> newest) {
  events.insert(events.begin(), newest.begin(), newest.end());
}

TEST(MapSceneLive, TheFirstFrameRecordsTheLogAnimatesNothingAndFadesEveryNodeIn) {
  const std::vector<FlowEvent> events = log(500, 1000);
  MapScene scene;
  EXPECT_EQ(scene.position(MapScene::computerId), (MapPoint{0, 0})) << "the origin before the first rebuild";
  scene.update(events, {}, MapStyle::ambient, true, {400, 300}, 1000);
  EXPECT_TRUE(scene.flows.empty());
  EXPECT_TRUE(scene.isPrimed());
  EXPECT_EQ(scene.knownCount(), 500u);
  ASSERT_FALSE(scene.layout.positions.empty());
  for (const auto& [id, place] : scene.layout.positions) {
    EXPECT_EQ(scene.birthProgress(id, 1000), 0) << id;
    EXPECT_EQ(scene.birthProgress(id, 1000.45), 1) << id;
  }
  EXPECT_EQ(scene.position("nowhere"), std::nullopt);
  // A map that stands still has nothing to fade in.
  MapScene still;
  still.update(events, {}, MapStyle::ambient, false, {400, 300}, 1000);
  for (const auto& [id, place] : still.layout.positions) EXPECT_EQ(still.birthProgress(id, 1000), 1) << id;
  EXPECT_FALSE(still.isMoving(1000));
  EXPECT_EQ(scene.birthProgress("nowhere", 1000), 1);
}

TEST(MapSceneLive, NewFlowsTravelStaggeredWithTheirVerdictsDurations) {
  std::vector<FlowEvent> events = log(3, 1000);
  MapScene scene;
  scene.update(events, {}, MapStyle::ambient, true, {400, 300}, 1000);
  // Oldest to newest: allow, deny, ask.
  arrive(events, {flow("a.example", Verdict::ask, 1012), flow("a.example", Verdict::deny, 1011),
                  flow("a.example", Verdict::allow, 1010)});
  scene.update(events, {}, MapStyle::ambient, true, {400, 300}, 1012);
  ASSERT_EQ(scene.flows.size(), 3u);
  const Verdict verdicts[] = {Verdict::allow, Verdict::deny, Verdict::ask};
  const double durations[] = {1.15, 1.45, 1.6};
  for (std::size_t at = 0; at < 3; ++at) {
    EXPECT_EQ(scene.flows[at].verdict, verdicts[at]);
    EXPECT_NEAR(scene.flows[at].start, 1012 + 0.06 * static_cast<double>(at), 1e-9);
    EXPECT_EQ(scene.flows[at].duration, durations[at]);
    EXPECT_EQ(scene.flows[at].hostId, "europe|a.example");
    EXPECT_EQ(scene.flows[at].appId, "path:/usr/bin/curl");
    EXPECT_EQ(scene.flows[at].id, events[2 - at].id);
  }
  EXPECT_EQ(scene.lastAllow, 1012);
  EXPECT_EQ(scene.lastDeny, 1012);
  EXPECT_EQ(scene.lastAsk, 1012);
  EXPECT_EQ(scene.lastFlowAt, 1012);
  // The same inputs again: no rebuild, no new dots.
  const std::uint64_t revision = scene.revision;
  scene.update(events, {}, MapStyle::ambient, true, {400, 300}, 1012.1);
  EXPECT_EQ(scene.revision, revision);
  EXPECT_EQ(scene.flows.size(), 3u);
}

TEST(MapSceneLive, ABurstIsSampledAndTheDotsAreCapped) {
  struct Case {
    int burst;
    std::size_t dots;
    double lastStart;
  };
  for (const Case& c :
       {Case{11, 11, 0.6}, Case{12, 12, 0.66}, Case{23, 23, 1.32}, Case{30, 15, 1.68}, Case{100, 13, 5.76}}) {
    std::vector<FlowEvent> events = log(1, 1000);
    MapScene scene;
    scene.update(events, {}, MapStyle::ambient, true, {400, 300}, 1000);
    std::vector<FlowEvent> burst;
    for (int at = 0; at < c.burst; ++at) burst.push_back(flow("a.example", Verdict::allow, 1010 - at * 0.01));
    arrive(events, burst);
    scene.update(events, {}, MapStyle::ambient, true, {400, 300}, 1010);
    ASSERT_EQ(scene.flows.size(), c.dots) << c.burst;
    EXPECT_NEAR(scene.flows.back().start, 1010 + c.lastStart, 1e-9) << c.burst;
    EXPECT_EQ(scene.flows.front().id, burst.back().id) << "the oldest of the burst goes first";
  }
  // 40 dots present and a burst adds 13: the oldest go, 48 remain.
  std::vector<FlowEvent> events = log(1, 1000);
  MapScene scene;
  scene.update(events, {}, MapStyle::ambient, true, {400, 300}, 1000);
  for (int at = 0; at < 40; ++at) scene.flows.push_back({.id = Uuid::random(), .start = 1005, .duration = 10});
  const Uuid oldestKept = scene.flows[5].id;
  std::vector<FlowEvent> burst;
  for (int at = 0; at < 100; ++at) burst.push_back(flow("a.example", Verdict::allow, 1010));
  arrive(events, burst);
  scene.update(events, {}, MapStyle::ambient, true, {400, 300}, 1010);
  ASSERT_EQ(scene.flows.size(), MapScene::maxLiveFlows);
  EXPECT_EQ(scene.flows.front().id, oldestKept);
}

TEST(MapSceneLive, WithoutAnimationFlowsAreRecordedNotAnimatedLater) {
  std::vector<FlowEvent> events = log(2, 1000);
  MapScene scene;
  scene.update(events, {}, MapStyle::ambient, false, {400, 300}, 1000);
  arrive(events, {flow("a.example", Verdict::deny, 1005)});
  scene.update(events, {}, MapStyle::ambient, false, {400, 300}, 1005);
  EXPECT_TRUE(scene.flows.empty());
  EXPECT_EQ(scene.lastDeny, 1005);
  EXPECT_EQ(scene.lastFlowAt, 1005);
  EXPECT_EQ(scene.knownCount(), 3u);
  scene.update(events, {}, MapStyle::ambient, true, {400, 300}, 1006);
  scene.rebuild(events, {}, MapStyle::ambient, true, {400, 300}, 1006);
  EXPECT_TRUE(scene.flows.empty()) << "a recorded flow is not new when animation resumes";
}

TEST(MapSceneLive, AFlowWhoseHostIsNotOnTheMapTouchesNothing) {
  // Full style keeps 14 programs: a 15th, quieter program's host is on no arc.
  std::vector<FlowEvent> events;
  for (int program = 0; program < 14; ++program) {
    for (int n = 0; n < 3; ++n) {
      FlowEvent event = flow("h" + std::to_string(program) + ".example", Verdict::allow, 1000, "8.8.8.8");
      event.app.path = "/usr/bin/p" + std::to_string(program);
      events.push_back(event);
    }
  }
  MapScene scene;
  scene.update(events, {}, MapStyle::full, true, {1000, 700}, 1000);
  FlowEvent stray = flow("stray.example", Verdict::deny, 1001, "193.0.6.139");
  stray.app.path = "/usr/bin/stray";
  arrive(events, {stray});
  scene.update(events, {}, MapStyle::full, true, {1000, 700}, 1001);
  EXPECT_TRUE(scene.flows.empty());
  EXPECT_EQ(scene.lastDeny, -1000);
  EXPECT_EQ(scene.lastFlowAt, -1000);
  EXPECT_EQ(scene.graph.omittedApps, 1);
}

TEST(MapSceneLive, AHeldConnectionLinksToItsHostOrItsRegionsFoldedHosts) {
  // Ambient keeps 8 hosts a region: the ninth quietest European host is folded.
  std::vector<FlowEvent> events;
  for (int host = 0; host < 9; ++host) {
    for (int n = 0; n <= host; ++n)
      events.push_back(flow("h" + std::to_string(host) + ".example", Verdict::allow, 1000));
  }
  // Pinning a prompt's host keeps it: another host of the region folds instead.
  const PromptRequest quiet{
      .id = Uuid::random(), .event = flow("h0.example", Verdict::ask, 1000), .deadline = Date{1030}};
  MapScene scene;
  std::vector<PromptRequest> pending = {quiet};
  scene.update(events, pending, MapStyle::ambient, false, {400, 300}, 1000);
  ASSERT_EQ(scene.pendingLinks.size(), 1u);
  EXPECT_EQ(scene.pendingLinks[0].hostId, "europe|h0.example");
  EXPECT_EQ(scene.pendingLinks[0].id, quiet.id);
  // A prompt for a host the log never saw, in that region: its overflow node.
  const PromptRequest unseen{
      .id = Uuid::random(), .event = flow("new.example", Verdict::ask, 1000), .deadline = Date{1030}};
  // And one in a region the map does not show: no link.
  const PromptRequest elsewhere{
      .id = Uuid::random(), .event = flow("x.example", Verdict::ask, 1000, "41.1.1.1"), .deadline = Date{1030}};
  pending = {unseen, elsewhere};
  scene.update(events, pending, MapStyle::ambient, false, {400, 300}, 1001);
  ASSERT_EQ(scene.pendingLinks.size(), 1u);
  EXPECT_EQ(scene.pendingLinks[0].hostId, "europe|+");
  EXPECT_EQ(scene.pendingLinks[0].id, unseen.id);
}

TEST(MapSceneLive, TheRateCountsUntilTheFirstFlowAMinuteOld) {
  const std::vector<FlowEvent> events = {flow("a.example", Verdict::allow, 990), flow("a.example", Verdict::allow, 941),
                                         flow("a.example", Verdict::allow, 939),
                                         flow("a.example", Verdict::allow, 970)};
  MapScene scene;
  scene.update(events, {}, MapStyle::ambient, false, {400, 300}, 1000);
  EXPECT_EQ(scene.ratePerMinute, 2);
  scene.update({}, {}, MapStyle::ambient, false, {400, 300}, 1001);
  EXPECT_EQ(scene.ratePerMinute, 0);
}

TEST(MapSceneLive, NodesPlacedBeforeTheViewHadItsSizeJumpToTheirPlaces) {
  const std::vector<FlowEvent> events = log(1, 1000);
  MapScene scene;
  scene.update(events, {}, MapStyle::ambient, true, {0, 0}, 1000);
  scene.update(events, {}, MapStyle::ambient, true, {400, 300}, 1000.05);
  for (const auto& [id, place] : scene.layout.positions) EXPECT_EQ(scene.position(id), place) << id;
  EXPECT_EQ(scene.birthProgress("europe|a.example", 1000.45), 1) << "born with the first rebuild";
}

TEST(MapSceneLive, AStillMapPutsNodesInTheirNewPlacesAtOnce) {
  // Without motion the map is drawn only when its data changes: a glide would stop half way.
  const std::vector<FlowEvent> events = log(1, 1000);
  MapScene scene;
  scene.update(events, {}, MapStyle::ambient, false, {200, 200}, 1000);
  scene.update(events, {}, MapStyle::ambient, false, {320, 320}, 1001);
  for (const auto& [id, place] : scene.layout.positions) EXPECT_EQ(scene.position(id), place) << id;
  EXPECT_FALSE(scene.isMoving(1001));
}

TEST(MapSceneLive, NodesEaseByTheTimeStepAndSnapWhenClose) {
  const std::vector<FlowEvent> events = log(1, 1000);
  const std::string id = "europe|a.example";
  struct Case {
    double dt;
    double moved;  // the share of the way
  };
  for (const Case& c : {Case{0.05, 1 - std::exp(-0.45)}, Case{0.5, 0.5934303402594009}}) {
    MapScene scene;
    scene.update(events, {}, MapStyle::ambient, false, {400, 300}, 1000);
    scene.step(1000.001);
    scene.displayed[id] = {0, 0};
    const MapPoint target = scene.layout.positions.at(id);
    scene.step(1000.001 + c.dt);
    EXPECT_NEAR(scene.position(id)->x, target.x * c.moved, 1e-9) << c.dt;
    EXPECT_NEAR(scene.position(id)->y, target.y * c.moved, 1e-9) << c.dt;
  }
  MapScene scene;
  scene.rebuild(events, {}, MapStyle::ambient, true, {400, 300}, 1000);
  const MapPoint target = scene.layout.positions.at(id);
  scene.displayed[id] = {target.x - 10, target.y};
  scene.step(1000);
  EXPECT_NEAR(scene.position(id)->x, target.x - 10 * std::exp(-0.15), 1e-9) << "the first step counts a 60th";
  scene.displayed[id] = {target.x - 0.04, target.y + 0.04};
  scene.step(1000.05);
  EXPECT_EQ(scene.position(id), target);
  EXPECT_TRUE(scene.isMoving(1000.3)) << "still being born";
  scene.flows.push_back({.start = 1000.5, .duration = 1.15});
  EXPECT_FALSE(scene.isMoving(1000.45)) << "running dots do not count";
  scene.step(1000.5 + 1.64);
  EXPECT_EQ(scene.flows.size(), 1u);
  scene.step(1000.5 + 1.66);
  EXPECT_TRUE(scene.flows.empty());
}

}  // namespace
}  // namespace corvane
