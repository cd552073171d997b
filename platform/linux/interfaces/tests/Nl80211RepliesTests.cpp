// The Wi-Fi details read from nl80211 replies as a radio sends them, built attribute by attribute
// from tables of what real radios report.

#include <gtest/gtest.h>
#include <linux/nl80211.h>
#include <netlink/attr.h>
#include <netlink/genl/genl.h>
#include <netlink/msg.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "corvane/platform/interfaces/Nl80211Replies.hpp"

namespace corvane {
namespace {

// The bytes of one nl80211 reply of `command` whose attributes `fill` puts in.
std::vector<std::uint8_t> reply(std::uint8_t command, const std::function<void(nl_msg*)>& fill) {
  nl_msg* message = nlmsg_alloc();
  genlmsg_put(message, 0, 1, 28, 0, NLM_F_MULTI, command, 1);
  fill(message);
  const nlmsghdr* header = nlmsg_hdr(message);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(header);
  std::vector<std::uint8_t> copy(bytes, bytes + header->nlmsg_len);
  nlmsg_free(message);
  return copy;
}

struct RadioCase {
  const char* what;
  std::optional<std::string> ssid;
  std::uint32_t frequency;
  std::optional<std::uint32_t> width;
  std::optional<std::uint32_t> channelType;
  std::optional<std::int8_t> signal;       // no station when absent
  std::optional<std::uint32_t> bitrate32;  // 100 kbit/s
  std::optional<std::uint16_t> bitrate16;
  std::vector<std::tuple<std::uint32_t, bool, std::int8_t>> surveys;  // frequency, in use, noise
  WiFiInfo expected;
};

std::vector<std::uint8_t> interfaceReply(const RadioCase& radio) {
  return reply(NL80211_CMD_NEW_INTERFACE, [&](nl_msg* message) {
    nla_put_u32(message, NL80211_ATTR_IFINDEX, 3);
    nla_put_string(message, NL80211_ATTR_IFNAME, "wlp2s0");
    nla_put_u32(message, NL80211_ATTR_IFTYPE, NL80211_IFTYPE_STATION);
    if (radio.ssid) nla_put(message, NL80211_ATTR_SSID, static_cast<int>(radio.ssid->size()), radio.ssid->data());
    if (radio.frequency != 0) nla_put_u32(message, NL80211_ATTR_WIPHY_FREQ, radio.frequency);
    if (radio.width) nla_put_u32(message, NL80211_ATTR_CHANNEL_WIDTH, *radio.width);
    if (radio.channelType) nla_put_u32(message, NL80211_ATTR_WIPHY_CHANNEL_TYPE, *radio.channelType);
  });
}

std::vector<std::uint8_t> stationReply(const RadioCase& radio) {
  return reply(NL80211_CMD_NEW_STATION, [&](nl_msg* message) {
    nla_put_u32(message, NL80211_ATTR_IFINDEX, 3);
    const std::uint8_t mac[6] = {0x3c, 0x7c, 0x3f, 0x12, 0x9a, 0x01};
    nla_put(message, NL80211_ATTR_MAC, 6, mac);
    nlattr* info = nla_nest_start(message, NL80211_ATTR_STA_INFO);
    nla_put_u32(message, NL80211_STA_INFO_INACTIVE_TIME, 120);
    nla_put_u8(message, NL80211_STA_INFO_SIGNAL, static_cast<std::uint8_t>(*radio.signal));
    nlattr* rate = nla_nest_start(message, NL80211_STA_INFO_TX_BITRATE);
    if (radio.bitrate16) nla_put_u16(message, NL80211_RATE_INFO_BITRATE, *radio.bitrate16);
    if (radio.bitrate32) nla_put_u32(message, NL80211_RATE_INFO_BITRATE32, *radio.bitrate32);
    nla_put_u8(message, NL80211_RATE_INFO_VHT_MCS, 9);
    nla_nest_end(message, rate);
    nla_nest_end(message, info);
  });
}

std::vector<std::uint8_t> surveyReply(std::uint32_t frequency, bool inUse, std::int8_t noise) {
  return reply(NL80211_CMD_NEW_SURVEY_RESULTS, [&](nl_msg* message) {
    nla_put_u32(message, NL80211_ATTR_IFINDEX, 3);
    nlattr* survey = nla_nest_start(message, NL80211_ATTR_SURVEY_INFO);
    nla_put_u32(message, NL80211_SURVEY_INFO_FREQUENCY, frequency);
    if (inUse) nla_put_flag(message, NL80211_SURVEY_INFO_IN_USE);
    nla_put_u8(message, NL80211_SURVEY_INFO_NOISE, static_cast<std::uint8_t>(noise));
    nla_put_u64(message, NL80211_SURVEY_INFO_TIME, 123456);
    nla_nest_end(message, survey);
  });
}

TEST(Nl80211Replies, RadiosReadAsTheirNetworkChannelSignalAndNoise) {
  const std::vector<RadioCase> cases = {
      {"associated on 5 GHz, 80 MHz, the survey of the channel in use",
       "Studio",
       5220,
       NL80211_CHAN_WIDTH_80,
       std::nullopt,
       -58,
       8667,
       std::nullopt,
       {{5180, false, -95}, {5220, true, -92}, {5240, false, -97}},
       {"Studio", -58, -92, 866.7, 44, "5 GHz", 80}},
      {"an older kernel: 2.4 GHz HT40 from the channel type, the 16-bit rate, noise by frequency",
       "cafe guest",
       2437,
       std::nullopt,
       NL80211_CHAN_HT40PLUS,
       -71,
       std::nullopt,
       1500,
       {{2412, false, -90}, {2437, false, -88}},
       {"cafe guest", -71, -88, 150.0, 6, "2.4 GHz", 40}},
      {"6 GHz at 160 MHz",
       "home-6e",
       6115,
       NL80211_CHAN_WIDTH_160,
       std::nullopt,
       -49,
       24019,
       std::nullopt,
       {{6115, true, -96}},
       {"home-6e", -49, -96, 2401.9, 33, "6 GHz", 160}},
      {"channel 14 and a width that is none of the four",
       "jp",
       2484,
       NL80211_CHAN_WIDTH_80P80,
       std::nullopt,
       -60,
       10,
       std::nullopt,
       {},
       {"jp", -60, 0, 1.0, 14, "2.4 GHz", 0}},
      {"not associated: no network, no station, no channel",
       std::nullopt,
       0,
       std::nullopt,
       std::nullopt,
       std::nullopt,
       std::nullopt,
       std::nullopt,
       {{2412, false, -91}},
       {std::nullopt, 0, 0, 0, 0, "", 0}},
      {"a frequency outside the bands",
       "lab",
       58320,
       NL80211_CHAN_WIDTH_20,
       std::nullopt,
       -40,
       10,
       std::nullopt,
       {},
       {"lab", -40, 0, 1.0, 0, "", 20}},
  };
  for (const RadioCase& radio : cases) {
    SCOPED_TRACE(radio.what);
    const auto interface = readInterfaceReply(interfaceReply(radio));
    ASSERT_TRUE(interface.has_value());
    EXPECT_EQ(interface->ifindex, 3u);
    EXPECT_EQ(interface->name, "wlp2s0");
    std::optional<StationReply> station;
    if (radio.signal) {
      station = readStationReply(stationReply(radio));
      ASSERT_TRUE(station.has_value());
    }
    std::vector<SurveyReply> surveys;
    for (const auto& [frequency, inUse, noise] : radio.surveys) {
      const auto survey = readSurveyReply(surveyReply(frequency, inUse, noise));
      ASSERT_TRUE(survey.has_value());
      surveys.push_back(*survey);
    }
    const WiFiInfo info = wifiInfoFrom(*interface, station, surveys);
    EXPECT_EQ(info.ssid, radio.expected.ssid);
    EXPECT_EQ(info.rssi, radio.expected.rssi);
    EXPECT_EQ(info.noise, radio.expected.noise);
    EXPECT_NEAR(info.txRate, radio.expected.txRate, 1e-9);
    EXPECT_EQ(info.channel, radio.expected.channel);
    EXPECT_EQ(info.band, radio.expected.band);
    EXPECT_EQ(info.width, radio.expected.width);
  }
}

TEST(Nl80211Replies, ANetworkNameKeepsEveryByte) {
  RadioCase radio{};
  radio.ssid = std::string("a\0b", 3);
  radio.frequency = 2412;
  const auto interface = readInterfaceReply(interfaceReply(radio));
  ASSERT_TRUE(interface.has_value());
  EXPECT_EQ(interface->ssid, std::string("a\0b", 3));
}

TEST(Nl80211Replies, CutOrMalformedRepliesReadAsNothing) {
  RadioCase radio{};
  radio.ssid = "Studio";
  radio.frequency = 5220;
  radio.signal = -58;
  radio.bitrate32 = 8667;
  const std::vector<std::uint8_t> whole = interfaceReply(radio);
  // Every cut of the message short of its stated length is refused, never read past its end.
  for (std::size_t length = 0; length < whole.size(); length += 3) {
    const std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
    EXPECT_FALSE(readInterfaceReply(cut).has_value()) << length;
  }
  // A reply without a name or an index is not an interface.
  EXPECT_FALSE(readInterfaceReply(reply(NL80211_CMD_NEW_INTERFACE, [](nl_msg* message) {
                 nla_put_u32(message, NL80211_ATTR_IFINDEX, 3);
               })).has_value());
  // A station reply without its nested information, and a survey without a frequency.
  EXPECT_FALSE(readStationReply(reply(NL80211_CMD_NEW_STATION, [](nl_msg* message) {
                 nla_put_u32(message, NL80211_ATTR_IFINDEX, 3);
               })).has_value());
  EXPECT_FALSE(readSurveyReply(reply(NL80211_CMD_NEW_SURVEY_RESULTS, [](nl_msg* message) {
                 nlattr* survey = nla_nest_start(message, NL80211_ATTR_SURVEY_INFO);
                 nla_put_u8(message, NL80211_SURVEY_INFO_NOISE, 0xa4);
                 nla_nest_end(message, survey);
               })).has_value());
  // A signal attribute too short for its value leaves the signal unknown.
  const auto shortSignal = readStationReply(reply(NL80211_CMD_NEW_STATION, [](nl_msg* message) {
    nlattr* info = nla_nest_start(message, NL80211_ATTR_STA_INFO);
    nla_put(message, NL80211_STA_INFO_SIGNAL, 0, nullptr);
    nla_nest_end(message, info);
  }));
  ASSERT_TRUE(shortSignal.has_value());
  EXPECT_FALSE(shortSignal->signal.has_value());
}

// The information elements a beacon carries: the SSID, then an RSN element with these AKM suites
// (00-0F-AC:n) and a WPA vendor element with these (00-50-F2:n), each when given.
std::vector<std::uint8_t> beaconElements(const std::optional<std::vector<std::uint8_t>>& rsn,
                                         const std::optional<std::vector<std::uint8_t>>& wpa) {
  std::vector<std::uint8_t> out = {0, 4, 'c', 'a', 'f', 'e', 1, 2, 0x82, 0x84};
  auto suiteList = [](std::vector<std::uint8_t>& body, std::uint8_t a, std::uint8_t b, std::uint8_t c,
                      const std::vector<std::uint8_t>& types) {
    body.push_back(static_cast<std::uint8_t>(types.size()));
    body.push_back(0);
    for (std::uint8_t type : types) body.insert(body.end(), {a, b, c, type});
  };
  if (rsn) {
    std::vector<std::uint8_t> body = {1, 0, 0x00, 0x0f, 0xac, 4};  // version 1, group CCMP
    suiteList(body, 0x00, 0x0f, 0xac, {4});                        // pairwise CCMP
    suiteList(body, 0x00, 0x0f, 0xac, *rsn);
    body.insert(body.end(), {0x0c, 0x00});  // capabilities
    out.push_back(48);
    out.push_back(static_cast<std::uint8_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
  }
  if (wpa) {
    std::vector<std::uint8_t> body = {0x00, 0x50, 0xf2, 1, 1, 0, 0x00, 0x50, 0xf2, 2};
    suiteList(body, 0x00, 0x50, 0xf2, {2});
    suiteList(body, 0x00, 0x50, 0xf2, *wpa);
    out.push_back(221);
    out.push_back(static_cast<std::uint8_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
  }
  // A vendor element of another maker is passed over.
  out.insert(out.end(), {221, 5, 0x00, 0x10, 0x18, 2, 0});
  return out;
}

std::vector<std::uint8_t> scanReply(std::optional<std::uint32_t> status, std::uint16_t capability,
                                    const std::vector<std::uint8_t>& elements, bool asBeacon = false) {
  return reply(NL80211_CMD_NEW_SCAN_RESULTS, [&](nl_msg* message) {
    nla_put_u32(message, NL80211_ATTR_GENERATION, 41);
    nla_put_u32(message, NL80211_ATTR_IFINDEX, 3);
    nlattr* bss = nla_nest_start(message, NL80211_ATTR_BSS);
    const std::uint8_t bssid[6] = {0x3c, 0x7c, 0x3f, 0x12, 0x9a, 0x01};
    nla_put(message, NL80211_BSS_BSSID, 6, bssid);
    nla_put_u32(message, NL80211_BSS_FREQUENCY, 2437);
    nla_put_u16(message, NL80211_BSS_CAPABILITY, capability);
    nla_put(message, asBeacon ? NL80211_BSS_BEACON_IES : NL80211_BSS_INFORMATION_ELEMENTS,
            static_cast<int>(elements.size()), elements.data());
    if (status) nla_put_u32(message, NL80211_BSS_STATUS, *status);
    nla_nest_end(message, bss);
  });
}

struct BssCase {
  const char* what;
  std::uint16_t capability;  // 0x0011: ESS and privacy
  std::optional<std::vector<std::uint8_t>> rsn;
  std::optional<std::vector<std::uint8_t>> wpa;
  WiFiSecurity expected;
};

TEST(Nl80211Replies, TheAssociatedNetworksSecurityIsReadFromItsBeacon) {
  const BssCase cases[] = {
      {"an open café network", 0x0001, std::nullopt, std::nullopt, WiFiSecurity::open},
      {"privacy without RSN or WPA: WEP", 0x0011, std::nullopt, std::nullopt, WiFiSecurity::wep},
      {"WPA2 Personal", 0x0011, std::vector<std::uint8_t>{2}, std::nullopt, WiFiSecurity::wpa2},
      {"WPA2 Personal with fast roaming and SHA-256", 0x0011, std::vector<std::uint8_t>{4, 6}, std::nullopt,
       WiFiSecurity::wpa2},
      {"WPA3 Personal only", 0x0011, std::vector<std::uint8_t>{8}, std::nullopt, WiFiSecurity::wpa3},
      {"WPA2/WPA3 transition lets a password in", 0x0011, std::vector<std::uint8_t>{8, 2}, std::nullopt,
       WiFiSecurity::wpa2},
      {"Enterprise", 0x0011, std::vector<std::uint8_t>{1}, std::nullopt, WiFiSecurity::enterprise},
      {"Enterprise 192-bit", 0x0011, std::vector<std::uint8_t>{12}, std::nullopt, WiFiSecurity::enterprise},
      {"Enhanced Open", 0x0011, std::vector<std::uint8_t>{18}, std::nullopt, WiFiSecurity::owe},
      {"WPA (version 1) only", 0x0011, std::nullopt, std::vector<std::uint8_t>{2}, WiFiSecurity::wpa},
      {"WPA and WPA2 mixed", 0x0011, std::vector<std::uint8_t>{2}, std::vector<std::uint8_t>{2}, WiFiSecurity::wpa2},
      {"WPA Enterprise (version 1)", 0x0011, std::nullopt, std::vector<std::uint8_t>{1}, WiFiSecurity::enterprise},
      {"an RSN element naming no suite it knows", 0x0011, std::vector<std::uint8_t>{}, std::nullopt,
       WiFiSecurity::wpa2},
  };
  for (const BssCase& c : cases) {
    const auto bss =
        readScanReply(scanReply(NL80211_BSS_STATUS_ASSOCIATED, c.capability, beaconElements(c.rsn, c.wpa)));
    ASSERT_TRUE(bss.has_value()) << c.what;
    EXPECT_TRUE(bss->associated) << c.what;
    EXPECT_EQ(bss->ifindex, 3u) << c.what;
    EXPECT_EQ(securityOfBss(*bss), c.expected) << c.what;
  }
}

TEST(Nl80211Replies, OnlyTheAssociatedBssCountsAndCutElementsKeepWhatWasWhole) {
  // Another network of the scan, merely seen or authenticated, is not the one in use.
  const auto seen = readScanReply(scanReply(std::nullopt, 0x0011, beaconElements(std::vector<std::uint8_t>{2}, {})));
  ASSERT_TRUE(seen.has_value());
  EXPECT_FALSE(seen->associated);
  const auto authenticated =
      readScanReply(scanReply(NL80211_BSS_STATUS_AUTHENTICATED, 0x0011, beaconElements(std::nullopt, std::nullopt)));
  ASSERT_TRUE(authenticated.has_value());
  EXPECT_FALSE(authenticated->associated);
  // Only the beacon's copy of the elements: read the same.
  const auto beacon = readScanReply(
      scanReply(NL80211_BSS_STATUS_ASSOCIATED, 0x0011, beaconElements(std::vector<std::uint8_t>{8}, {}), true));
  ASSERT_TRUE(beacon.has_value());
  EXPECT_EQ(securityOfBss(*beacon), WiFiSecurity::wpa3);
  // An element whose length runs past the end is not read; nothing before it is lost.
  std::vector<std::uint8_t> elements = beaconElements(std::nullopt, std::nullopt);
  elements.insert(elements.end(), {48, 40, 1, 0, 0x00, 0x0f});
  const auto cut = readScanReply(scanReply(NL80211_BSS_STATUS_ASSOCIATED, 0x0011, elements));
  ASSERT_TRUE(cut.has_value());
  EXPECT_FALSE(cut->hasRsn);
  EXPECT_EQ(securityOfBss(*cut), WiFiSecurity::wep);
  // An RSN element cut inside its key management list keeps the suites before the cut.
  std::vector<std::uint8_t> shortRsn = {48, 18, 1, 0, 0x00, 0x0f, 0xac, 4, 1, 0, 0x00, 0x0f, 0xac, 4, 2, 0, 0x00, 0x0f};
  shortRsn.insert(shortRsn.end(), {0xac, 8});  // one whole suite (SAE) of the two it names
  const auto partial = readScanReply(scanReply(NL80211_BSS_STATUS_ASSOCIATED, 0x0011, shortRsn));
  ASSERT_TRUE(partial.has_value());
  EXPECT_EQ(partial->rsnKeyManagement, std::vector<std::uint8_t>{8});
  // A reply without its nested BSS is none.
  EXPECT_FALSE(readScanReply(reply(NL80211_CMD_NEW_SCAN_RESULTS, [](nl_msg* message) {
                 nla_put_u32(message, NL80211_ATTR_IFINDEX, 3);
               })).has_value());
}

}  // namespace
}  // namespace corvane
