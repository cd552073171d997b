#include "corvane/app/lan/LANDevice.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "corvane/app/lan/OUIDatabase.hpp"

namespace corvane {
namespace {

const OUIDatabase& makers() {
  static const OUIDatabase table(
      "Registry,Assignment,Organization Name,Organization Address\n"
      "MA-L,A483E7,Sonos Inc,\n"
      "MA-L,000001,AVM Audiovisuelles Marketing,\n"
      "MA-L,000002,AVM,\n"
      "MA-L,000003,Ring,\n"
      "MA-L,000004,Ring Doorbells Ltd,\n"
      "MA-L,00000A,Omron,\n");
  return table;
}

LANDevice named(std::optional<std::string> hostname, std::optional<std::string> dnsName, std::string ip = "10.0.0.9") {
  LANDevice device{"00:00:0a:00:00:01", std::move(ip)};
  device.hostname = std::move(hostname);
  device.dnsName = std::move(dnsName);
  return device;
}

TEST(LANDevice, TheDisplayNameIsTheHostNameWithoutLocalElseTheDNSNameElseTheAddress) {
  struct Case {
    std::optional<std::string> hostname, dnsName;
    std::string name;
  };
  const Case cases[] = {
      {"printer.local.", std::nullopt, "printer"},
      {"Office-Printer.LOCAL", std::nullopt, "Office-Printer"},
      {"nas.lan", "x.example", "nas.lan"},
      {".", "router.example.", "10.0.0.9"},
      {".local", "router.example.", "10.0.0.9"},
      {"", "router.example.", "router.example."},
      {std::nullopt, "router.example.", "router.example."},
      {std::nullopt, "", "10.0.0.9"},
      {std::nullopt, std::nullopt, "10.0.0.9"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(named(c.hostname, c.dnsName).displayName(), c.name) << c.hostname.value_or("-");
  }
}

TEST(LANDevice, ALocallyAdministeredAddressIsPrivate) {
  struct Case {
    const char* mac;
    bool isPrivate;
  };
  const Case cases[] = {{"02:00:00:00:00:01", true},
                        {"8e:00:00:00:00:01", true},
                        {"fa:1:2:3:4:5", true},
                        {"00:1b:63:84:45:e6", false},
                        {"a4:83:e7:00:00:01", false},
                        {"zz:00:00:00:00:01", false},
                        {"", false},
                        {"::02:00", true}};
  for (const Case& c : cases) EXPECT_EQ(LANDevice{c.mac}.hasPrivateAddress(), c.isPrivate) << c.mac;
}

TEST(LANDevice, TheKindIsTheFirstGroupThatMatchesGatewayServicesNamesMaker) {
  using K = LANDeviceKind;
  struct Case {
    const char* what;
    bool gateway;
    std::vector<std::string> services, names;
    std::optional<std::string> maker;
    K kind;
  };
  const Case cases[] = {
      {"the gateway whatever it offers", true, {"_ipp._tcp."}, {"iphone"}, "Sonos", K::router},
      {"printer before tv", false, {"_ipp._tcp.", "_airplay._tcp."}, {}, std::nullopt, K::printer},
      {"services before names", false, {"_airplay._tcp."}, {"Bobs-iPhone.local"}, std::nullopt, K::tv},
      {"the host name first", false, {}, {"living-tv.local", "macbook.lan"}, std::nullopt, K::tv},
      {"an empty name is skipped", false, {}, {"", "galaxy-s22"}, std::nullopt, K::phone},
      {"maker by keyword", false, {}, {}, "Sonos, Inc.", K::speaker},
      {"avm alone", false, {}, {}, "AVM", K::router},
      {"avm with more words", false, {}, {}, "AVM Audiovisuelles Marketing", K::unknown},
      {"ring alone", false, {}, {}, "ring", K::iot},
      {"ring with more words", false, {}, {}, "Ring Doorbells Ltd", K::unknown},
      {"no maker", false, {}, {}, std::nullopt, K::unknown},
      {"an empty maker", false, {}, {}, "", K::unknown},
      {"upper-case service", false, {"_HAP._TCP."}, {}, std::nullopt, K::iot},
      {"the first name that matches decides", false, {}, {"hue-bridge", "ipad"}, std::nullopt, K::iot},
      {"the last computer group", false, {}, {"office-pc"}, std::nullopt, K::computer},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(guessLANDeviceKind(c.gateway, c.services, c.names, c.maker), c.kind) << c.what;
  }
  LANDevice speaker{"a4:83:e7:00:00:01", "10.0.0.2"};
  EXPECT_EQ(speaker.kind(makers()), K::speaker);
  EXPECT_EQ(label(K::tv), "TV or media");
  EXPECT_EQ(symbolName(K::nas), "externaldrive.connected.to.line.below");
  for (int i = 0; i <= static_cast<int>(K::unknown); ++i) {
    const auto kind = static_cast<K>(i);
    EXPECT_EQ(lanDeviceKindNamed(text(kind)), kind);
  }
  EXPECT_EQ(lanDeviceKindNamed("Router"), std::nullopt);
}

TEST(LANDevice, AReadingCreatesAndMergesDevicesByTheirRules) {
  const LANScanResult first{"00:00:0a:00:00:01",          "10.0.0.5", "eth0", std::nullopt, std::nullopt,
                            {"_ssh._tcp.", "_smb._tcp."}, true};
  LANDevice device = LANDevice::fromResult(first, Date{100});
  EXPECT_EQ(device, (LANDevice{"00:00:0a:00:00:01",
                               "10.0.0.5",
                               std::nullopt,
                               std::nullopt,
                               "eth0",
                               {"_smb._tcp.", "_ssh._tcp."},
                               true,
                               Date{100},
                               Date{100}}));

  // Nothing new: the address, interface and gateway flag move, the names stay, no change.
  EXPECT_FALSE(
      device.merge({"00:00:0a:00:00:01", "10.0.0.6", std::nullopt, std::nullopt, std::nullopt, {}, false}, Date{200}));
  EXPECT_EQ(device.ip, "10.0.0.6");
  EXPECT_EQ(device.interface, "eth0");
  EXPECT_FALSE(device.isGateway);
  EXPECT_EQ(device.lastSeen, Date{200});
  EXPECT_EQ(device.firstSeen, Date{100});
  // A service it has already: no change.
  EXPECT_FALSE(device.merge({"00:00:0a:00:00:01", "10.0.0.6", "", "", "", {"_ssh._tcp."}, false}, Date{300}));
  EXPECT_EQ(device.interface, "");
  EXPECT_EQ(device.hostname, std::nullopt);
  EXPECT_EQ(device.services, (std::vector<std::string>{"_smb._tcp.", "_ssh._tcp."}));
  // A host name learnt, a service added: a change; a later reading without them keeps them.
  EXPECT_TRUE(device.merge(
      {"00:00:0a:00:00:01", "10.0.0.6", std::nullopt, "nas.local", std::nullopt, {"_afpovertcp._tcp."}, false},
      Date{400}));
  EXPECT_EQ(device.services, (std::vector<std::string>{"_afpovertcp._tcp.", "_smb._tcp.", "_ssh._tcp."}));
  EXPECT_FALSE(
      device.merge({"00:00:0a:00:00:01", "10.0.0.6", std::nullopt, std::nullopt, std::nullopt, {}, false}, Date{500}));
  EXPECT_EQ(device.hostname, "nas.local");
  EXPECT_TRUE(
      device.merge({"00:00:0a:00:00:01", "10.0.0.6", std::nullopt, std::nullopt, "nas.example", {}, false}, Date{600}));
}

TEST(LANDevice, TheListPutsTheGatewayFirstThenAddressesInOrder) {
  std::vector<LANDevice> devices{
      {"a", "10.0.0.20"}, {"b", "10.0.0.3"}, {"c", "10.0.0.1"}, {"d", "not.an.address"}, {"e", "10.0.0.3"}};
  devices[2].isGateway = true;
  std::ranges::stable_sort(devices, LANDevice::listOrder);
  std::string order;
  for (const LANDevice& d : devices) order += d.mac;
  EXPECT_EQ(order, "cdbea");
  EXPECT_EQ(LANDevice::ipv4Value("192.168.1.10"), 0xC0A8010Au);
  EXPECT_EQ(LANDevice::ipv4Value("1..2.3.4"), 0x01020304u);
  EXPECT_EQ(LANDevice::ipv4Value("1.2.3"), 0u);
  EXPECT_EQ(LANDevice::ipv4Value("1.2.3.x.4"), 0x01020304u);
}

TEST(LANDevice, SearchFindsFieldsServicesAndHardwareDigits) {
  LANDevice device{"a4:83:e7:12:34:56", "192.168.1.42"};
  device.hostname = "Kitchen.local";
  device.services = {"_airplay._tcp.", "_spotify-connect._tcp.", "_", "plain"};
  struct Case {
    const char* query;
    bool found;
  };
  const Case cases[] = {
      {"   ", true},     {"kitchen", true},   {"SONOS", true},       {"speaker", false}, {"tv or", true},
      {"airplay", true}, {"_tcp", false},     {"plain", true},       {"_", true},        {"192.168.1.4", true},
      {"A4-83", true},   {"a483e7", true},    {"83 e7:12", true},    {"a4x83", false},   {"e", true},
      {"q", false},      {"12-34-57", false}, {"\tKitchen\n", true},
  };
  for (const Case& c : cases) EXPECT_EQ(device.matches(c.query, makers()), c.found) << c.query;

  std::vector<LANDevice> devices{device, {"00:00:0a:00:00:02", "10.0.0.2"}, {"00:00:0a:00:00:03", "10.0.0.3"}};
  const auto [fresh, others] = LANDevice::split(devices, {"00:00:0a:00:00:03", "a4:83:e7:12:34:56"}, "10.0", makers());
  EXPECT_EQ(fresh, std::vector<LANDevice>{devices[2]});
  EXPECT_EQ(others, std::vector<LANDevice>{devices[1]});
}

TEST(LANDevice, TheCommonInterfaceIsTheMostNamedFirstInOrderOnATie) {
  auto on = [](std::optional<std::string> name) {
    LANDevice d{"m", "1.2.3.4"};
    d.interface = std::move(name);
    return d;
  };
  EXPECT_EQ(LANDevice::commonInterface({on("en0"), on("en0"), on("en1"), on("en1"), on(std::nullopt)}), "en0");
  EXPECT_EQ(LANDevice::commonInterface({on("wlan0"), on("eth0"), on("wlan0")}), "wlan0");
  EXPECT_EQ(LANDevice::commonInterface({on(std::nullopt), on(std::nullopt)}), std::nullopt);
  EXPECT_EQ(LANDevice::commonInterface({}), std::nullopt);
}

TEST(LANDevice, TheStoredFormOmitsAbsentNamesAndReadsStrictly) {
  LANDevice device{"00:00:0a:00:00:01", "10.0.0.5", "nas.local",       std::nullopt,      "eth0",
                   {"_smb._tcp."},      false,      Date{725000000.5}, Date{725000100.25}};
  const auto text = json::toText(device);
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(
      *text,
      "{\"firstSeen\":725000000.5,\"hostname\":\"nas.local\",\"interface\":\"eth0\",\"ip\":\"10.0.0.5\","
      "\"isGateway\":false,\"lastSeen\":725000100.25,\"mac\":\"00:00:0a:00:00:01\",\"services\":[\"_smb._tcp.\"]}");
  EXPECT_EQ(json::fromText<LANDevice>(*text), device);

  const std::string nullName =
      "{\"mac\":\"m\",\"ip\":\"i\",\"hostname\":null,\"services\":[],\"isGateway\":true,\"firstSeen\":1,\"lastSeen\":2,"
      "\"extra\":5}";
  const auto read = json::fromText<LANDevice>(nullName);
  ASSERT_TRUE(read.has_value()) << read.error().message;
  EXPECT_EQ(read->hostname, std::nullopt);
  EXPECT_TRUE(read->isGateway);

  const char* unreadable[] = {
      "{\"mac\":\"m\",\"ip\":\"i\",\"isGateway\":true,\"firstSeen\":1,\"lastSeen\":2}",
      "{\"mac\":\"m\",\"ip\":\"i\",\"services\":[1],\"isGateway\":true,\"firstSeen\":1,\"lastSeen\":2}",
      "{\"mac\":\"m\",\"ip\":\"i\",\"services\":[],\"isGateway\":1,\"firstSeen\":1,\"lastSeen\":2}",
      "{\"mac\":5,\"ip\":\"i\",\"services\":[],\"isGateway\":true,\"firstSeen\":1,\"lastSeen\":2}",
      "{\"mac\":\"m\",\"ip\":\"i\",\"services\":[],\"isGateway\":true,\"firstSeen\":\"x\",\"lastSeen\":2}",
      "{\"mac\":\"m\",\"ip\":\"i\",\"hostname\":3,\"services\":[],\"isGateway\":true,\"firstSeen\":1,\"lastSeen\":2}",
  };
  for (const char* text : unreadable) EXPECT_FALSE(json::fromText<LANDevice>(text).has_value()) << text;
  // One bad element makes the whole stored list unreadable.
  const auto list = json::parse(std::string("[") + nullName + "," + unreadable[0] + "]");
  ASSERT_TRUE(list.has_value());
  EXPECT_FALSE(json::listFrom<LANDevice>(*list).has_value());
}

}  // namespace
}  // namespace corvane
