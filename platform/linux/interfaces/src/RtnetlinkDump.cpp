#include "RtnetlinkDump.hpp"

#include <linux/netlink.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <cstring>
#include <memory>
#include <vector>

namespace corvane {
namespace {

// A dump's replies fill a buffer of this size per read; the kernel sizes its batches to it.
constexpr std::size_t dumpBufferSize = 32768;

struct MnlSocketClose {
  void operator()(mnl_socket* socket) const { mnl_socket_close(socket); }
};
using MnlSocket = std::unique_ptr<mnl_socket, MnlSocketClose>;

// Appends each reply whole to the byte list in `data`, aligned as netlink lays them out.
int keepReply(const nlmsghdr* message, void* data) {
  auto* bytes = static_cast<std::vector<std::uint8_t>*>(data);
  const auto* begin = reinterpret_cast<const std::uint8_t*>(message);
  bytes->insert(bytes->end(), begin, begin + message->nlmsg_len);
  bytes->resize(bytes->size() + (MNL_ALIGN(message->nlmsg_len) - message->nlmsg_len), 0);
  return MNL_CB_OK;
}

int keepAttribute(const nlattr* attribute, void* data) {
  auto* table = static_cast<std::vector<const nlattr*>*>(data);
  const auto type = static_cast<std::size_t>(mnl_attr_get_type(attribute));
  if (type < table->size()) (*table)[type] = attribute;
  return MNL_CB_OK;
}

}  // namespace

bool rtnetlinkDump(std::uint16_t type, const void* header, std::size_t headerSize, mnl_cb_t each, void* data) {
  MnlSocket socket(mnl_socket_open(NETLINK_ROUTE));
  if (!socket || mnl_socket_bind(socket.get(), 0, MNL_SOCKET_AUTOPID) < 0) return false;
  // A kernel that stops answering must not hold the caller (it runs on the main thread).
  timeval limit{1, 0};
  ::setsockopt(mnl_socket_get_fd(socket.get()), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  std::vector<char> buffer(dumpBufferSize);
  nlmsghdr* request = mnl_nlmsg_put_header(buffer.data());
  request->nlmsg_type = type;
  request->nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
  const unsigned sequence = 1;
  request->nlmsg_seq = sequence;
  std::memcpy(mnl_nlmsg_put_extra_header(request, headerSize), header, headerSize);
  if (mnl_socket_sendto(socket.get(), request, request->nlmsg_len) < 0) return false;
  const unsigned port = mnl_socket_get_portid(socket.get());
  for (;;) {
    const ssize_t length = mnl_socket_recvfrom(socket.get(), buffer.data(), buffer.size());
    if (length <= 0) return false;
    const int result = mnl_cb_run(buffer.data(), static_cast<std::size_t>(length), sequence, port, each, data);
    if (result == MNL_CB_STOP) return true;
    if (result < 0) return false;
  }
}

std::optional<std::vector<const nlattr*>> netlinkAttributes(const nlmsghdr* message, std::size_t headerSize,
                                                            std::uint16_t maxType) {
  std::vector<const nlattr*> table(std::size_t{maxType} + 1, nullptr);
  if (mnl_attr_parse(message, static_cast<unsigned>(headerSize), keepAttribute, &table) < 0) return std::nullopt;
  return table;
}

std::optional<std::vector<std::uint8_t>> rtnetlinkDumpReplies(std::uint16_t type, const void* header,
                                                              std::size_t headerSize) {
  std::vector<std::uint8_t> replies;
  if (!rtnetlinkDump(type, header, headerSize, keepReply, &replies)) return std::nullopt;
  return replies;
}

}  // namespace corvane
