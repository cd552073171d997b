#include "corvane/platform/interfaces/Nl80211Replies.hpp"

#include <linux/nl80211.h>
#include <netlink/attr.h>
#include <netlink/genl/genl.h>
#include <netlink/msg.h>

#include <cstring>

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
