#include "corvane/platform/interfaces/DefaultRoutes.hpp"

#include <arpa/inet.h>
#include <libmnl/libmnl.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <cstring>
#include <memory>
#include <vector>

namespace corvane {
namespace {

struct MnlSocketClose {
  void operator()(mnl_socket* socket) const { mnl_socket_close(socket); }
};

struct RouteAttributes {
  const nlattr* outputInterface = nullptr;
  const nlattr* gateway = nullptr;
};

int routeAttribute(const nlattr* attribute, void* data) {
  auto* found = static_cast<RouteAttributes*>(data);
  if (mnl_attr_type_valid(attribute, RTA_MAX) < 0) return MNL_CB_OK;
  switch (mnl_attr_get_type(attribute)) {
    case RTA_OIF:
      if (mnl_attr_validate(attribute, MNL_TYPE_U32) >= 0) found->outputInterface = attribute;
      break;
    case RTA_GATEWAY: found->gateway = attribute; break;
    default: break;
  }
  return MNL_CB_OK;
}

std::optional<DefaultRoute> lookUp(int family, const char* destination) {
  std::uint8_t address[16];
  if (::inet_pton(family, destination, address) != 1) return std::nullopt;
  std::unique_ptr<mnl_socket, MnlSocketClose> socket(mnl_socket_open(NETLINK_ROUTE));
  if (!socket || mnl_socket_bind(socket.get(), 0, MNL_SOCKET_AUTOPID) < 0) return std::nullopt;
  // A kernel that stops answering must not hold the caller.
  timeval limit{1, 0};
  ::setsockopt(mnl_socket_get_fd(socket.get()), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);

  std::vector<char> buffer(MNL_SOCKET_BUFFER_SIZE);
  nlmsghdr* request = mnl_nlmsg_put_header(buffer.data());
  request->nlmsg_type = RTM_GETROUTE;
  request->nlmsg_flags = NLM_F_REQUEST;
  request->nlmsg_seq = 1;
  auto* route = static_cast<rtmsg*>(mnl_nlmsg_put_extra_header(request, sizeof(rtmsg)));
  route->rtm_family = static_cast<unsigned char>(family);
  const std::size_t length = family == AF_INET ? 4 : 16;
  route->rtm_dst_len = static_cast<unsigned char>(length * 8);
  mnl_attr_put(request, RTA_DST, length, address);
  if (mnl_socket_sendto(socket.get(), request, request->nlmsg_len) < 0) return std::nullopt;

  const ssize_t received = mnl_socket_recvfrom(socket.get(), buffer.data(), buffer.size());
  if (received <= 0) return std::nullopt;
  std::optional<DefaultRoute> answer = DefaultRoutes::parseReply(
      std::span(reinterpret_cast<const std::uint8_t*>(buffer.data()), static_cast<std::size_t>(received)));
  if (!answer) return std::nullopt;
  char name[IF_NAMESIZE] = {};
  if (::if_indextoname(answer->interfaceIndex, name) != nullptr) answer->interfaceName = name;
  return answer;
}

}  // namespace

std::optional<DefaultRoute> DefaultRoutes::parseReply(std::span<const std::uint8_t> message) {
  if (message.size() < sizeof(nlmsghdr)) return std::nullopt;
  const auto* header = reinterpret_cast<const nlmsghdr*>(message.data());
  if (header->nlmsg_len > message.size() || !mnl_nlmsg_ok(header, static_cast<int>(message.size())) ||
      header->nlmsg_type != RTM_NEWROUTE || header->nlmsg_len < mnl_nlmsg_size(sizeof(rtmsg))) {
    return std::nullopt;
  }
  const auto* route = static_cast<const rtmsg*>(mnl_nlmsg_get_payload(header));
  RouteAttributes found;
  if (mnl_attr_parse(header, sizeof(rtmsg), routeAttribute, &found) < 0 || !found.outputInterface) return std::nullopt;
  DefaultRoute answer;
  answer.interfaceIndex = mnl_attr_get_u32(found.outputInterface);
  if (found.gateway) {
    const std::size_t expected = route->rtm_family == AF_INET ? 4 : route->rtm_family == AF_INET6 ? 16 : 0;
    char text[INET6_ADDRSTRLEN] = {};
    if (expected != 0 && mnl_attr_get_payload_len(found.gateway) == expected &&
        ::inet_ntop(route->rtm_family, mnl_attr_get_payload(found.gateway), text, sizeof text) != nullptr) {
      answer.gateway = text;
    }
  }
  return answer;
}

DefaultRoutes DefaultRoutes::read() { return {lookUp(AF_INET, v4Probe), lookUp(AF_INET6, v6Probe)}; }

}  // namespace corvane
