#include "corvane/app/lan/NetworkSectionContent.hpp"

#include <gtest/gtest.h>

#include "DesktopWords.hpp"
#include "corvane/app/lan/OUIDatabase.hpp"

namespace corvane {
namespace {

namespace t = networktexts;

LANDevice on(const char* mac, const char* ip, std::optional<std::string> interface) {
  LANDevice device{mac, ip};
  device.interface = std::move(interface);
  return device;
}

const OUIDatabase& noMakers() {
  static const OUIDatabase none;
  return none;
}

TEST(NetworkSectionContent, TheBodyIsTheGuideTheListOrTheEmptyState) {
  struct Case {
    const char* what;
    bool devices, scanning, restricted;
    NetworkSectionBody body;
    const char* button;
    const char* emptyTitle;
  };
  const Case cases[] = {
      {"scanning, nothing yet", false, true, false, NetworkSectionBody::empty, t::rescan, t::scanningTitle},
      {"nothing, no scan", false, false, false, NetworkSectionBody::empty, t::rescan, t::emptyTitle},
      {"nothing and restricted", false, false, true, NetworkSectionBody::guide, t::scanAgain, ""},
      {"devices though restricted", true, false, true, NetworkSectionBody::list, t::rescan, ""},
      {"devices", true, true, false, NetworkSectionBody::list, t::rescan, ""},
  };
  for (const Case& c : cases) {
    NetworkSectionInputs inputs;
    if (c.devices) inputs.devices = {on("00:00:0a:00:00:01", "10.0.0.1", "eth0")};
    inputs.isScanning = c.scanning;
    inputs.isAccessRestricted = c.restricted;
    const NetworkSectionContent content = NetworkSectionContent::make(inputs, noMakers());
    EXPECT_EQ(content.body, c.body) << c.what;
    EXPECT_EQ(content.scanButtonTitle, c.button) << c.what;
    EXPECT_EQ(content.emptyTitle, c.emptyTitle) << c.what;
    EXPECT_EQ(content.showsProgress, c.scanning) << c.what;
    EXPECT_EQ(content.showsSearch, c.devices) << c.what;
    EXPECT_EQ(content.detail.has_value(), c.devices) << c.what;
  }
}

TEST(NetworkSectionContent, TheDetailCountsEveryDeviceAndNamesTheCommonInterface) {
  struct Case {
    std::vector<LANDevice> devices;
    std::optional<std::string> detail;
  };
  const Case cases[] = {
      {{on("a", "10.0.0.1", "en0"), on("b", "10.0.0.2", "en0"), on("c", "10.0.0.3", "en1")}, "3 devices on en0"},
      {{on("a", "10.0.0.1", "en1"), on("b", "10.0.0.2", "en0")}, "2 devices on en0"},
      {{on("a", "10.0.0.1", std::nullopt)}, "1 device"},
      {{}, std::nullopt},
  };
  for (const Case& c : cases) {
    NetworkSectionInputs inputs;
    inputs.devices = c.devices;
    inputs.query = "nothing matches this";
    EXPECT_EQ(NetworkSectionContent::make(inputs, noMakers()).detail, c.detail);
  }
}

TEST(NetworkSectionContent, TheListSplitsNewFromKnownUnderTheSearch) {
  NetworkSectionInputs inputs;
  inputs.devices = {on("00:00:0a:00:00:01", "10.0.0.1", "eth0"), on("00:00:0a:00:00:02", "10.0.0.2", "eth0"),
                    on("00:00:0a:00:00:03", "10.0.0.3", "eth0")};
  inputs.newDeviceIDs = {"00:00:0a:00:00:02", "00:00:0a:00:00:03"};
  NetworkSectionContent content = NetworkSectionContent::make(inputs, noMakers());
  EXPECT_EQ(content.newTitle, "2 new devices appeared on your network");
  EXPECT_EQ(content.newDevices.size(), 2u);
  EXPECT_EQ(content.knownCount, "1");
  EXPECT_EQ(content.knownNote, std::nullopt);

  inputs.query = "10.0.0.3";
  content = NetworkSectionContent::make(inputs, noMakers());
  EXPECT_EQ(content.newTitle, "1 new device appeared on your network");
  EXPECT_EQ(content.knownCount, "0");
  EXPECT_EQ(content.knownNote, t::noMatch);

  inputs.query = "no such device";
  content = NetworkSectionContent::make(inputs, noMakers());
  EXPECT_EQ(content.newTitle, std::nullopt);
  EXPECT_EQ(content.knownNote, t::noMatch);

  inputs.query.clear();
  inputs.newDeviceIDs = {"00:00:0a:00:00:01", "00:00:0a:00:00:02", "00:00:0a:00:00:03"};
  content = NetworkSectionContent::make(inputs, noMakers());
  EXPECT_EQ(content.knownCount, "0");
  EXPECT_EQ(content.knownNote, t::allNew);
}

TEST(NetworkSectionContent, OnlyADeniedPermissionWithTheSwitchOnIsBlocked) {
  using A = NotificationAuthorization;
  struct Case {
    bool on;
    A authorization;
    bool blocked;
  };
  const Case cases[] = {{true, A::denied, true},
                        {false, A::denied, false},
                        {true, A::authorized, false},
                        {true, A::provisional, false},
                        {true, A::notDetermined, false}};
  for (const Case& c : cases) {
    NetworkSectionInputs inputs;
    inputs.notifyEnabled = c.on;
    inputs.authorization = c.authorization;
    const NetworkSectionContent content = NetworkSectionContent::make(inputs, noMakers());
    EXPECT_EQ(content.notificationsBlocked, c.blocked);
    EXPECT_EQ(content.blockedNote.has_value(), c.blocked);
  }
}

TEST(NetworkSectionContent, TheColumnsFollowTheTablesWidth) {
  EXPECT_EQ(LANColumns{}, LANColumns::forWidth(900));
  EXPECT_EQ(LANColumns::forWidth(800), (LANColumns{false, true, 12, 150}));
  EXPECT_EQ(LANColumns::forWidth(789), (LANColumns{false, false, 10, 140}));
  EXPECT_EQ(LANColumns::forWidth(790), (LANColumns{false, true, 12, 150}));
}

TEST(LANDeviceRowContent, ARowSaysWhoMadeTheDeviceOrThatItsAddressIsPrivate) {
  const OUIDatabase makers(
      "Registry,Assignment,Organization Name,Organization Address\n"
      "MA-L,001BA9,\"Example Devices, Ltd.\",Somewhere\n");
  const Date now{760000000};
  LANDevice printer{"00:1b:a9:44:3c:7f", "192.168.1.50"};
  printer.hostname = "EPSON-WF.local";
  printer.services = {"_ipp._tcp.", "_pdl-datastream._tcp."};
  printer.firstSeen = now - 3 * 86400;
  printer.lastSeen = now - 120;
  const LANDeviceRowContent known = LANDeviceRowContent::make(printer, false, makers, now);
  EXPECT_EQ(known.name, "EPSON-WF");
  EXPECT_EQ(known.makerLine, "Example Devices, Ltd.");
  EXPECT_EQ(known.makerTooltip, "The maker, read from the first half of the hardware address: Example Devices, Ltd..");
  EXPECT_EQ(known.services, "ipp pdl-datastream");
  EXPECT_EQ(known.servicesTooltip, "ipp, pdl-datastream");
  EXPECT_FALSE(known.lastSeen.empty());
  EXPECT_EQ(known.accessibleName,
            "EPSON-WF, Printer, address 192.168.1.50, hardware address 00:1b:a9:44:3c:7f, made by Example Devices, "
            "Ltd., advertises ipp, pdl-datastream");

  LANDevice phone{"8e:12:ab:cd:34:56", "192.168.1.31"};
  phone.firstSeen = phone.lastSeen = now;
  const LANDeviceRowContent fresh = LANDeviceRowContent::make(phone, true, makers, now);
  EXPECT_EQ(fresh.makerLine, t::privateAddress);
  EXPECT_EQ(fresh.makerTooltip, t::privateAddressTooltip);
  EXPECT_TRUE(fresh.newTag);
  EXPECT_TRUE(fresh.lastSeen.empty()) << "a new row ends in the Seen button";
  EXPECT_EQ(fresh.seenLabel, "Mark 192.168.1.31 seen");
  EXPECT_NE(fresh.accessibleName.find(", new, first seen "), std::string::npos);

  LANDevice router{"00:00:0c:00:00:01", "192.168.1.1"};
  router.isGateway = true;
  const LANDeviceRowContent gateway = LANDeviceRowContent::make(router, true, makers, now);
  EXPECT_FALSE(gateway.makerLine.has_value()) << "a universal address with no known maker shows nothing";
  EXPECT_TRUE(gateway.gatewayTag && gateway.newTag);
  EXPECT_TRUE(gateway.services.empty());
  EXPECT_NE(gateway.accessibleName.find(", gateway, new, "), std::string::npos);
}

TEST(NetworkSectionContent, EveryTextNamesThisDesktopsFacilities) {
  // Names and services come from multicast DNS, which Avahi answers here.
  std::vector<std::string> texts{
      t::title,       t::explanation,      t::headerServices,       t::scanningTitle, t::scanningDescription,
      t::emptyTitle,  t::emptyDescription, t::guideHeading,         t::guideText,     t::newExplanation,
      t::kindTooltip, t::notificationsOff, t::privateAddressTooltip};
  for (const bool scanning : {false, true}) {
    NetworkSectionInputs inputs;
    inputs.isScanning = scanning;
    const NetworkSectionContent content = NetworkSectionContent::make(inputs, noMakers());
    texts.insert(texts.end(), {content.explanation, content.emptyTitle, content.emptyDescription});
  }
  for (const std::string& text : texts) {
    EXPECT_FALSE(testing::namesAnotherSystem(text)) << text;
    EXPECT_EQ(text.find("Bonjour"), std::string::npos) << text;
  }
  EXPECT_EQ(std::string(t::headerServices), "mDNS services");
}

}  // namespace
}  // namespace corvane
