#include "corvane/platform/interfaces/NeighbourSweep.hpp"

#include <arpa/inet.h>
#include <linux/if.h>
#include <linux/if_addr.h>
#include <linux/rtnetlink.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>
#include <set>

#include "RtnetlinkDump.hpp"
#include "corvane/platform/helpers/FileDescriptor.hpp"
#include "corvane/platform/interfaces/InterfaceReader.hpp"

namespace corvane {

std::string dottedIPv4(std::uint32_t address) {
  return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 0xff) + "." +
         std::to_string((address >> 8) & 0xff) + "." + std::to_string(address & 0xff);
}

std::vector<OnLinkPrefix> NeighbourSweep::onLinkPrefixes() {
  std::map<std::uint32_t, std::string> reaching;
  for (const LinkFacts& link : InterfaceReader::links()) {
    const bool up = (link.flags & IFF_UP) != 0 && (link.flags & IFF_RUNNING) != 0;
    if (up && (link.flags & (IFF_LOOPBACK | IFF_POINTOPOINT | IFF_NOARP)) == 0) reaching[link.index] = link.name;
  }
  std::vector<OnLinkPrefix> prefixes;
  ifaddrmsg header{};
  header.ifa_family = AF_INET;
  const auto replies = rtnetlinkDumpReplies(RTM_GETADDR, &header, sizeof header);
  if (!replies) return prefixes;
  eachNetlinkMessage(*replies, [&](const nlmsghdr* message) {
    if (message->nlmsg_type != RTM_NEWADDR || mnl_nlmsg_get_payload_len(message) < sizeof(ifaddrmsg)) return;
    const auto* info = static_cast<const ifaddrmsg*>(mnl_nlmsg_get_payload(message));
    const auto link = reaching.find(info->ifa_index);
    if (info->ifa_family != AF_INET || link == reaching.end() || info->ifa_prefixlen > 32) return;
    const auto attributes = netlinkAttributes(message, sizeof(ifaddrmsg), IFA_MAX);
    if (!attributes) return;
    const nlattr* local = (*attributes)[IFA_LOCAL] != nullptr ? (*attributes)[IFA_LOCAL] : (*attributes)[IFA_ADDRESS];
    if (local == nullptr || mnl_attr_get_payload_len(local) != 4) return;
    std::uint32_t address = 0;
    std::memcpy(&address, mnl_attr_get_payload(local), 4);
    prefixes.push_back(OnLinkPrefix{ntohl(address), info->ifa_prefixlen, link->second});
  });
  return prefixes;
}

std::vector<std::uint32_t> NeighbourSweep::targets(std::span<const OnLinkPrefix> prefixes, std::size_t limit) {
  std::vector<std::uint32_t> found;
  // This computer's own addresses are never swept, whichever prefix they belong to.
  std::set<std::uint32_t> own;
  for (const OnLinkPrefix& prefix : prefixes) own.insert(prefix.address);
  std::set<std::uint32_t> seen;
  for (const OnLinkPrefix& prefix : prefixes) {
    if (prefix.length > 32) continue;
    const std::uint32_t mask = prefix.length == 0 ? 0 : ~std::uint32_t{0} << (32 - prefix.length);
    const std::uint64_t network = prefix.address & mask;
    const std::uint64_t broadcast = network | ~mask;
    // A /31 has two hosts and no network or broadcast address; a /32 no neighbour at all.
    const std::uint64_t first = prefix.length >= 31 ? network : network + 1;
    const std::uint64_t last = prefix.length >= 31 ? broadcast : broadcast - 1;
    const std::uint64_t centre = prefix.address;
    std::size_t taken = 0;
    auto take = [&](std::uint64_t address) {
      if (address < first || address > last || own.contains(static_cast<std::uint32_t>(address))) return;
      ++taken;
      if (seen.insert(static_cast<std::uint32_t>(address)).second) found.push_back(static_cast<std::uint32_t>(address));
    };
    for (std::uint64_t distance = 1; taken < limit; ++distance) {
      const bool below = centre >= first + distance;
      const bool above = centre + distance <= last;
      if (!below && !above) break;
      if (below) take(centre - distance);
      if (above && taken < limit) take(centre + distance);
    }
  }
  return found;
}

std::size_t NeighbourSweep::send(std::span<const std::uint32_t> targets,
                                 const std::function<void(std::chrono::nanoseconds)>& pause) {
  const FileDescriptor socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!socket) return 0;
  std::size_t sent = 0;
  const std::chrono::nanoseconds gap = std::chrono::nanoseconds(std::chrono::seconds(1)) / rate;
  for (std::size_t i = 0; i < targets.size(); ++i) {
    if (i > 0 && pause) pause(gap);
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(discardPort);
    target.sin_addr.s_addr = htonl(targets[i]);
    if (::sendto(socket.get(), "", 0, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&target), sizeof target) == 0) {
      ++sent;
    }
  }
  return sent;
}

}  // namespace corvane
