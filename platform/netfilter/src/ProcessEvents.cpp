#include "corvane/platform/netfilter/ProcessEvents.hpp"

#include <fcntl.h>
#include <linux/cn_proc.h>
#include <linux/connector.h>
#include <linux/netlink.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

namespace corvane {

namespace {

// Room for a burst of process events between two looks (each queued event costs a few hundred
// bytes of the buffer); a root process may set more than the system's default.
constexpr int receiveBuffer = 8 << 20;

std::string reason(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// A connector socket in the calling thread's network namespace, listening to process events.
std::expected<FileDescriptor, std::string> subscribe() {
  FileDescriptor socket(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_CONNECTOR));
  if (!socket) return std::unexpected(reason("no connector socket"));
  if (::setsockopt(socket.get(), SOL_SOCKET, SO_RCVBUFFORCE, &receiveBuffer, sizeof receiveBuffer) != 0) {
    ::setsockopt(socket.get(), SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
  }
  sockaddr_nl address{};
  address.nl_family = AF_NETLINK;
  address.nl_groups = CN_IDX_PROC;
  if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    return std::unexpected(reason("the process events group cannot be joined"));
  }
  alignas(nlmsghdr) std::uint8_t message[NLMSG_SPACE(sizeof(cn_msg) + sizeof(proc_cn_mcast_op))] = {};
  auto* header = reinterpret_cast<nlmsghdr*>(message);
  header->nlmsg_len = NLMSG_LENGTH(sizeof(cn_msg) + sizeof(proc_cn_mcast_op));
  header->nlmsg_type = NLMSG_DONE;
  auto* connector = static_cast<cn_msg*>(NLMSG_DATA(header));
  connector->id.idx = CN_IDX_PROC;
  connector->id.val = CN_VAL_PROC;
  connector->len = sizeof(proc_cn_mcast_op);
  const proc_cn_mcast_op listen = PROC_CN_MCAST_LISTEN;
  std::memcpy(connector->data, &listen, sizeof listen);
  if (::send(socket.get(), message, header->nlmsg_len, 0) < 0) {
    return std::unexpected(reason("the kernel refused the subscription to process events"));
  }
  // The kernel acknowledges each subscription to every listener: seeing one proves events arrive.
  for (int waited = 0; waited < 20; ++waited) {
    pollfd ready{socket.get(), POLLIN, 0};
    if (::poll(&ready, 1, 100) <= 0) continue;
    alignas(nlmsghdr) std::uint8_t buffer[4096];
    const ssize_t got = ::recv(socket.get(), buffer, sizeof buffer, MSG_DONTWAIT);
    if (got <= 0) continue;
    const auto* answer = reinterpret_cast<const nlmsghdr*>(buffer);
    if (!NLMSG_OK(answer, static_cast<unsigned>(got))) continue;
    const auto* data = static_cast<const cn_msg*>(NLMSG_DATA(answer));
    if (data->len < sizeof(proc_event)) continue;
    proc_event event;
    std::memcpy(&event, data->data, sizeof event);
    if (event.what != proc_event::PROC_EVENT_NONE) return socket;
    if (event.event_data.ack.err != 0) {
      errno = static_cast<int>(event.event_data.ack.err);
      return std::unexpected(reason("the kernel refused the subscription to process events"));
    }
    return socket;
  }
  return std::unexpected("the kernel sent no process events within two seconds");
}

}  // namespace

std::expected<std::unique_ptr<ProcessEvents>, std::string> ProcessEvents::open() {
  std::expected<FileDescriptor, std::string> here = subscribe();
  if (here) return std::unique_ptr<ProcessEvents>(new ProcessEvents(std::move(*here)));
  // Only the initial network namespace hears them: a thread of another one (a test's) opens its
  // socket in its process's namespace, a process of another one (a test's filter) in the system's,
  // each on a thread of its own that may change namespace.
  std::string why = here.error();
  for (const char* place : {"/proc/self/ns/net", "/proc/1/ns/net"}) {
    const FileDescriptor other(::open(place, O_RDONLY | O_CLOEXEC));
    if (!other) continue;
    std::expected<FileDescriptor, std::string> there = std::unexpected(why);
    std::thread([&] {
      if (::setns(other.get(), CLONE_NEWNET) == 0) there = subscribe();
    }).join();
    if (there) return std::unique_ptr<ProcessEvents>(new ProcessEvents(std::move(*there)));
  }
  return std::unexpected(why);
}

bool ProcessEvents::drain(std::vector<Event>& events) {
  bool complete = true;
  alignas(nlmsghdr) std::uint8_t buffer[8192];
  for (;;) {
    const ssize_t got = ::recv(socket_.get(), buffer, sizeof buffer, MSG_DONTWAIT);
    if (got < 0) {
      if (errno == EINTR) continue;
      if (errno == ENOBUFS) {
        complete = false;
        continue;
      }
      return complete;
    }
    auto remaining = static_cast<unsigned>(got);
    for (auto* header = reinterpret_cast<const nlmsghdr*>(buffer); NLMSG_OK(header, remaining);
         header = NLMSG_NEXT(header, remaining)) {
      if (header->nlmsg_len < NLMSG_LENGTH(sizeof(cn_msg))) continue;
      const auto* data = static_cast<const cn_msg*>(NLMSG_DATA(header));
      if (data->id.idx != CN_IDX_PROC || data->len < sizeof(proc_event) ||
          header->nlmsg_len < NLMSG_LENGTH(sizeof(cn_msg) + sizeof(proc_event))) {
        continue;
      }
      proc_event event;
      std::memcpy(&event, data->data, sizeof event);
      switch (event.what) {
        case proc_event::PROC_EVENT_FORK:
          // A thread shares its process's descriptors: only a new thread group is a process.
          if (event.event_data.fork.child_pid == event.event_data.fork.child_tgid) {
            events.push_back({Kind::began, event.event_data.fork.child_tgid});
          }
          break;
        case proc_event::PROC_EVENT_EXEC: events.push_back({Kind::exec, event.event_data.exec.process_tgid}); break;
        case proc_event::PROC_EVENT_UID: events.push_back({Kind::uid, event.event_data.id.process_tgid}); break;
        case proc_event::PROC_EVENT_EXIT:
          if (event.event_data.exit.process_pid == event.event_data.exit.process_tgid) {
            events.push_back({Kind::ended, event.event_data.exit.process_tgid});
          }
          break;
        default: break;
      }
    }
  }
}

}  // namespace corvane
