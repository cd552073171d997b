// What the legend and the tooltip say of a destination and of this computer.

#include "corvane/app/map/MapItemInfo.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace corvane {
namespace {

using Tag = MapItemInfo::Tag;

const MapItemInfo::Row* row(const MapItemInfo& item, const std::string& label) {
  auto found = std::ranges::find(item.rows, label, &MapItemInfo::Row::label);
  return found == item.rows.end() ? nullptr : &*found;
}

MapDestination berlin() {
  return {.id = "example.de",
          .host = "www.example.de",
          .address = "81.169.145.150",
          .apps = {"Firefox"},
          .allowed = 3,
          .ports = {443},
          .place = {.coord = {13.4, 52.5}, .city = "Berlin", .country = "DE", .region = GeoRegion::europe}};
}

TEST(MapItemInfo, ADestinationListsItsFactsInOrder) {
  const MapItemInfo item = MapItemInfo::destination(berlin());
  EXPECT_EQ(item.rows, (std::vector<MapItemInfo::Row>{{"App", "Firefox", std::nullopt},
                                                      {"Host", "www.example.de", std::nullopt},
                                                      {"IP", "81.169.145.150", std::nullopt},
                                                      {"City", "Berlin", Tag::geo},
                                                      {"Country", "Germany", Tag::geo},
                                                      {"Ports", "443", std::nullopt},
                                                      {"Connections", "3", std::nullopt},
                                                      {"Verdict", "Allowed", std::nullopt}}));
  EXPECT_EQ(item.id, "example.de");
  EXPECT_EQ(item.title, "example.de");
  EXPECT_EQ(item.subtitle, "www.example.de");
  EXPECT_EQ(item.search, "example.de");
  EXPECT_EQ(item.trailing, "3");
  EXPECT_EQ(item.listDetail, "Berlin, DE");
  EXPECT_FALSE(item.quiet);
}

TEST(MapItemInfo, EdgeCasesOfADestination) {
  MapDestination many = berlin();
  many.apps = {"Firefox", "curl", "apt", "Thunderbird"};
  many.ports = {};
  const MapItemInfo item = MapItemInfo::destination(many);
  EXPECT_EQ(row(item, "Apps")->value, "Firefox, curl, apt, 1 more");
  EXPECT_EQ(row(item, "App"), nullptr);
  EXPECT_EQ(row(item, "Ports")->value, "");

  MapDestination rough = berlin();
  rough.place = {.coord = MapPlace::regionAnchor(GeoRegion::europe), .approximate = true, .region = GeoRegion::europe};
  const MapItemInfo roughItem = MapItemInfo::destination(rough);
  EXPECT_EQ(*row(roughItem, "Region"), (MapItemInfo::Row{"Region", "Europe", Tag::approximate}));
  EXPECT_EQ(row(roughItem, "City"), nullptr);
  EXPECT_EQ(row(roughItem, "Country"), nullptr);
  MapDestination countryOnly = berlin();
  countryOnly.place.city.reset();
  const MapItemInfo countryItem = MapItemInfo::destination(countryOnly);
  EXPECT_EQ(row(countryItem, "City"), nullptr);
  EXPECT_EQ(row(countryItem, "Country")->tag, Tag::geo);

  struct Case {
    int allowed, asked, denied;
    Verdict verdict;
    const char* word;
    const char* trailing;
  };
  for (const Case& c :
       {Case{2, 2, 0, Verdict::ask, "Asked", "2 asked"}, Case{0, 1, 1, Verdict::ask, "Asked", "1 asked"},
        Case{0, 0, 3, Verdict::deny, "Denied", "3 blocked"}, Case{5, 0, 1, Verdict::allow, "Allowed", "6"}}) {
    MapDestination destination = berlin();
    destination.allowed = c.allowed;
    destination.asked = c.asked;
    destination.denied = c.denied;
    const MapItemInfo counted = MapItemInfo::destination(destination);
    EXPECT_EQ(counted.verdict, c.verdict) << c.trailing;
    EXPECT_EQ(row(counted, "Verdict")->value, c.word) << c.trailing;
    EXPECT_EQ(counted.trailing, c.trailing);
    EXPECT_EQ(row(counted, "Asked") != nullptr, c.asked >= 1) << c.trailing;
    EXPECT_EQ(row(counted, "Denied") != nullptr, c.denied >= 1) << c.trailing;
    EXPECT_EQ(row(counted, "Connections")->value, std::to_string(c.allowed + c.asked + c.denied));
  }
}

TEST(MapItemInfo, ThisComputer) {
  const MapItemInfo item = MapItemInfo::home("Germany", 12, "192.168.1.20");
  EXPECT_EQ(item.id, "home");
  EXPECT_EQ(item.title, "This computer");
  EXPECT_EQ(item.subtitle, "Placed by the system time zone");
  EXPECT_EQ(item.listDetail, "Germany");
  EXPECT_EQ(item.trailing, "");
  EXPECT_EQ(item.search, std::nullopt);
  EXPECT_EQ(item.verdict, Verdict::allow);
  EXPECT_EQ(item.rows, (std::vector<MapItemInfo::Row>{{"Country", "Germany", Tag::approximate},
                                                      {"Address", "192.168.1.20", std::nullopt},
                                                      {"Destinations", "12", std::nullopt}}));
  EXPECT_EQ(MapItemInfo::home("Germany", 0, std::nullopt).rows.size(), 2u);
}

TEST(MapItemInfo, ThisComputerSaysWhatPlacedIt) {
  const std::pair<std::optional<HomeSource>, std::string> cases[] = {
      {HomeSource::timeZone, "Placed by the system time zone"},
      {HomeSource::locale, "Placed by the locale's region"},
      {HomeSource::demo, "Placed by demo mode"},
      {std::nullopt, "Not placed: neither the time zone nor the locale names a country"},
  };
  for (const auto& [source, subtitle] : cases)
    EXPECT_EQ(MapItemInfo::home("Germany", 3, std::nullopt, source).subtitle, subtitle);
}

LANMapNode node(std::vector<LANMapNode::Flow> flows, bool known = true) {
  return {.id = known ? "aa:bb:cc:00:00:01" : "ip:192.168.1.40",
          .name = "Office printer",
          .ip = "192.168.1.40",
          .mac = known ? std::optional<std::string>("aa:bb:cc:00:00:01") : std::nullopt,
          .kind = known ? LANDeviceKind::printer : LANDeviceKind::unknown,
          .flows = std::move(flows),
          .known = known};
}

TEST(MapItemInfo, ADeviceListsItsAddressKindAndFlows) {
  const MapItemInfo item =
      MapItemInfo::device(node({{"lp", "IPP :631", Verdict::allow, 4}, {"firefox-esr", "HTTP :80", Verdict::deny, 1}}));
  EXPECT_EQ(item.id, "aa:bb:cc:00:00:01");
  EXPECT_EQ(item.title, "Office printer");
  EXPECT_EQ(item.subtitle, "192.168.1.40");
  EXPECT_EQ(item.verdict, Verdict::deny);
  EXPECT_FALSE(item.quiet);
  EXPECT_EQ(item.trailing, "denied");
  EXPECT_EQ(item.listDetail, "192.168.1.40");
  EXPECT_EQ(item.search, "192.168.1.40");
  EXPECT_EQ(item.rows, (std::vector<MapItemInfo::Row>{{"IP", "192.168.1.40", std::nullopt},
                                                      {"MAC", "aa:bb:cc:00:00:01", std::nullopt},
                                                      {"Kind", "Printer, a guess", std::nullopt},
                                                      {"lp", "IPP :631, 4 allowed", std::nullopt},
                                                      {"firefox-esr", "HTTP :80, 1 denied", std::nullopt}}));
}

TEST(MapItemInfo, DeviceEdgeCases) {
  // A gateway is a gateway whatever its kind; a peer has no hardware address and was not scanned.
  LANMapNode gateway = node({});
  gateway.isGateway = true;
  const MapItemInfo gatewayItem = MapItemInfo::device(gateway);
  EXPECT_EQ(row(gatewayItem, "Kind")->value, "Gateway");
  EXPECT_TRUE(gatewayItem.quiet);
  EXPECT_EQ(gatewayItem.trailing, "quiet");
  EXPECT_EQ(gatewayItem.search, std::nullopt);
  EXPECT_EQ(row(gatewayItem, "Traffic")->value, "None with this computer");

  const MapItemInfo peer = MapItemInfo::device(node({{"ssh", "SSH :22", Verdict::ask, 2}}, false));
  EXPECT_EQ(row(peer, "MAC"), nullptr);
  EXPECT_EQ(row(peer, "Kind")->value, "Unknown");
  EXPECT_EQ(peer.listDetail, "192.168.1.40, not in the scan");
  EXPECT_EQ(peer.subtitle, "192.168.1.40");
  EXPECT_EQ(peer.trailing, "asked");
  EXPECT_EQ(row(peer, "Traffic"), nullptr);

  // Eight allowed flows: six rows, the trailing number counts all eight.
  std::vector<LANMapNode::Flow> eight;
  for (int at = 0; at < 8; ++at) eight.push_back({"app" + std::to_string(at), "SSH :22", Verdict::allow, at + 1});
  const MapItemInfo busy = MapItemInfo::device(node(eight));
  EXPECT_EQ(busy.rows.size(), 3u + 6u);
  EXPECT_EQ(busy.rows.back(), (MapItemInfo::Row{"app5", "SSH :22, 6 allowed", std::nullopt}));
  EXPECT_EQ(busy.trailing, "36");
  EXPECT_EQ(busy.verdict, Verdict::allow);
}

}  // namespace
}  // namespace corvane
