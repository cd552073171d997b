// The Map section's decisions: its change token, footnote, source line, motion and zoom.

#include "corvane/app/map/MapSectionData.hpp"

#include <gtest/gtest.h>

namespace corvane {
namespace {

using namespace mapsection;

FlowEvent flow(const std::string& host, const std::string& address = "8.8.8.8") {
  FlowEvent event;
  event.id = Uuid::random();
  event.remote.address = address;
  event.remote.hostname = host;
  return event;
}

TEST(MapSectionData, TheChangeTokenFollowsTheNewestFlowThePromptsAndTheScan) {
  std::vector<FlowEvent> events = {flow("a.example"), flow("b.example")};
  const std::vector<PromptRequest> pending = {{.id = Uuid::random(), .event = flow("Mail.Example.CO.UK")},
                                              {.id = Uuid::random(), .event = flow("", "9.9.9.9")}};
  const std::set<std::string> keys = pendingKeys(pending);
  EXPECT_EQ(keys, (std::set<std::string>{"9.9.9.9", "example.co.uk"}));
  const std::string token = changeToken(events, keys, 3, 1767052800.5);
  EXPECT_EQ(token, "2|" + events[0].id.text() + "|9.9.9.9,example.co.uk|3|1767052800.5");
  EXPECT_EQ(changeToken({}, {}, 0, std::nullopt), "0|||0|0");
  // A full log: one flow in, one out; the count stays, the token does not.
  const std::string before = changeToken(events, keys, 3, 1767052800.5);
  events.pop_back();
  events.insert(events.begin(), flow("c.example"));
  EXPECT_NE(changeToken(events, keys, 3, 1767052800.5), before);
}

TEST(MapSectionData, TheFootnoteSaysWhatIsRoughAndWhatIsLeftOut) {
  struct Case {
    MapViewKind kind;
    int approximate, omitted, lanOmitted;
    std::optional<std::string> text;
  };
  const Case cases[] = {
      {MapViewKind::flat, 3, 12, 0, "3 placed by continent only. 12 quieter destinations hidden."},
      {MapViewKind::globe, 0, 1, 5, "1 quieter destinations hidden."},
      {MapViewKind::mini, 2, 0, 0, "2 placed by continent only."},
      {MapViewKind::flat, 0, 0, 4, std::nullopt},
      {MapViewKind::lan, 3, 12, 4, "4 more devices not shown."},
      {MapViewKind::lan, 3, 12, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    WorldMapData world;
    world.approximateCount = c.approximate;
    world.omitted = c.omitted;
    EXPECT_EQ(footnote(c.kind, world, c.lanOmitted), c.text) << static_cast<int>(c.kind);
  }
  EXPECT_EQ(listTitle(MapViewKind::globe), "Destinations");
  EXPECT_EQ(listTitle(MapViewKind::lan), "Devices on this network");
}

TEST(MapSectionData, TheSourceLineSaysWhereThePlacesComeFromAndWhatPlacedThisComputer) {
  const GeoInstallation debian{.tier = GeoTier::countries, .version = "2019-12-24"};
  const std::string database =
      "Places from the countries only GeoIP database 2019-12-24, looked up on this computer. CDN and anycast "
      "addresses show where they are registered.";
  EXPECT_EQ(sourceLine(MapViewKind::flat, {.active = true, .installation = debian, .databaseLoaded = true},
                       HomeSource::locale),
            database)
      << "with a database, the places are the database's";
  const std::string rough =
      "Approximate: continents from the address registry. Turn on Geo Location in Settings, Modules for countries. ";
  const GeoState off{.active = false, .installation = debian, .databaseLoaded = true};
  const GeoState notLoaded{.active = true, .installation = debian, .databaseLoaded = false};
  const GeoState notInstalled{.active = true, .databaseLoaded = true};
  struct Case {
    MapViewKind kind;
    GeoState geo;
    std::optional<HomeSource> placedBy;
    std::string home;
  };
  const Case cases[] = {
      {MapViewKind::globe, off, HomeSource::timeZone, "This computer sits in the country of its time zone."},
      {MapViewKind::mini, notLoaded, HomeSource::locale, "This computer sits in the country of its locale's region."},
      {MapViewKind::flat, notInstalled, HomeSource::demo, "This computer sits where demo mode places it."},
      {MapViewKind::flat, off, std::nullopt,
       "This computer is not placed: neither its time zone nor its locale names a country."},
  };
  for (const Case& c : cases) EXPECT_EQ(sourceLine(c.kind, c.geo, c.placedBy), rough + c.home);
  EXPECT_EQ(
      sourceLine(MapViewKind::lan, {.active = true, .installation = debian, .databaseLoaded = true}, HomeSource::demo),
      "From the network scanner, joined with this computer's flows to private addresses.");
  EXPECT_EQ(tierName(GeoTier::precise), "Precise");
  EXPECT_EQ(tierName(GeoTier::accurate), "Accurate");
}

TEST(MapSectionData, MotionFollowsTheModeTheWindowAndIdleness) {
  EXPECT_DOUBLE_EQ(frameInterval(MapAnimationMode::automatic, false), 1.0 / 30);
  EXPECT_DOUBLE_EQ(frameInterval(MapAnimationMode::full, false), 1.0 / 30);
  EXPECT_DOUBLE_EQ(frameInterval(MapAnimationMode::eco, false), 1.0 / 12);
  EXPECT_DOUBLE_EQ(frameInterval(MapAnimationMode::automatic, true), 1.0 / 20);
  EXPECT_DOUBLE_EQ(frameInterval(MapAnimationMode::eco, true), 1.0 / 12);
  struct Case {
    bool visible, reduce;
    MapAnimationMode mode;
    bool active, animate;
  };
  for (const Case& c :
       {Case{true, false, MapAnimationMode::automatic, true, true},
        Case{true, false, MapAnimationMode::automatic, false, false},
        Case{true, false, MapAnimationMode::eco, false, true}, Case{true, false, MapAnimationMode::full, false, true},
        Case{false, false, MapAnimationMode::full, true, false},
        Case{true, true, MapAnimationMode::full, true, false}}) {
    EXPECT_EQ(shouldAnimate(c.visible, c.reduce, c.mode, c.active), c.animate)
        << c.visible << c.reduce << static_cast<int>(c.mode) << c.active;
  }
}

TEST(MapSectionData, ZoomPresetsAndSwitchesBetweenStages) {
  EXPECT_EQ(zoomTarget(MapZoomPreset::world), (ZoomTarget{1.0, {0, 0}}));
  EXPECT_EQ(zoomTarget(MapZoomPreset::europe), (ZoomTarget{4.6, {9, 53}}));
  EXPECT_EQ(zoomTarget(MapZoomPreset::northAmerica), (ZoomTarget{2.7, {-98, 41}}));
  EXPECT_TRUE(clearsSelection(MapViewKind::lan, MapViewKind::flat));
  EXPECT_TRUE(clearsSelection(MapViewKind::mini, MapViewKind::lan));
  EXPECT_FALSE(clearsSelection(MapViewKind::flat, MapViewKind::globe));
  EXPECT_FALSE(clearsSelection(MapViewKind::globe, MapViewKind::mini));
}

TEST(MapSectionData, ThisComputersAddressIsOnTheDevicesInterfaceElseTheFirstLocalOne) {
  const std::vector<InterfaceStat> interfaces = {
      {.name = "lo", .kind = InterfaceKind::loopback, .isUp = true, .addresses = {"127.0.0.1"}},
      {.name = "tun0", .kind = InterfaceKind::vpn, .isUp = true, .addresses = {"10.8.0.2"}},
      {.name = "enp3s0", .kind = InterfaceKind::ethernet, .isUp = false, .addresses = {"192.168.1.9"}},
      {.name = "wlp2s0", .kind = InterfaceKind::wifi, .isUp = true, .addresses = {"fe80::1", "192.168.1.20"}},
  };
  EXPECT_EQ(localAddress(std::nullopt, interfaces), "192.168.1.20");
  EXPECT_EQ(localAddress("enp3s0", interfaces), "192.168.1.9") << "the device's interface, up or not";
  EXPECT_EQ(localAddress("eth9", interfaces), "192.168.1.20");
  EXPECT_EQ(localAddress(std::nullopt, std::span(interfaces).first(3)), std::nullopt);
}

}  // namespace
}  // namespace corvane
