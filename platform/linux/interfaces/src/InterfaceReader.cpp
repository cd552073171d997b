#include "corvane/platform/interfaces/InterfaceReader.hpp"

#include <arpa/inet.h>
#include <libmnl/libmnl.h>
#include <linux/if.h>
#include <linux/if_addr.h>
#include <linux/if_arp.h>
#include <linux/if_link.h>
#include <linux/nl80211.h>
#include <linux/rtnetlink.h>
#include <netlink/genl/ctrl.h>
#include <netlink/genl/genl.h>
#include <netlink/msg.h>
#include <netlink/netlink.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string_view>
#include <vector>

#include "RtnetlinkDump.hpp"
#include "corvane/platform/interfaces/Nl80211Replies.hpp"

namespace corvane {
namespace {

int linkAttribute(const nlattr* attribute, void* data) {
  auto* table = static_cast<const nlattr**>(data);
  const int type = mnl_attr_get_type(attribute);
  if (mnl_attr_type_valid(attribute, IFLA_MAX) < 0) return MNL_CB_OK;
  table[type] = attribute;
  return MNL_CB_OK;
}

int linkInfoAttribute(const nlattr* attribute, void* data) {
  auto* table = static_cast<const nlattr**>(data);
  if (mnl_attr_type_valid(attribute, IFLA_INFO_MAX) < 0) return MNL_CB_OK;
  table[mnl_attr_get_type(attribute)] = attribute;
  return MNL_CB_OK;
}

std::string attributeText(const nlattr* attribute) {
  if (mnl_attr_validate(attribute, MNL_TYPE_STRING) < 0) return {};
  return mnl_attr_get_str(attribute);
}

int linkReply(const nlmsghdr* message, void* data) {
  auto* links = static_cast<std::vector<LinkFacts>*>(data);
  if (message->nlmsg_type != RTM_NEWLINK || mnl_nlmsg_get_payload_len(message) < sizeof(ifinfomsg)) {
    return MNL_CB_OK;
  }
  const auto* info = static_cast<const ifinfomsg*>(mnl_nlmsg_get_payload(message));
  const nlattr* table[IFLA_MAX + 1] = {};
  if (mnl_attr_parse(message, sizeof(ifinfomsg), linkAttribute, table) < 0) return MNL_CB_OK;
  if (table[IFLA_IFNAME] == nullptr) return MNL_CB_OK;
  LinkFacts link;
  link.name = attributeText(table[IFLA_IFNAME]);
  if (link.name.empty()) return MNL_CB_OK;
  link.index = static_cast<std::uint32_t>(info->ifi_index);
  link.flags = info->ifi_flags;
  link.linkType = info->ifi_type;
  if (table[IFLA_MTU] != nullptr && mnl_attr_validate(table[IFLA_MTU], MNL_TYPE_U32) == 0) {
    link.mtu = static_cast<int>(mnl_attr_get_u32(table[IFLA_MTU]));
  }
  if (table[IFLA_STATS64] != nullptr) {
    rtnl_link_stats64 stats{};
    const std::size_t length = mnl_attr_get_payload_len(table[IFLA_STATS64]);
    // An older kernel's shorter form leaves the later counters at 0.
    std::memcpy(&stats, mnl_attr_get_payload(table[IFLA_STATS64]), std::min(length, sizeof stats));
    link.bytesIn = stats.rx_bytes;
    link.bytesOut = stats.tx_bytes;
    link.packetsIn = stats.rx_packets;
    link.packetsOut = stats.tx_packets;
    link.errorsIn = stats.rx_errors;
    link.errorsOut = stats.tx_errors;
    link.drops = stats.rx_dropped;
  }
  if (table[IFLA_LINKINFO] != nullptr) {
    const nlattr* linkInfo[IFLA_INFO_MAX + 1] = {};
    if (mnl_attr_parse_nested(table[IFLA_LINKINFO], linkInfoAttribute, linkInfo) >= 0 &&
        linkInfo[IFLA_INFO_KIND] != nullptr) {
      link.infoKind = attributeText(linkInfo[IFLA_INFO_KIND]);
    }
  }
  links->push_back(std::move(link));
  return MNL_CB_OK;
}

int addressAttribute(const nlattr* attribute, void* data) {
  auto* table = static_cast<const nlattr**>(data);
  if (mnl_attr_type_valid(attribute, IFA_MAX) < 0) return MNL_CB_OK;
  table[mnl_attr_get_type(attribute)] = attribute;
  return MNL_CB_OK;
}

int addressReply(const nlmsghdr* message, void* data) {
  auto* addresses = static_cast<std::map<std::uint32_t, std::vector<std::string>>*>(data);
  if (message->nlmsg_type != RTM_NEWADDR || mnl_nlmsg_get_payload_len(message) < sizeof(ifaddrmsg)) {
    return MNL_CB_OK;
  }
  const auto* info = static_cast<const ifaddrmsg*>(mnl_nlmsg_get_payload(message));
  const nlattr* table[IFA_MAX + 1] = {};
  if (mnl_attr_parse(message, sizeof(ifaddrmsg), addressAttribute, table) < 0) return MNL_CB_OK;
  // On a point-to-point link IFA_ADDRESS is the peer; the interface's own address is IFA_LOCAL.
  const nlattr* address = table[IFA_LOCAL] != nullptr ? table[IFA_LOCAL] : table[IFA_ADDRESS];
  if (address == nullptr) return MNL_CB_OK;
  const std::size_t length = mnl_attr_get_payload_len(address);
  char text[INET6_ADDRSTRLEN] = {};
  if (info->ifa_family == AF_INET && length == 4) {
    if (::inet_ntop(AF_INET, mnl_attr_get_payload(address), text, sizeof text) == nullptr) return MNL_CB_OK;
  } else if (info->ifa_family == AF_INET6 && length == 16) {
    if (::inet_ntop(AF_INET6, mnl_attr_get_payload(address), text, sizeof text) == nullptr) return MNL_CB_OK;
  } else {
    return MNL_CB_OK;
  }
  (*addresses)[info->ifa_index].emplace_back(text);
  return MNL_CB_OK;
}

// --- nl80211 ------------------------------------------------------------------------------

struct NlSocketFree {
  void operator()(nl_sock* socket) const { nl_socket_free(socket); }
};
using NlSocket = std::unique_ptr<nl_sock, NlSocketFree>;
struct NlMessageFree {
  void operator()(nl_msg* message) const { nlmsg_free(message); }
};
using NlMessage = std::unique_ptr<nl_msg, NlMessageFree>;

struct DumpState {
  std::vector<std::vector<std::uint8_t>>* replies = nullptr;
  bool done = false;
  int error = 0;
};

int keepReply(nl_msg* message, void* data) {
  auto* state = static_cast<DumpState*>(data);
  const nlmsghdr* header = nlmsg_hdr(message);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(header);
  state->replies->emplace_back(bytes, bytes + header->nlmsg_len);
  return NL_OK;
}

int dumpFinished(nl_msg*, void* data) {
  static_cast<DumpState*>(data)->done = true;
  return NL_STOP;
}

int dumpFailed(sockaddr_nl*, nlmsgerr* error, void* data) {
  auto* state = static_cast<DumpState*>(data);
  state->error = error->error;
  state->done = true;
  return NL_STOP;
}

// One nl80211 dump of `command` (for one interface when `ifindex` is not 0): the replies' bytes.
std::vector<std::vector<std::uint8_t>> nl80211Dump(nl_sock* socket, int family, std::uint8_t command,
                                                   std::uint32_t ifindex) {
  std::vector<std::vector<std::uint8_t>> replies;
  NlMessage message(nlmsg_alloc());
  if (!message) return replies;
  if (genlmsg_put(message.get(), NL_AUTO_PORT, NL_AUTO_SEQ, family, 0, NLM_F_DUMP, command, 0) == nullptr) {
    return replies;
  }
  if (ifindex != 0 && nla_put_u32(message.get(), NL80211_ATTR_IFINDEX, ifindex) < 0) return replies;
  std::unique_ptr<nl_cb, void (*)(nl_cb*)> callbacks(nl_cb_alloc(NL_CB_DEFAULT), nl_cb_put);
  if (!callbacks) return replies;
  DumpState state{&replies};
  nl_cb_set(callbacks.get(), NL_CB_VALID, NL_CB_CUSTOM, keepReply, &state);
  nl_cb_set(callbacks.get(), NL_CB_FINISH, NL_CB_CUSTOM, dumpFinished, &state);
  nl_cb_err(callbacks.get(), NL_CB_CUSTOM, dumpFailed, &state);
  if (nl_send_auto(socket, message.get()) < 0) return {};
  while (!state.done) {
    if (nl_recvmsgs(socket, callbacks.get()) < 0) break;
  }
  if (state.error != 0) return {};
  return replies;
}

}  // namespace

InterfaceKind classifyLink(const LinkFacts& link, bool isWifiRadio) {
  const bool loopback = (link.flags & IFF_LOOPBACK) != 0;
  if (isWifiRadio) return loopback ? InterfaceKind::loopback : InterfaceKind::wifi;
  if (loopback) return InterfaceKind::loopback;
  // The tunnels of VPNs and IPsec, by what the kernel says the link is, never by its name; the
  // Ethernet-frame kinds (tap, gretap) carry a LAN, not a tunnel to a server.
  static constexpr std::string_view tunnelKinds[] = {"wireguard", "ppp",    "xfrm", "vti",    "vti6",
                                                     "gre",       "ip6gre", "ipip", "ip6tnl", "sit"};
  const bool tunnelKind =
      (std::find(std::begin(tunnelKinds), std::end(tunnelKinds), link.infoKind) != std::end(tunnelKinds) &&
       link.linkType != ARPHRD_ETHER) ||
      (link.infoKind == "tun" && link.linkType != ARPHRD_ETHER);
  if (tunnelKind || link.linkType == ARPHRD_PPP || link.linkType == ARPHRD_NONE ||
      (link.flags & IFF_POINTOPOINT) != 0) {
    return InterfaceKind::vpn;
  }
  if (link.linkType == ARPHRD_ETHER && link.infoKind.empty()) return InterfaceKind::ethernet;
  return InterfaceKind::other;
}

std::vector<LinkFacts> InterfaceReader::links() {
  std::vector<LinkFacts> links;
  ifinfomsg header{};
  header.ifi_family = AF_UNSPEC;
  if (!rtnetlinkDump(RTM_GETLINK, &header, sizeof header, linkReply, &links)) return {};
  return links;
}

std::map<std::uint32_t, std::vector<std::string>> InterfaceReader::addresses() {
  std::map<std::uint32_t, std::vector<std::string>> addresses;
  ifaddrmsg header{};
  header.ifa_family = AF_UNSPEC;
  if (!rtnetlinkDump(RTM_GETADDR, &header, sizeof header, addressReply, &addresses)) return {};
  return addresses;
}

std::map<std::string, WiFiInfo> InterfaceReader::wifi() {
  std::map<std::string, WiFiInfo> radios;
  NlSocket socket(nl_socket_alloc());
  if (!socket || genl_connect(socket.get()) < 0) return radios;
  timeval limit{1, 0};
  ::setsockopt(nl_socket_get_fd(socket.get()), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  // A kernel without nl80211 has no Wi-Fi to read.
  const int family = genl_ctrl_resolve(socket.get(), NL80211_GENL_NAME);
  if (family < 0) return radios;
  for (const auto& bytes : nl80211Dump(socket.get(), family, NL80211_CMD_GET_INTERFACE, 0)) {
    const std::optional<WiFiInterfaceReply> interface = readInterfaceReply(bytes);
    if (!interface) continue;
    std::optional<StationReply> station;
    for (const auto& reply : nl80211Dump(socket.get(), family, NL80211_CMD_GET_STATION, interface->ifindex)) {
      if ((station = readStationReply(reply))) break;
    }
    std::vector<SurveyReply> surveys;
    for (const auto& reply : nl80211Dump(socket.get(), family, NL80211_CMD_GET_SURVEY, interface->ifindex)) {
      if (auto survey = readSurveyReply(reply)) surveys.push_back(*survey);
    }
    radios[interface->name] = wifiInfoFrom(*interface, station, surveys);
  }
  return radios;
}

std::optional<WiFiSecurity> InterfaceReader::wifiSecurity(const std::string& interface) {
  std::uint32_t index = 0;
  for (const LinkFacts& link : links())
    if (link.name == interface) index = link.index;
  if (index == 0) return std::nullopt;
  NlSocket socket(nl_socket_alloc());
  if (!socket || genl_connect(socket.get()) < 0) return std::nullopt;
  timeval limit{1, 0};
  ::setsockopt(nl_socket_get_fd(socket.get()), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  const int family = genl_ctrl_resolve(socket.get(), NL80211_GENL_NAME);
  if (family < 0) return std::nullopt;
  for (const auto& bytes : nl80211Dump(socket.get(), family, NL80211_CMD_GET_SCAN, index)) {
    const std::optional<BssReply> bss = readScanReply(bytes);
    if (bss && bss->associated) return securityOfBss(*bss);
  }
  return std::nullopt;
}

std::vector<InterfaceReading> InterfaceReader::read() {
  const std::map<std::string, WiFiInfo> radios = wifi();
  const std::vector<LinkFacts> found = links();
  if (found.empty()) return {};
  const std::map<std::uint32_t, std::vector<std::string>> numeric = addresses();
  std::vector<InterfaceReading> readings;
  readings.reserve(found.size());
  for (const LinkFacts& link : found) {
    const auto radio = radios.find(link.name);
    InterfaceReading reading;
    reading.name = link.name;
    reading.kind = classifyLink(link, radio != radios.end());
    reading.isUp = (link.flags & IFF_UP) != 0 && (link.flags & IFF_RUNNING) != 0;
    reading.mtu = link.mtu;
    if (const auto at = numeric.find(link.index); at != numeric.end()) reading.addresses = at->second;
    reading.bytesIn = link.bytesIn;
    reading.bytesOut = link.bytesOut;
    reading.packetsIn = link.packetsIn;
    reading.packetsOut = link.packetsOut;
    reading.errorsIn = link.errorsIn;
    reading.errorsOut = link.errorsOut;
    reading.drops = link.drops;
    if (reading.kind == InterfaceKind::wifi) reading.wifi = radio->second;
    readings.push_back(std::move(reading));
  }
  return readings;
}

}  // namespace corvane
