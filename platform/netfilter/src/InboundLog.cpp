#include "InboundLog.hpp"

// clang-format off
#include <arpa/inet.h>
// clang-format on
#include <fcntl.h>
#include <libmnl/libmnl.h>
#include <linux/netfilter/nfnetlink.h>
#include <linux/netfilter/nfnetlink_log.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

namespace corvane::nflog {
namespace {

constexpr std::uint16_t messageType(std::uint8_t message) {
  return static_cast<std::uint16_t>((NFNL_SUBSYS_ULOG << 8) | message);
}

// Sends one configuration message for the group and waits for its acknowledgement.
template <class Fill>
std::expected<void, int> configure(mnl_socket* socket, std::uint16_t group, std::uint32_t sequence, Fill&& fill) {
  std::vector<char> buffer(MNL_SOCKET_BUFFER_SIZE);
  nlmsghdr* header = mnl_nlmsg_put_header(buffer.data());
  header->nlmsg_type = messageType(NFULNL_MSG_CONFIG);
  header->nlmsg_flags = NLM_F_REQUEST | NLM_F_ACK;
  header->nlmsg_seq = sequence;
  auto* generic = static_cast<nfgenmsg*>(mnl_nlmsg_put_extra_header(header, sizeof(nfgenmsg)));
  generic->nfgen_family = AF_UNSPEC;
  generic->version = NFNETLINK_V0;
  generic->res_id = htons(group);
  fill(header);
  if (mnl_socket_sendto(socket, header, header->nlmsg_len) < 0) return std::unexpected(errno);
  const auto length = mnl_socket_recvfrom(socket, buffer.data(), buffer.size());
  if (length < 0) return std::unexpected(errno);
  if (mnl_cb_run(buffer.data(), static_cast<size_t>(length), sequence, mnl_socket_get_portid(socket), nullptr,
                 nullptr) < 0) {
    return std::unexpected(errno);
  }
  return {};
}

struct Delivery {
  const std::function<void(std::span<const std::uint8_t>)>* handle;
  std::size_t count = 0;
};

int onMessage(const nlmsghdr* header, void* data) {
  auto& delivery = *static_cast<Delivery*>(data);
  if (header->nlmsg_type != messageType(NFULNL_MSG_PACKET)) return MNL_CB_OK;
  const auto* attributes = static_cast<const char*>(mnl_nlmsg_get_payload_offset(header, sizeof(nfgenmsg)));
  const char* end = static_cast<const char*>(mnl_nlmsg_get_payload_tail(header));
  for (auto* attribute = reinterpret_cast<const nlattr*>(attributes);
       mnl_attr_ok(attribute, static_cast<int>(end - reinterpret_cast<const char*>(attribute)));
       attribute = mnl_attr_next(attribute)) {
    if (mnl_attr_get_type(attribute) != NFULA_PAYLOAD) continue;
    const auto* bytes = static_cast<const std::uint8_t*>(mnl_attr_get_payload(attribute));
    (*delivery.handle)(std::span<const std::uint8_t>(bytes, mnl_attr_get_payload_len(attribute)));
    ++delivery.count;
  }
  return MNL_CB_OK;
}

}  // namespace

std::expected<std::unique_ptr<InboundLog>, std::string> InboundLog::open(std::uint16_t group, std::uint32_t copyRange) {
  mnl_socket* socket = mnl_socket_open(NETLINK_NETFILTER);
  if (socket == nullptr) return std::unexpected(std::string("no netlink socket: ") + std::strerror(errno));
  std::unique_ptr<InboundLog> log(new InboundLog(socket));
  if (mnl_socket_bind(socket, 0, MNL_SOCKET_AUTOPID) < 0) {
    return std::unexpected(std::string("binding netlink failed: ") + std::strerror(errno));
  }
  const auto bound = configure(socket, group, 1, [](nlmsghdr* header) {
    const nfulnl_msg_config_cmd command{NFULNL_CFG_CMD_BIND};
    mnl_attr_put(header, NFULA_CFG_CMD, sizeof command, &command);
  });
  if (!bound) {
    return std::unexpected("nflog group " + std::to_string(group) +
                           " could not be bound: " + std::strerror(bound.error()));
  }
  const auto moded = configure(socket, group, 2, [copyRange](nlmsghdr* header) {
    nfulnl_msg_config_mode mode{};
    mode.copy_range = htonl(copyRange);
    mode.copy_mode = NFULNL_COPY_PACKET;
    mnl_attr_put(header, NFULA_CFG_MODE, sizeof mode, &mode);
    mnl_attr_put_u32(header, NFULA_CFG_QTHRESH, htonl(1));
  });
  if (!moded) {
    return std::unexpected("nflog group " + std::to_string(group) +
                           " could not be set up: " + std::strerror(moded.error()));
  }
  const int fd = mnl_socket_get_fd(socket);
  if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK) < 0) {
    return std::unexpected(std::string("nflog socket: ") + std::strerror(errno));
  }
  return log;
}

InboundLog::~InboundLog() { mnl_socket_close(socket_); }

int InboundLog::fd() const { return mnl_socket_get_fd(socket_); }

std::size_t InboundLog::read(const std::function<void(std::span<const std::uint8_t>)>& handle) {
  Delivery delivery{&handle};
  // Bounded, so a flood cannot hold the reader here for ever.
  for (int turn = 0; turn < 64; ++turn) {
    const auto length = mnl_socket_recvfrom(socket_, buffer_.data(), buffer_.size());
    if (length <= 0) break;
    mnl_cb_run(buffer_.data(), static_cast<size_t>(length), 0, 0, onMessage, &delivery);
  }
  return delivery.count;
}

}  // namespace corvane::nflog
