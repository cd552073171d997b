#include "corvane/platform/interfaces/NeighbourTable.hpp"

#include <arpa/inet.h>
#include <libmnl/libmnl.h>
#include <linux/neighbour.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/socket.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <set>
#include <utility>

#include "RtnetlinkDump.hpp"
#include "corvane/platform/helpers/FileReading.hpp"

namespace corvane {
namespace {

// /proc/net/arp holds one short line per neighbour; the kernel's table is far smaller than this.
constexpr std::size_t procARPLimit = 16 << 20;
constexpr std::uint16_t completeFlag = 0x2;  // ATF_COM
// States whose link-layer address the kernel stands by (NUD_NOARP links have none of their own).
constexpr std::uint16_t validStates = NUD_REACHABLE | NUD_STALE | NUD_DELAY | NUD_PROBE | NUD_PERMANENT;

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  while (true) {
    const auto at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

template <typename Number>
std::optional<Number> number(std::string_view text, int base) {
  Number value{};
  const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (failure != std::errc{} || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

std::optional<std::string> ipv4Text(const void* bytes) {
  char text[INET_ADDRSTRLEN] = {};
  if (::inet_ntop(AF_INET, bytes, text, sizeof text) == nullptr) return std::nullopt;
  return std::string(text);
}

std::optional<std::string> systemInterfaceName(std::uint32_t index) {
  char name[IF_NAMESIZE + 1] = {};
  if (::if_indextoname(index, name) == nullptr) return std::nullopt;
  return std::string(name);
}

// Keeps `entry` unless its hardware address came before.
void keepFirst(std::vector<ARPEntry>& entries, std::set<std::string>& seen, ARPEntry entry) {
  if (seen.insert(entry.mac).second) entries.push_back(std::move(entry));
}

}  // namespace

std::optional<std::string> macText(std::span<const std::uint8_t> bytes) {
  if (bytes.size() != 6) return std::nullopt;
  if (std::ranges::all_of(bytes, [](std::uint8_t b) { return b == 0; })) return std::nullopt;
  if ((bytes[0] & 0x01) != 0) return std::nullopt;
  static constexpr char digits[] = "0123456789abcdef";
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) text += ':';
    text += digits[bytes[i] >> 4];
    text += digits[bytes[i] & 0x0f];
  }
  return text;
}

std::optional<std::string> normalizedMAC(std::string_view text) {
  const std::vector<std::string_view> parts = split(text, ':');
  if (parts.size() != 6) return std::nullopt;
  std::uint8_t bytes[6];
  for (std::size_t i = 0; i < 6; ++i) {
    const auto value = number<std::uint8_t>(parts[i], 16);
    if (!value) return std::nullopt;
    bytes[i] = *value;
  }
  return macText(bytes);
}

bool isIPv4Text(std::string_view text) {
  const std::vector<std::string_view> parts = split(text, '.');
  return parts.size() == 4 && std::ranges::all_of(parts, [](std::string_view part) {
           return part.size() <= 3 && std::ranges::all_of(part, [](char c) { return c >= '0' && c <= '9'; }) &&
                  number<std::uint8_t>(part, 10).has_value();
         });
}

std::vector<ARPEntry> neighboursFromReplies(
    std::span<const std::uint8_t> replies,
    const std::function<std::optional<std::string>(std::uint32_t)>& interfaceName) {
  std::vector<ARPEntry> entries;
  std::set<std::string> seen;
  eachNetlinkMessage(replies, [&](const nlmsghdr* message) {
    if (message->nlmsg_type != RTM_NEWNEIGH || mnl_nlmsg_get_payload_len(message) < sizeof(ndmsg)) return;
    const auto* neighbour = static_cast<const ndmsg*>(mnl_nlmsg_get_payload(message));
    if (neighbour->ndm_family != AF_INET || (neighbour->ndm_state & validStates) == 0) return;
    const auto attributes = netlinkAttributes(message, sizeof(ndmsg), NDA_MAX);
    if (!attributes) return;
    const std::vector<const nlattr*>& table = *attributes;
    const nlattr* destination = table[NDA_DST];
    const nlattr* link = table[NDA_LLADDR];
    if (destination == nullptr || link == nullptr || mnl_attr_get_payload_len(destination) != 4) return;
    const std::optional<std::string> mac =
        macText({static_cast<const std::uint8_t*>(mnl_attr_get_payload(link)), mnl_attr_get_payload_len(link)});
    const std::optional<std::string> ip = ipv4Text(mnl_attr_get_payload(destination));
    if (!mac || !ip) return;
    const auto index = static_cast<std::uint32_t>(neighbour->ndm_ifindex);
    keepFirst(entries, seen, ARPEntry{*ip, *mac, interfaceName ? interfaceName(index) : std::nullopt});
  });
  return entries;
}

std::vector<ARPEntry> neighboursFromProcARP(std::string_view text) {
  std::vector<ARPEntry> entries;
  std::set<std::string> seen;
  bool header = true;
  for (std::string_view line : split(text, '\n')) {
    if (std::exchange(header, false)) continue;
    std::vector<std::string_view> words;
    for (std::string_view word : split(line, ' ')) {
      if (!word.empty()) words.push_back(word);
    }
    // IP address, HW type, Flags, HW address, Mask, Device.
    if (words.size() < 6 || !isIPv4Text(words[0]) || words[1] != "0x1") continue;
    const std::string_view flagsText = words[2].starts_with("0x") ? words[2].substr(2) : words[2];
    const auto flags = number<std::uint16_t>(flagsText, 16);
    if (!flags || (*flags & completeFlag) == 0) continue;
    const std::optional<std::string> mac = normalizedMAC(words[3]);
    if (!mac) continue;
    keepFirst(entries, seen, ARPEntry{std::string(words[0]), *mac, std::string(words[5])});
  }
  return entries;
}

std::optional<std::string> gatewayFromReplies(std::span<const std::uint8_t> replies) {
  std::optional<std::string> best;
  std::uint32_t bestMetric = 0;
  eachNetlinkMessage(replies, [&](const nlmsghdr* message) {
    if (message->nlmsg_type != RTM_NEWROUTE || mnl_nlmsg_get_payload_len(message) < sizeof(rtmsg)) return;
    const auto* route = static_cast<const rtmsg*>(mnl_nlmsg_get_payload(message));
    if (route->rtm_family != AF_INET || route->rtm_dst_len != 0 || route->rtm_type != RTN_UNICAST) return;
    const auto attributes = netlinkAttributes(message, sizeof(rtmsg), RTA_MAX);
    if (!attributes) return;
    const std::vector<const nlattr*>& table = *attributes;
    std::uint32_t tableID = route->rtm_table;
    if (table[RTA_TABLE] != nullptr && mnl_attr_get_payload_len(table[RTA_TABLE]) == 4) {
      tableID = mnl_attr_get_u32(table[RTA_TABLE]);
    }
    const nlattr* gateway = table[RTA_GATEWAY];
    if (tableID != RT_TABLE_MAIN || gateway == nullptr || mnl_attr_get_payload_len(gateway) != 4) return;
    std::uint32_t metric = 0;
    if (table[RTA_PRIORITY] != nullptr && mnl_attr_get_payload_len(table[RTA_PRIORITY]) == 4) {
      metric = mnl_attr_get_u32(table[RTA_PRIORITY]);
    }
    if (best && metric >= bestMetric) return;
    if (std::optional<std::string> text = ipv4Text(mnl_attr_get_payload(gateway))) {
      best = std::move(text);
      bestMetric = metric;
    }
  });
  return best;
}

std::optional<std::vector<ARPEntry>> NeighbourTable::dump() {
  ndmsg header{};
  header.ndm_family = AF_INET;
  const auto replies = rtnetlinkDumpReplies(RTM_GETNEIGH, &header, sizeof header);
  if (!replies) return std::nullopt;
  return neighboursFromReplies(*replies, systemInterfaceName);
}

std::optional<std::string> NeighbourTable::defaultGateway() {
  rtmsg header{};
  header.rtm_family = AF_INET;
  const auto replies = rtnetlinkDumpReplies(RTM_GETROUTE, &header, sizeof header);
  if (!replies) return std::nullopt;
  return gatewayFromReplies(*replies);
}

NeighbourReading NeighbourTable::read(const std::string& procARP) {
  NeighbourReading reading;
  if (std::optional<std::vector<ARPEntry>> entries = dump()) {
    reading.entries = std::move(*entries);
    reading.method = "rtnetlink";
  } else {
    const std::expected<std::string, int> text = readAtMost(procARP, procARPLimit, Overlong::cut);
    if (text) reading.entries = neighboursFromProcARP(*text);
    reading.method = "proc";
  }
  reading.gateway = defaultGateway();
  return reading;
}

}  // namespace corvane
