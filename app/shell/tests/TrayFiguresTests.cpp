#include <gtest/gtest.h>

#include "PanelTestSupport.hpp"
#include "corvane/app/shell/TrayFigures.hpp"

namespace corvane {
namespace {

using testing::panelFlow;

const Date now{800'000'000};

TEST(TrayFigures, UnchangedLogIsNotRecountedButTheLastMinuteMovesOn) {
  std::vector<FlowEvent> events = {panelFlow(now - 10, Verdict::deny, "/usr/bin/curl"),
                                   panelFlow(now - 50, Verdict::allow, "/usr/bin/firefox"),
                                   panelFlow(now - 300, Verdict::allow, "/usr/bin/spotify")};
  TrayFigures figures;
  const TrayFigureCounts first = figures.counts(events, now);
  EXPECT_EQ(figures.rebuilds(), 1);
  EXPECT_EQ(first, (TrayFigureCounts{3, 1, 3, 1, 1, 2, 2}));

  const TrayFigureCounts later = figures.counts(events, now + 20);
  EXPECT_EQ(figures.rebuilds(), 1);
  EXPECT_EQ(later, (TrayFigureCounts{3, 1, 3, 1, 1, 1, 1}));
}

TEST(TrayFigures, EveryChangeOfTheLogRecounts) {
  std::vector<FlowEvent> events = {panelFlow(now, Verdict::allow, "/usr/bin/curl"),
                                   panelFlow(now, Verdict::allow, "/usr/bin/curl")};
  TrayFigures figures;
  figures.counts(events, now);
  ASSERT_EQ(figures.rebuilds(), 1);

  // A full log: the newest flow replaces the oldest, the length stays.
  events.pop_back();
  events.insert(events.begin(), panelFlow(now, Verdict::deny, "/usr/bin/thunderbird"));
  const TrayFigureCounts replaced = figures.counts(events, now);
  EXPECT_EQ(figures.rebuilds(), 2);
  EXPECT_EQ(replaced.denied, 1);
  EXPECT_EQ(replaced.apps, 2);

  events.pop_back();
  EXPECT_EQ(figures.counts(events, now).total, 1);
  EXPECT_EQ(figures.rebuilds(), 3);

  events.clear();
  EXPECT_EQ(figures.counts(events, now), TrayFigureCounts{});
  EXPECT_EQ(figures.rebuilds(), 4);
  figures.counts(events, now + 1);
  EXPECT_EQ(figures.rebuilds(), 4);
}

TEST(TrayFigures, EmptyLogCountsAsARebuildOnlyTheFirstTime) {
  const std::vector<FlowEvent> none;
  TrayFigures figures;
  EXPECT_EQ(figures.counts(none, now), TrayFigureCounts{});
  EXPECT_EQ(figures.rebuilds(), 1);
  EXPECT_EQ(figures.counts(none, now + 5), TrayFigureCounts{});
  EXPECT_EQ(figures.rebuilds(), 1);
}

TEST(TrayFigures, LastMinuteIsStrictlyUnderSixtySeconds) {
  const std::vector<FlowEvent> events = {
      panelFlow(now + 3, Verdict::allow, "/usr/bin/a"), panelFlow(now - 59.9, Verdict::allow, "/usr/bin/b"),
      panelFlow(now - 60, Verdict::allow, "/usr/bin/c"), panelFlow(now - 59.9, Verdict::allow, "/usr/bin/b")};
  TrayFigures figures;
  const TrayFigureCounts counts = figures.counts(events, now);
  EXPECT_EQ(counts.lastMinute, 3);
  EXPECT_EQ(counts.liveApps, 2);
}

TEST(TrayFigures, ServersByHostDomainsByTheirLastTwoLabels) {
  const std::vector<FlowEvent> events = {
      panelFlow(now, Verdict::ask, "/usr/bin/curl", "a.cdn.example.com", "10.0.0.1"),
      panelFlow(now, Verdict::ask, "/usr/bin/curl", "b.cdn.example.com", "10.0.0.1"),
      panelFlow(now, Verdict::deny, "/usr/bin/curl", "", "10.0.0.2"),
      panelFlow(now, Verdict::allow, "/usr/bin/curl", std::nullopt, "10.0.0.2"),
  };
  TrayFigures figures;
  const TrayFigureCounts counts = figures.counts(events, now);
  EXPECT_EQ(counts.total, 4);
  EXPECT_EQ(counts.denied, 1);
  EXPECT_EQ(counts.apps, 1);
  EXPECT_EQ(counts.servers, 3);
  EXPECT_EQ(counts.domains, 1);
}

TEST(TrayFigures, DomainKeys) {
  const std::vector<std::pair<std::optional<std::string>, std::optional<std::string>>> cases = {
      {std::nullopt, std::nullopt},    {"", std::nullopt},
      {"192.168.1.20", std::nullopt},  {"2001:db8::1", std::nullopt},
      {"localhost", std::nullopt},     {"localhost.", std::nullopt},
      {"example.com.", "example.com"}, {"mail.example.org", "example.org"},
      {"news.bbc.co.uk", "co.uk"},     {"1.example.com", "example.com"},
      {"123.web", "123.web"},          {"a..b", "a.b"},
  };
  for (const auto& [host, expected] : cases) {
    EXPECT_EQ(TrayFigures::domainKey(host), expected) << host.value_or("(none)");
  }
}

TEST(TrayFigures, ProgramsBySigningIdentityElsePath) {
  AppIdentity unsignedA{.path = "/opt/a/tool"};
  AppIdentity unsignedB{.path = "/home/me/tool"};
  AppIdentity withTeam{.signingIdentifier = "org.mozilla.firefox", .teamIdentifier = "MOZ", .path = "/usr/bin/x"};
  AppIdentity noTeam{.signingIdentifier = "org.mozilla.firefox", .path = "/usr/bin/x"};
  EXPECT_EQ(signatureKey(unsignedA), "path:/opt/a/tool");
  EXPECT_NE(signatureKey(unsignedA), signatureKey(unsignedB));
  EXPECT_EQ(signatureKey(withTeam), "signed:org.mozilla.firefox|MOZ");
  EXPECT_EQ(signatureKey(noTeam), "signed:org.mozilla.firefox|");

  std::vector<FlowEvent> events(4, panelFlow(now));
  events[0].app = unsignedA;
  events[1].app = unsignedB;
  events[2].app = withTeam;
  events[3].app = noTeam;
  TrayFigures figures;
  EXPECT_EQ(figures.counts(events, now).apps, 4);
}

TEST(TrayFigures, CustomKeysGroupAsTold) {
  TrayFigures figures([](const AppIdentity&) { return std::string("one"); },
                      [](const RemoteEndpoint& remote) { return remote.address; });
  const std::vector<FlowEvent> events = {panelFlow(now, Verdict::allow, "/a", "x.example.com", "10.0.0.1"),
                                         panelFlow(now, Verdict::allow, "/b", "y.example.com", "10.0.0.1")};
  const TrayFigureCounts counts = figures.counts(events, now);
  EXPECT_EQ(counts.apps, 1);
  EXPECT_EQ(counts.servers, 1);
  EXPECT_EQ(counts.liveApps, 1);
}

TEST(TrayFigureCells, TextsInTheirOrder) {
  const std::vector<TrayFigureCell> empty = trayFigureCells(TrayFigureCounts{}, 0);
  ASSERT_EQ(empty.size(), 5u);
  std::vector<std::string> spoken;
  for (const TrayFigureCell& cell : empty) spoken.push_back(cell.accessibilityLabel());
  EXPECT_EQ(spoken, (std::vector<std::string>{"Connections 0 +0/min", "Blocked 0 0%", "Apps 0 0 live",
                                              "Servers 0 0 domains", "Waiting 0 prompts"}));
  EXPECT_EQ(empty[0].swatch, TrayFigureCell::Swatch::accent);
  EXPECT_EQ(empty[1].ink, TrayFigureCell::Ink::red);
  EXPECT_EQ(empty[2].swatch, TrayFigureCell::Swatch::none);
  EXPECT_EQ(empty[3].swatch, TrayFigureCell::Swatch::none);
  EXPECT_EQ(empty[4].ink, TrayFigureCell::Ink::amber);

  const std::vector<TrayFigureCell> busy = trayFigureCells(TrayFigureCounts{1500, 500, 12, 1200, 40, 17, 4}, 3);
  EXPECT_EQ(busy[0].value, "1,500");
  EXPECT_EQ(busy[0].delta, "+17/min");
  EXPECT_EQ(busy[1].delta, "33.3%");
  EXPECT_EQ(busy[2].delta, "4 live");
  EXPECT_EQ(busy[3].value, "1,200");
  EXPECT_EQ(busy[3].delta, "40 domains");
  EXPECT_EQ(busy[4].value, "3");
}

TEST(TrayFigureCells, BlockedShare) {
  EXPECT_EQ(blockedShareText(0, 0), "0%");
  EXPECT_EQ(blockedShareText(1, 3), "33.3%");
  EXPECT_EQ(blockedShareText(2, 3), "66.7%");
  EXPECT_EQ(blockedShareText(7, 7), "100.0%");
  EXPECT_EQ(blockedShareText(0, 9), "0.0%");
}

}  // namespace
}  // namespace corvane
