#include "corvane/cli/MonitorUI.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MonitorFixtures.hpp"
#include "corvane/cli/MonitorPanels.hpp"

namespace corvane {
namespace {

using monitortest::flow;
using monitortest::FlowShape;
using monitortest::prompt;

// Writes down every drawing call with its rectangle, in order.
class RecordingPanels final : public MonitorPanels {
 public:
  mutable std::vector<std::string> calls;

  void drawHeader(const MonitorUI&, Canvas&, const MonitorSnapshot&, Date) const override { calls.push_back("header"); }
  void drawFooter(const MonitorUI&, Canvas&, const MonitorSnapshot&) const override { calls.push_back("footer"); }
  void drawConnections(const MonitorUI&, Canvas&, const MonitorSnapshot&, int x, int y, int w, int h) const override {
    record("connections", x, y, w, h);
  }
  void drawProcesses(const MonitorUI&, Canvas&, const MonitorSnapshot&, int x, int y, int w, int h,
                     bool full) const override {
    record(full ? "processes full" : "processes", x, y, w, h);
  }
  void drawDestinations(const MonitorUI&, Canvas&, const MonitorSnapshot&, int x, int y, int w, int h) const override {
    record("destinations", x, y, w, h);
  }
  void drawBandwidth(const MonitorUI&, Canvas&, const MonitorSnapshot&, int x, int y, int w, int h) const override {
    record("bandwidth", x, y, w, h);
  }
  void drawDirections(const MonitorUI&, Canvas&, const MonitorSnapshot&, int x, int y, int w, int h) const override {
    record("directions", x, y, w, h);
  }
  void drawDecisions(const MonitorUI&, Canvas&, const MonitorSnapshot&, int x, int y, int w, int h) const override {
    record("decisions", x, y, w, h);
  }
  void drawDecision(const MonitorUI&, Canvas&, const MonitorSnapshot&, Date) const override {
    calls.push_back("decision");
  }
  void drawHelp(const MonitorUI&, Canvas&) const override { calls.push_back("help"); }

