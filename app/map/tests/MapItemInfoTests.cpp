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

}  // namespace
}  // namespace corvane
