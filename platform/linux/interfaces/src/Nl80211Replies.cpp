#include "corvane/platform/interfaces/Nl80211Replies.hpp"

#include <linux/nl80211.h>
#include <netlink/attr.h>
#include <netlink/genl/genl.h>
#include <netlink/msg.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>

namespace corvane {
namespace {

// The attributes of a generic netlink message, or false when its bytes do not hold one whole.
template <std::size_t N>
bool parseMessage(std::span<const std::uint8_t> bytes, nlattr* (&table)[N]) {
  if (bytes.size() < NLMSG_HDRLEN + GENL_HDRLEN) return false;
  nlmsghdr header{};
  std::memcpy(&header, bytes.data(), sizeof header);
  if (header.nlmsg_len < NLMSG_HDRLEN + GENL_HDRLEN || header.nlmsg_len > bytes.size()) return false;
  // libnl reads the attributes in place, which needs the message aligned as the kernel sends it.
  if (reinterpret_cast<std::uintptr_t>(bytes.data()) % NLMSG_ALIGNTO != 0) return false;
  auto* message = reinterpret_cast<nlmsghdr*>(const_cast<std::uint8_t*>(bytes.data()));
  const auto* generic = static_cast<genlmsghdr*>(nlmsg_data(message));
  return nla_parse(table, static_cast<int>(N - 1), genlmsg_attrdata(generic, 0), genlmsg_attrlen(generic, 0),
                   nullptr) == 0;
}

std::optional<std::uint32_t> u32(const nlattr* attribute) {
  if (attribute == nullptr || nla_len(attribute) < 4) return std::nullopt;
  std::uint32_t value = 0;
  std::memcpy(&value, nla_data(attribute), 4);
  return value;
}

std::optional<std::uint16_t> u16(const nlattr* attribute) {
  if (attribute == nullptr || nla_len(attribute) < 2) return std::nullopt;
  std::uint16_t value = 0;
  std::memcpy(&value, nla_data(attribute), 2);
  return value;
}

// nl80211 carries dBm as one signed byte.
std::optional<int> dbm(const nlattr* attribute) {
  if (attribute == nullptr || nla_len(attribute) < 1) return std::nullopt;
  return static_cast<int>(*static_cast<const std::int8_t*>(nla_data(attribute)));
}

std::optional<std::string> text(const nlattr* attribute) {
  if (attribute == nullptr) return std::nullopt;
  const auto* data = static_cast<const char*>(nla_data(attribute));
  std::size_t length = static_cast<std::size_t>(nla_len(attribute));
  while (length > 0 && data[length - 1] == '\0') --length;
  return std::string(data, length);
}

template <std::size_t N>
bool parseNested(const nlattr* attribute, nlattr* (&table)[N]) {
  if (attribute == nullptr) return false;
  return nla_parse_nested(table, static_cast<int>(N - 1), const_cast<nlattr*>(attribute), nullptr) == 0;
}

int widthInMegahertz(const WiFiInterfaceReply& interface) {
  if (interface.width) {
    switch (*interface.width) {
      case NL80211_CHAN_WIDTH_20_NOHT:
      case NL80211_CHAN_WIDTH_20: return 20;
      case NL80211_CHAN_WIDTH_40: return 40;
      case NL80211_CHAN_WIDTH_80: return 80;
      case NL80211_CHAN_WIDTH_160: return 160;
      default: return 0;
    }
  }
  if (interface.channelType) {
    switch (*interface.channelType) {
      case NL80211_CHAN_NO_HT:
      case NL80211_CHAN_HT20: return 20;
      case NL80211_CHAN_HT40MINUS:
      case NL80211_CHAN_HT40PLUS: return 40;
      default: return 0;
    }
  }
  return 0;
}

}  // namespace

std::optional<WiFiInterfaceReply> readInterfaceReply(std::span<const std::uint8_t> message) {
  nlattr* table[NL80211_ATTR_MAX + 1] = {};
  if (!parseMessage(message, table)) return std::nullopt;
  const auto ifindex = u32(table[NL80211_ATTR_IFINDEX]);
  const auto name = text(table[NL80211_ATTR_IFNAME]);
  if (!ifindex || !name || name->empty()) return std::nullopt;
  WiFiInterfaceReply reply;
  reply.ifindex = *ifindex;
  reply.name = *name;
  if (table[NL80211_ATTR_SSID] != nullptr) {
    // The name is bytes; nothing in it ends it.
    const auto* data = static_cast<const char*>(nla_data(table[NL80211_ATTR_SSID]));
    reply.ssid = std::string(data, static_cast<std::size_t>(nla_len(table[NL80211_ATTR_SSID])));
  }
  reply.frequency = u32(table[NL80211_ATTR_WIPHY_FREQ]).value_or(0);
  reply.width = u32(table[NL80211_ATTR_CHANNEL_WIDTH]);
  reply.channelType = u32(table[NL80211_ATTR_WIPHY_CHANNEL_TYPE]);
  return reply;
}

std::optional<StationReply> readStationReply(std::span<const std::uint8_t> message) {
  nlattr* table[NL80211_ATTR_MAX + 1] = {};
  if (!parseMessage(message, table)) return std::nullopt;
  nlattr* info[NL80211_STA_INFO_MAX + 1] = {};
  if (!parseNested(table[NL80211_ATTR_STA_INFO], info)) return std::nullopt;
  StationReply reply;
  reply.signal = dbm(info[NL80211_STA_INFO_SIGNAL]);
  nlattr* rate[NL80211_RATE_INFO_MAX + 1] = {};
  if (parseNested(info[NL80211_STA_INFO_TX_BITRATE], rate)) {
    // Units of 100 kbit/s; the 32-bit form where the 16-bit one would overflow.
    if (const auto wide = u32(rate[NL80211_RATE_INFO_BITRATE32])) {
      reply.txRate = *wide / 10.0;
    } else if (const auto narrow = u16(rate[NL80211_RATE_INFO_BITRATE])) {
      reply.txRate = *narrow / 10.0;
    }
  }
  return reply;
}

std::optional<SurveyReply> readSurveyReply(std::span<const std::uint8_t> message) {
  nlattr* table[NL80211_ATTR_MAX + 1] = {};
  if (!parseMessage(message, table)) return std::nullopt;
  nlattr* survey[NL80211_SURVEY_INFO_MAX + 1] = {};
  if (!parseNested(table[NL80211_ATTR_SURVEY_INFO], survey)) return std::nullopt;
  const auto frequency = u32(survey[NL80211_SURVEY_INFO_FREQUENCY]);
  if (!frequency) return std::nullopt;
  SurveyReply reply;
  reply.frequency = *frequency;
  reply.inUse = survey[NL80211_SURVEY_INFO_IN_USE] != nullptr;
  reply.noise = dbm(survey[NL80211_SURVEY_INFO_NOISE]);
  return reply;
}

namespace {

// The AKM suites of an RSN element's body, or of a WPA vendor element's body after its OUI and
// type: version, group cipher, pairwise ciphers, then the key management list. A body cut short
// keeps what it held whole.
std::vector<std::uint8_t> keyManagementSuites(std::span<const std::uint8_t> body, const std::uint8_t (&oui)[3]) {
  std::vector<std::uint8_t> suites;
  std::size_t at = 2 + 4;  // version, group cipher
  auto count = [&]() -> std::optional<std::size_t> {
    if (at + 2 > body.size()) return std::nullopt;
    const std::size_t n = body[at] | (body[at + 1] << 8);
    at += 2;
    return n;
  };
  const auto pairwise = count();
  if (!pairwise) return suites;
  at += 4 * *pairwise;
  const auto keyManagement = count();
  if (!keyManagement) return suites;
  for (std::size_t i = 0; i < *keyManagement && at + 4 <= body.size(); ++i, at += 4) {
    if (std::equal(oui, oui + 3, body.begin() + static_cast<std::ptrdiff_t>(at))) suites.push_back(body[at + 3]);
  }
  return suites;
}

}  // namespace

std::optional<BssReply> readScanReply(std::span<const std::uint8_t> message) {
  nlattr* table[NL80211_ATTR_MAX + 1] = {};
  if (!parseMessage(message, table)) return std::nullopt;
  nlattr* bss[NL80211_BSS_MAX + 1] = {};
  if (!parseNested(table[NL80211_ATTR_BSS], bss)) return std::nullopt;
  BssReply reply;
  reply.ifindex = u32(table[NL80211_ATTR_IFINDEX]).value_or(0);
  const auto status = u32(bss[NL80211_BSS_STATUS]);
  reply.associated = status && *status == NL80211_BSS_STATUS_ASSOCIATED;
  if (const auto capability = u16(bss[NL80211_BSS_CAPABILITY])) reply.privacy = (*capability & 0x0010) != 0;
  // The beacon's elements when the probe response's are missing.
  const nlattr* elements = bss[NL80211_BSS_INFORMATION_ELEMENTS] != nullptr ? bss[NL80211_BSS_INFORMATION_ELEMENTS]
                                                                            : bss[NL80211_BSS_BEACON_IES];
  if (elements != nullptr) {
    const auto* data = static_cast<const std::uint8_t*>(nla_data(elements));
    const std::span<const std::uint8_t> bytes(data, static_cast<std::size_t>(nla_len(elements)));
    static constexpr std::uint8_t rsnOUI[3] = {0x00, 0x0f, 0xac};
    static constexpr std::uint8_t wpaOUI[3] = {0x00, 0x50, 0xf2};
    for (std::size_t at = 0; at + 2 <= bytes.size();) {
      const std::uint8_t id = bytes[at];
      const std::size_t length = bytes[at + 1];
      if (at + 2 + length > bytes.size()) break;
      const auto body = bytes.subspan(at + 2, length);
      if (id == 48) {
        reply.hasRsn = true;
        reply.rsnKeyManagement = keyManagementSuites(body, rsnOUI);
      } else if (id == 221 && length >= 4 && std::equal(wpaOUI, wpaOUI + 3, body.begin()) && body[3] == 1) {
        reply.hasWpa = true;
        reply.wpaKeyManagement = keyManagementSuites(body.subspan(4), wpaOUI);
      }
      at += 2 + length;
    }
  }
  return reply;
}

WiFiSecurity securityOfBss(const BssReply& bss) {
  auto offers = [](const std::vector<std::uint8_t>& suites, std::initializer_list<std::uint8_t> wanted) {
    return std::ranges::any_of(suites,
                               [&](std::uint8_t suite) { return std::ranges::find(wanted, suite) != wanted.end(); });
  };
  if (bss.hasRsn) {
    // 00-0F-AC: 1, 3, 5, 11, 12, 13 are 802.1X logins; 2, 4, 6 a password; 8, 9, 24, 25 SAE; 18 OWE.
    if (offers(bss.rsnKeyManagement, {1, 3, 5, 11, 12, 13})) return WiFiSecurity::enterprise;
    if (offers(bss.rsnKeyManagement, {2, 4, 6})) return WiFiSecurity::wpa2;
    if (offers(bss.rsnKeyManagement, {8, 9, 24, 25})) return WiFiSecurity::wpa3;
    if (offers(bss.rsnKeyManagement, {18})) return WiFiSecurity::owe;
  }
  if (bss.hasWpa) {
    if (offers(bss.wpaKeyManagement, {1})) return WiFiSecurity::enterprise;
    return WiFiSecurity::wpa;
  }
  if (bss.hasRsn) return WiFiSecurity::wpa2;
  return bss.privacy ? WiFiSecurity::wep : WiFiSecurity::open;
}

int channelOfFrequency(std::uint32_t frequency) {
  const int f = static_cast<int>(frequency);
  if (f == 2484) return 14;
  if (f >= 2412 && f < 2484) return (f - 2407) / 5;
  if (f >= 4910 && f <= 4980) return (f - 4000) / 5;
  if (f >= 5150 && f <= 5895) return (f - 5000) / 5;
  if (f == 5935) return 2;
  if (f >= 5955 && f <= 7115) return (f - 5950) / 5;
  return 0;
}

std::string bandOfFrequency(std::uint32_t frequency) {
  if (frequency >= 2412 && frequency <= 2484) return "2.4 GHz";
  if ((frequency >= 4910 && frequency <= 4980) || (frequency >= 5150 && frequency <= 5895)) return "5 GHz";
  if (frequency == 5935 || (frequency >= 5955 && frequency <= 7115)) return "6 GHz";
  return "";
}

WiFiInfo wifiInfoFrom(const WiFiInterfaceReply& interface, const std::optional<StationReply>& station,
                      const std::vector<SurveyReply>& surveys) {
  WiFiInfo info;
  info.ssid = interface.ssid;
  if (interface.frequency != 0) {
    info.channel = channelOfFrequency(interface.frequency);
    info.band = bandOfFrequency(interface.frequency);
    info.width = widthInMegahertz(interface);
  }
  if (station) {
    info.rssi = station->signal.value_or(0);
    info.txRate = station->txRate.value_or(0);
  }
  const SurveyReply* chosen = nullptr;
  for (const SurveyReply& survey : surveys) {
    if (!survey.noise) continue;
    if (survey.inUse) {
      chosen = &survey;
      break;
    }
    if (chosen == nullptr && interface.frequency != 0 && survey.frequency == interface.frequency) chosen = &survey;
  }
  if (chosen != nullptr) info.noise = *chosen->noise;
  return info;
}

}  // namespace corvane