 private:
  void record(const std::string& name, int x, int y, int w, int h) const {
    calls.push_back(name + " " + std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(w) + "x" +
                    std::to_string(h));
  }
};

using Calls = std::vector<std::string>;

Calls composed(const MonitorUI& ui, const MonitorSnapshot& snapshot, int rows, int cols) {
  RecordingPanels panels;
  const Canvas canvas = ui.compose(snapshot, rows, cols, Date{1000}, panels);
  EXPECT_EQ(canvas.rows(), std::max(rows, 1));
  EXPECT_EQ(canvas.cols(), std::max(cols, 1));
  return panels.calls;
}

std::vector<PanelPlacement> dashboard(int rows, int cols) { return MonitorUI{}.bodyLayout(rows, cols); }

TEST(MonitorUI, TooSmallATerminalShowsOnlyTheSizeNotice) {
  struct Case {
    int rows;
    int cols;
    std::string first;
    bool second;
  };
  const std::string full = "corvanectl needs at least 50x10, this terminal is ";
  const Case cases[] = {
      // The numbers fall beyond the right edge of a 49-column line: the text is cut there.
      {30, 49, (full + "49x30.").substr(0, 49), true},
      {5, 100, full + "100x5.", true},
      {9, 80, full + "80x9.", true},
      {1, 20, full.substr(0, 20), false},
      {0, 0, "c", false},
  };
  for (const Case& c : cases) {
    RecordingPanels panels;
    const Canvas canvas = MonitorUI{}.compose(MonitorSnapshot{}, c.rows, c.cols, Date{0}, panels);
    EXPECT_TRUE(panels.calls.empty()) << c.rows << "x" << c.cols;
    const std::string row0 = canvas.rowText(0);
    EXPECT_EQ(row0.substr(0, c.first.size()), c.first) << c.rows << "x" << c.cols;
    EXPECT_EQ(row0.find_first_not_of(' ', c.first.size()), std::string::npos);
    EXPECT_EQ(canvas.at(0, 0).style, Style::amber);
    if (c.second) {
      const std::string line = "Make the window bigger, or press q to quit.";
      EXPECT_EQ(canvas.rowText(1).substr(0, line.size()), line);
      EXPECT_EQ(canvas.at(1, 0).style, Style::dim);
      EXPECT_EQ(canvas.at(1, static_cast<int>(line.size())).style, Style::plain);
      for (int r = 2; r < canvas.rows(); ++r) {
        EXPECT_EQ(canvas.rowText(r).find_first_not_of(' '), std::string::npos) << r;
      }
    }
  }
}

TEST(MonitorUI, DashboardBandsFollowTheTerminalSize) {
  using P = PanelPlacement;
  using M = MonitorPanel;
  struct Case {
    int rows;
    int cols;
    std::vector<PanelPlacement> placements;
  };
  const Case cases[] = {
      {16, 80, {P{M::connections, 0, 2, 80, 13}}},
      {17, 80, {P{M::bandwidth, 0, 2, 40, 8}, P{M::processes, 40, 2, 40, 8}, P{M::connections, 0, 10, 80, 6}}},
      {24, 80, {P{M::bandwidth, 0, 2, 40, 8}, P{M::processes, 40, 2, 40, 8}, P{M::connections, 0, 10, 80, 13}}},
      {25, 80, {P{M::bandwidth, 0, 2, 40, 9}, P{M::processes, 40, 2, 40, 9}, P{M::connections, 0, 11, 80, 13}}},
      {28, 80, {P{M::bandwidth, 0, 2, 40, 9}, P{M::processes, 40, 2, 40, 9}, P{M::connections, 0, 11, 80, 16}}},
      {29,
       80,
       {P{M::bandwidth, 0, 2, 40, 9}, P{M::processes, 40, 2, 40, 9}, P{M::directions, 0, 11, 26, 9},
        P{M::destinations, 26, 11, 54, 9}, P{M::connections, 0, 20, 80, 8}}},
      {33,
       80,
       {P{M::bandwidth, 0, 2, 40, 10}, P{M::processes, 40, 2, 40, 10}, P{M::directions, 0, 12, 26, 9},
        P{M::destinations, 26, 12, 54, 9}, P{M::connections, 0, 21, 80, 11}}},
      {20, 109, {P{M::bandwidth, 0, 2, 54, 8}, P{M::processes, 54, 2, 55, 8}, P{M::connections, 0, 10, 109, 9}}},
      {20, 110, {P{M::bandwidth, 0, 2, 46, 8}, P{M::processes, 46, 2, 64, 8}, P{M::connections, 0, 10, 110, 9}}},
      {60,
       150,
       {P{M::bandwidth, 0, 2, 63, 20}, P{M::processes, 63, 2, 87, 20}, P{M::directions, 0, 22, 40, 9},
        P{M::destinations, 40, 22, 110, 9}, P{M::connections, 0, 31, 150, 28}}},
  };
  for (const Case& c : cases) EXPECT_EQ(dashboard(c.rows, c.cols), c.placements) << c.rows << "x" << c.cols;
}

TEST(MonitorUI, OtherScreensAndDecideModeFillTheWholeBody) {
  using P = PanelPlacement;
  using M = MonitorPanel;
  struct Case {
    MonitorUI::Mode mode;
    Screen screen;
    PanelPlacement placement;
  };
  const Case cases[] = {
      {MonitorUI::Mode::monitor, Screen::connections, P{M::connections, 0, 2, 90, 37}},
      {MonitorUI::Mode::monitor, Screen::processes, P{M::processes, 0, 2, 90, 37, true}},
      {MonitorUI::Mode::monitor, Screen::destinations, P{M::destinations, 0, 2, 90, 37}},
      {MonitorUI::Mode::decideOnly, Screen::dashboard, P{M::decisions, 0, 2, 90, 37}},
      {MonitorUI::Mode::decideOnly, Screen::processes, P{M::decisions, 0, 2, 90, 37}},
  };
  for (const Case& c : cases) {
    MonitorUI ui{.mode = c.mode, .screen = c.screen};
    EXPECT_EQ(ui.bodyLayout(40, 90), std::vector<PanelPlacement>{c.placement}) << static_cast<int>(c.screen);
  }
}

TEST(MonitorUI, ComposeDrawsHeaderBodyFooterThenTheOpenOverlays) {
  MonitorSnapshot none;
  MonitorSnapshot pending;
  pending.prompts.push_back(prompt({}));
  const MonitorUI::Mode monitor = MonitorUI::Mode::monitor;
  const MonitorUI::Mode decideOnly = MonitorUI::Mode::decideOnly;
  struct Case {
    const char* what;
    MonitorUI ui;
    const MonitorSnapshot& snapshot;
    Calls calls;
  };
  const Case cases[] = {
      {"no prompt",
       MonitorUI{.mode = monitor, .screen = Screen::connections},
       none,
       {"header", "connections 0,2 80x21", "footer"}},
      {"prompt pending",
       MonitorUI{.mode = monitor, .screen = Screen::connections},
       pending,
       {"header", "connections 0,2 80x21", "footer", "decision"}},
      {"prompt put away",
       MonitorUI{.mode = monitor, .screen = Screen::connections, .decisionHidden = true},
       pending,
       {"header", "connections 0,2 80x21", "footer"}},
      {"decide mode ignores put away",
       MonitorUI{.mode = decideOnly, .decisionHidden = true},
       pending,
       {"header", "decisions 0,2 80x21", "footer", "decision"}},
      {"help over the card",
       MonitorUI{.mode = monitor, .screen = Screen::destinations, .showHelp = true},
       pending,
       {"header", "destinations 0,2 80x21", "footer", "decision", "help"}},
      {"dashboard",
       MonitorUI{.mode = monitor, .showHelp = true},
       none,
       {"header", "bandwidth 0,2 40x8", "processes 40,2 40x8", "connections 0,10 80x13", "footer", "help"}},
  };
  for (const Case& c : cases) EXPECT_EQ(composed(c.ui, c.snapshot, 24, 80), c.calls) << c.what;
  // The smallest drawn frame.
  EXPECT_EQ(composed(MonitorUI{}, none, 10, 50), (Calls{"header", "connections 0,2 50x7", "footer"}));
}

TEST(MonitorUI, SyncFollowsThePendingPrompts) {
  const PromptRequest a = prompt({.port = 1});
  const PromptRequest b = prompt({.port = 2});
  MonitorSnapshot both;
  both.prompts = {a, b};
  MonitorSnapshot onlyA;
  onlyA.prompts = {a};

  MonitorUI ui;
  ui.sync(both);
  ui.decisionHidden = true;
  ui.sync(onlyA);  // b answered elsewhere: nothing new, the overlay stays away
  EXPECT_TRUE(ui.decisionHidden);
  EXPECT_EQ(ui.seenPrompts, (std::unordered_set<Uuid>{a.id}));
  ui.sync(both);  // b's id is new again since the last sync
  EXPECT_FALSE(ui.decisionHidden);

  struct Case {
    std::int64_t before;
    const MonitorSnapshot& snapshot;
    std::int64_t after;
  };
  const MonitorSnapshot empty;
  const Case cases[] = {{3, both, 1}, {2, both, 1}, {1, both, 1}, {0, both, 0}, {3, empty, 0}, {-2, both, 0}};
  for (const Case& c : cases) {
    MonitorUI state;
    state.promptIndex = c.before;
    state.sync(c.snapshot);
    EXPECT_EQ(state.promptIndex, c.after) << c.before;
  }
}

TEST(MonitorUI, TheDecisionOverlayShowsWhilePromptsWaitAndItIsNotPutAway) {
  MonitorSnapshot pending;
  pending.prompts.push_back(prompt({}));
  EXPECT_TRUE((MonitorUI{}).showsDecision(pending));
  EXPECT_FALSE((MonitorUI{.decisionHidden = true}).showsDecision(pending));
  EXPECT_TRUE((MonitorUI{.mode = MonitorUI::Mode::decideOnly, .decisionHidden = true}).showsDecision(pending));
  EXPECT_FALSE((MonitorUI{.mode = MonitorUI::Mode::decideOnly}).showsDecision(MonitorSnapshot{}));
}

TEST(MonitorUI, ConnectionFilterTriesProgramHostAddressPortAndParent) {
  struct Case {
    const char* filter;
    DirectionFilter direction;
    FlowShape shape;
    bool passes;
  };
  const FlowDirection in = FlowDirection::inbound;
  const Case cases[] = {
      {"", DirectionFilter::all, {}, true},
      {"443", DirectionFilter::all, {.address = "192.0.2.1", .port = 443}, true},
      {"44", DirectionFilter::all, {.address = "192.0.2.1", .port = 443}, false},
      {"443", DirectionFilter::all, {.path = "/opt/port443d", .port = 80}, true},
      {"443", DirectionFilter::all, {.port = 80, .hostname = "s443.example.org"}, true},
      {"CURL", DirectionFilter::all, {.path = "/usr/bin/curl"}, true},
      {"curl", DirectionFilter::all, {.path = "/usr/bin/CURL"}, true},
      {"bin", DirectionFilter::all, {.path = "/usr/bin/curl"}, false},  // the name, not the path
      {"EXAMPLE", DirectionFilter::all, {.hostname = "www.Example.org"}, true},
      {"192.0.2", DirectionFilter::all, {.address = "192.0.2.9", .hostname = "example.org"}, true},
      {"db8", DirectionFilter::all, {.address = "2001:DB8::1"}, true},
      {"launchd", DirectionFilter::all, {.path = "/usr/bin/curl", .parentPath = "/sbin/launchd"}, true},
      {"launchd", DirectionFilter::all, {.path = "/usr/bin/curl"}, false},
      {"", DirectionFilter::inbound, {.direction = in}, true},
      {"", DirectionFilter::inbound, {}, false},
      {"", DirectionFilter::outbound, {.direction = in}, false},
      {"curl", DirectionFilter::outbound, {.path = "/usr/bin/curl", .direction = in}, false},
  };
  for (const Case& c : cases) {
    MonitorUI ui{.direction = c.direction, .filter = c.filter};
    EXPECT_EQ(ui.matches(flow(c.shape)), c.passes) << '"' << c.filter << "\" " << c.shape.path << " " << c.shape.port;
  }
}

TEST(MonitorUI, ThePausedConnectionListShowsTheFrozenEventsThroughTheFilters) {
  MonitorSnapshot snapshot;
  snapshot.events = {flow({.port = 1, .hostname = "one", .direction = FlowDirection::inbound}),
                     flow({.port = 2, .hostname = "two"}),
                     flow({.port = 3, .hostname = "three", .direction = FlowDirection::inbound})};
  auto ports = [](const std::vector<FlowEvent>& events) {
    std::vector<int> result;
    for (const FlowEvent& e : events) result.push_back(e.remote.port);
    return result;
  };
  MonitorUI ui;
  EXPECT_EQ(ports(ui.visibleEvents(snapshot)), (std::vector<int>{1, 2, 3}));
  ui.direction = DirectionFilter::inbound;
  EXPECT_EQ(ports(ui.visibleEvents(snapshot)), (std::vector<int>{1, 3}));

  ui.paused = true;
  ui.frozenEvents = snapshot.events;
  snapshot.events.insert(snapshot.events.begin(), flow({.port = 4, .direction = FlowDirection::inbound}));
  EXPECT_EQ(ports(ui.visibleEvents(snapshot)), (std::vector<int>{1, 3}));
  ui.direction = DirectionFilter::all;
  ui.filter = "TWO";
  EXPECT_EQ(ports(ui.visibleEvents(snapshot)), (std::vector<int>{2}));
}

MonitorProcessStat process(std::string name, std::string path, std::int64_t flows, double lastSeen, double down,
                           double up) {
  MonitorProcessStat p;
  p.name = std::move(name);
  p.path = std::move(path);
  p.flows = flows;
  p.lastSeen = Date{lastSeen};
  p.downRate = down;
  p.upRate = up;
  return p;
}

TEST(MonitorUI, ProcessListIsFilteredByNameOrPathAndOrderedBySort) {
  MonitorSnapshot snapshot;
  snapshot.processes = {
      process("Beta", "/opt/Beta", 5, 1003, 10, 0),
      process("alpha", "/usr/bin/alpha", 9, 1001, 4, 6),
      process("gamma", "/usr/bin/gamma", 2, 1009, 50, 0),
      process("delta", "/opt/Tools/delta", 7, 1002, 0, 0),
  };
  auto names = [&](const MonitorUI& ui) {
    std::vector<std::string> result;
    for (const MonitorProcessStat& p : ui.visibleProcesses(snapshot)) result.push_back(p.name);
    return result;
  };
  using Names = std::vector<std::string>;
  struct Case {
    ProcessSort sort;
    const char* filter;
    Names names;
  };
  const Case cases[] = {
      // alpha and Beta have equal rates: more flows first.
      {ProcessSort::traffic, "", {"gamma", "alpha", "Beta", "delta"}},
      {ProcessSort::flows, "", {"alpha", "delta", "Beta", "gamma"}},
      {ProcessSort::recent, "", {"gamma", "Beta", "delta", "alpha"}},
      {ProcessSort::name, "", {"alpha", "Beta", "delta", "gamma"}},
      {ProcessSort::name, "BETA", {"Beta"}},
      {ProcessSort::name, "/usr/bin", {"alpha", "gamma"}},
      {ProcessSort::flows, "tools", {"delta"}},
      {ProcessSort::flows, "nothing", {}},
  };
  for (const Case& c : cases) {
    // The direction filter never hides programs.
    EXPECT_EQ(names(MonitorUI{.sort = c.sort, .direction = DirectionFilter::inbound, .filter = c.filter}), c.names)
        << static_cast<int>(c.sort) << " " << c.filter;
  }
}

TEST(MonitorUI, DestinationListIsFilteredByHostOrProgramAndOrderedByFlowsThenRecency) {
  auto destination = [](std::string host, std::int64_t flows, double lastSeen, std::vector<std::string> apps) {
    DestinationStat d;
    d.host = std::move(host);
    d.flows = flows;
    d.lastSeen = Date{lastSeen};
    d.apps = std::move(apps);
    return d;
  };
  MonitorSnapshot snapshot;
  snapshot.destinations = {
      destination("example.org", 3, 1001, {"curl"}),
      destination("192.0.2.1", 8, 1000, {"Safari", "curl"}),
      destination("example.net", 3, 1005, {"wget"}),
  };
  auto hosts = [&](const char* filter) {
    std::vector<std::string> result;
    for (const DestinationStat& d : MonitorUI{.filter = filter}.visibleDestinations(snapshot)) result.push_back(d.host);
    return result;
  };
  using Hosts = std::vector<std::string>;
  EXPECT_EQ(hosts(""), (Hosts{"192.0.2.1", "example.net", "example.org"}));
  EXPECT_EQ(hosts("EXAMPLE.O"), (Hosts{"example.org"}));
  EXPECT_EQ(hosts("safari"), (Hosts{"192.0.2.1"}));
  EXPECT_EQ(hosts("curl"), (Hosts{"192.0.2.1", "example.org"}));
  EXPECT_EQ(hosts("ftp"), Hosts{});
}

TEST(MonitorUI, ChoicesStepThroughTheirCasesAndWrap) {
  EXPECT_EQ(next(ProcessSort::traffic), ProcessSort::flows);
  EXPECT_EQ(next(ProcessSort::flows), ProcessSort::recent);
  EXPECT_EQ(next(ProcessSort::recent), ProcessSort::name);
  EXPECT_EQ(next(ProcessSort::name), ProcessSort::traffic);
  EXPECT_EQ(next(DirectionFilter::all), DirectionFilter::outbound);
  EXPECT_EQ(next(DirectionFilter::outbound), DirectionFilter::inbound);
  EXPECT_EQ(next(DirectionFilter::inbound), DirectionFilter::all);
  for (int raw = 1; raw <= 4; ++raw) {
    ASSERT_TRUE(screenFromRawValue(raw));
    EXPECT_EQ(*screenFromRawValue(raw), allScreens[static_cast<std::size_t>(raw - 1)]);
    EXPECT_EQ(static_cast<int>(*screenFromRawValue(raw)), raw);
  }
  EXPECT_FALSE(screenFromRawValue(0));
  EXPECT_FALSE(screenFromRawValue(5));
  EXPECT_FALSE(screenFromRawValue(-1));
}

TEST(MonitorUI, StartsWithTheDefaultsOfARun) {
  const MonitorUI ui;
  EXPECT_EQ(ui.mode, MonitorUI::Mode::monitor);
  EXPECT_EQ(ui.screen, Screen::dashboard);
  EXPECT_FALSE(ui.showHelp || ui.quit || ui.paused || ui.editingFilter || ui.decisionHidden);
  EXPECT_FALSE(ui.frozenEvents);
  EXPECT_EQ(ui.scroll, 0);
  EXPECT_EQ(ui.sort, ProcessSort::traffic);
  EXPECT_EQ(ui.direction, DirectionFilter::all);
  EXPECT_EQ(ui.promptIndex, 0);
  EXPECT_EQ(ui.granularity, RuleGranularity::appAndHost);
  EXPECT_EQ(ui.scope, RuleScope::forever);
}

}  // namespace
}  // namespace corvane
