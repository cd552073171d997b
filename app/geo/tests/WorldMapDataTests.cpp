// The world map's destinations: grouping, placing, ordering and the limit; the great-circle figures.

#include "corvane/app/geo/WorldMapData.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace corvane {
namespace {

FlowEvent flow(const std::string& program, std::optional<std::string> host, const std::string& address,
               Verdict verdict = Verdict::allow, double at = 100, std::uint16_t port = 443) {
  FlowEvent event;
  event.id = Uuid::random();
  event.date = Date{at};
  event.app.path = "/usr/bin/" + program;
  event.remote.address = address;
  event.remote.hostname = std::move(host);
  event.remote.port = port;
  event.verdict = verdict;
  return event;
}

// A database that knows two addresses.
std::optional<GeoPoint> lookup(const std::string& address) {
  if (address == "81.169.145.150")
    return GeoPoint{.latitude = 52.5, .longitude = 13.4, .city = "Berlin", .country = "DE"};
  if (address == "8.8.8.8") return GeoPoint{.latitude = 37.75, .longitude = -97.8, .country = "US"};
  return std::nullopt;
}

TEST(WorldMapData, DestinationsGroupByDomainAndArePlacedByTheDatabaseElseTheirRegion) {
  const std::vector<FlowEvent> events = {
      flow("firefox", "www.example.de", "81.169.145.150", Verdict::allow, 130, 443),
      flow("curl", "cdn.example.de", "85.214.1.1", Verdict::deny, 120, 80),
      flow("firefox", "dns.google", "8.8.8.8", Verdict::ask, 110, 853),
      flow("firefox", std::nullopt, "1.1.1.1", Verdict::allow, 100, 443),   // its region only
      flow("firefox", "printer.local", "192.168.1.5", Verdict::allow, 90),  // the local network
      flow("firefox", "odd.example", "240.0.0.1", Verdict::allow, 80),      // nowhere
  };
  const WorldMapData data = WorldMapData::build(events, lookup, 60, {}, nullptr);
  ASSERT_EQ(data.destinations.size(), 3u);
  const MapDestination* german = data.destination("example.de");
  ASSERT_NE(german, nullptr);
  EXPECT_EQ(german->host, "www.example.de");
  EXPECT_EQ(german->address, "81.169.145.150");
  EXPECT_EQ(german->allowed, 1);
  EXPECT_EQ(german->denied, 1);
  EXPECT_EQ(german->apps, (std::vector<std::string>{"firefox", "curl"}));
  EXPECT_EQ(german->ports, (std::vector<std::uint16_t>{80, 443}));
  EXPECT_EQ(german->lastSeen, 130);
  EXPECT_EQ(german->place.label(), "Berlin, DE");
  EXPECT_EQ(german->place.coord, (GeoCoord{13.4, 52.5}));
  EXPECT_EQ(data.destination("dns.google")->place.label(), "US");
  const MapDestination* rough = data.destination("1.1.1.1");
  ASSERT_NE(rough, nullptr);
  EXPECT_TRUE(rough->place.approximate);
  EXPECT_EQ(rough->place.label(), "Asia Pacific, approximate");
  EXPECT_EQ(rough->place.coord, MapPlace::regionAnchor(GeoRegion::asiaPacific));
  EXPECT_EQ(data.approximateCount, 1);
  EXPECT_EQ(data.counts, (VerdictCounts{.allow = 2, .ask = 1, .deny = 1}));
  EXPECT_EQ(data.destination("printer.local"), nullptr);
  EXPECT_EQ(data.destination("missing"), nullptr);
  // Without a database every destination is placed roughly.
  const WorldMapData without = WorldMapData::build(events, {}, 60, {}, nullptr);
  EXPECT_EQ(without.approximateCount, 3);
  EXPECT_EQ(without.destination("example.de")->place.label(), "Europe, approximate");
}

TEST(WorldMapData, PendingDestinationsComeFirstThenTheBusiestAndTheRestAreCounted) {
  std::vector<FlowEvent> events;
  for (int n = 0; n < 3; ++n) events.push_back(flow("curl", "b.example", "8.8.8.8"));
  for (int n = 0; n < 3; ++n) events.push_back(flow("curl", "a.example", "8.8.8.8"));
  for (int n = 0; n < 2; ++n) events.push_back(flow("curl", "c.example", "8.8.8.8"));
  events.push_back(flow("curl", "quiet.example", "8.8.8.8", Verdict::ask));
  const WorldMapData data = WorldMapData::build(events, lookup, 3, {"quiet.example"}, nullptr);
  ASSERT_EQ(data.destinations.size(), 3u);
  EXPECT_EQ(data.destinations[0].id, "quiet.example");
  EXPECT_EQ(data.destinations[1].id, "a.example");
  EXPECT_EQ(data.destinations[2].id, "b.example");
  EXPECT_EQ(data.omitted, 1);
  EXPECT_EQ(data.counts, (VerdictCounts{.allow = 6, .ask = 1, .deny = 0}));
  EXPECT_EQ(WorldMapData::build({}, lookup, 3, {}, nullptr), WorldMapData{});
  EXPECT_EQ(WorldMapData::build(events, lookup, 0, {}, nullptr).omitted, 4);
}

TEST(WorldMapData, ADestinationTakesTheVerdictOfItsFlows) {
  struct Case {
    int allowed, asked, denied;
    Verdict verdict;
  };
  for (const Case& c : {Case{1, 0, 2, Verdict::deny}, Case{1, 1, 2, Verdict::ask}, Case{2, 1, 2, Verdict::allow},
                        Case{2, 2, 0, Verdict::ask}, Case{3, 2, 0, Verdict::allow}, Case{0, 0, 1, Verdict::deny},
                        Case{0, 0, 0, Verdict::allow}, Case{0, 1, 1, Verdict::ask}}) {
    const MapDestination destination{.allowed = c.allowed, .asked = c.asked, .denied = c.denied};
    EXPECT_EQ(destination.verdict(), c.verdict) << c.allowed << "/" << c.asked << "/" << c.denied;
  }
}

TEST(WorldMapData, DestinationsAtOnePlaceSpreadTheirBendsOverTheWholeRange) {
  // Five destinations of one region, placed at its one point without the database, and one alone.
  std::vector<FlowEvent> events;
  for (const char* host : {"a.example", "b.example", "c.example", "d.example", "e.example"})
    events.push_back(flow("curl", host, "8.8.8.8"));
  events.push_back(flow("curl", "alone.example", "81.169.145.150"));
  const auto data = WorldMapData::build(
      events, [](const std::string&) { return std::nullopt; }, 60, {}, nullptr);
  std::vector<double> bends;
  double alone = 0;
  for (const MapDestination& d : data.destinations) {
    if (d.id == "alone.example") {
      alone = d.bend;
      continue;
    }
    bends.push_back(d.bend);
  }
  std::ranges::sort(bends);
  EXPECT_EQ(bends, (std::vector<double>{-1, -0.5, 0, 0.5, 1}));
  // A destination alone at its point keeps the bend of its own name, the same on every build.
  const auto again = WorldMapData::build(
      events, [](const std::string&) { return std::nullopt; }, 60, {}, nullptr);
  EXPECT_EQ(again.destination("alone.example")->bend, alone);
  EXPECT_GE(alone, -1);
  EXPECT_LE(alone, 1);
}

TEST(WorldMapData, ThePlaceLabelSaysWhatIsKnown) {
  EXPECT_EQ((MapPlace{.city = "Paris", .country = "FR", .region = GeoRegion::europe}).label(), "Paris, FR");
  EXPECT_EQ((MapPlace{.country = "FR", .region = GeoRegion::europe}).label(), "FR");
  EXPECT_EQ((MapPlace{.city = "Paris", .region = GeoRegion::europe}).label(), "Europe");
  EXPECT_EQ((MapPlace{.city = "Paris", .country = "FR", .approximate = true, .region = GeoRegion::europe}).label(),
            "Europe, approximate");
}

TEST(GeoCoord, GreatCircleFigures) {
  constexpr double pi = std::numbers::pi;
  const GeoCoord origin{0, 0}, east{90, 0}, pole{0, 90};
  EXPECT_NEAR(origin.centralAngle(east), pi / 2, 1e-12);
  EXPECT_NEAR(origin.centralAngle(pole), pi / 2, 1e-12);
  EXPECT_NEAR(origin.centralAngle({180, 0}), pi, 1e-12);
  EXPECT_EQ(origin.centralAngle(origin), 0);
  const GeoCoord half = origin.interpolated(east, 0.5);
  EXPECT_NEAR(half.lon, 45, 1e-9);
  EXPECT_NEAR(half.lat, 0, 1e-9);
  const GeoCoord upward = origin.interpolated(pole, 0.5);
  EXPECT_NEAR(upward.lat, 45, 1e-9);
  // Berlin to New York passes north of both, as a great circle does.
  const GeoCoord berlin{13.4, 52.5}, newYork{-74, 40.7};
  const GeoCoord middle = berlin.interpolated(newYork, 0.5);
  EXPECT_GT(middle.lat, 52.5);
  const std::vector<GeoCoord> path = berlin.greatCirclePath(newYork, 4);
  ASSERT_EQ(path.size(), 5u);
  EXPECT_NEAR(path.front().lon, berlin.lon, 1e-9);
  EXPECT_NEAR(path.back().lat, newYork.lat, 1e-9);
  EXPECT_NEAR(path[2].lat, middle.lat, 1e-9);
  // Coinciding ends: every point is the start.
  EXPECT_EQ(berlin.interpolated(berlin, 0.7), berlin);
  EXPECT_EQ(berlin.greatCirclePath(berlin, 3), (std::vector<GeoCoord>(4, berlin)));
}

}  // namespace
}  // namespace corvane
