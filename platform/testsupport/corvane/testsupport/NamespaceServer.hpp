#pragma once
// Servers for tests and benchmarks on real traffic, inside a network namespace while the rest of
// the process stays in its own: the sockets are made by a thread that entered the namespace, and
// a socket keeps the namespace it was made in.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "Eventually.hpp"
#include "corvane/platform/helpers/FileDescriptor.hpp"
#include "corvane/platform/netfilter/LinuxNetfilterKernel.hpp"

namespace corvane::testing {

// Runs `work` on a thread of its own that has entered the namespace, so whatever sockets it
// makes belong there while the rest of the test stays in the machine's own namespace. None when
// the namespace could not be entered.
template <class Work>
auto insideNamespace(const std::string& name, Work work) -> std::optional<decltype(work())> {
  std::optional<decltype(work())> result;
  std::thread([&] {
    const bool entered = [&] {
      const FileDescriptor handle(::open(("/run/netns/" + name).c_str(), O_RDONLY | O_CLOEXEC));
      return handle && ::setns(handle.get(), CLONE_NEWNET) == 0;
    }();
    // The thread ends here, so the namespace it took goes with it.
    if (entered) result = work();
  }).join();
  return result;
}

// A socket of `type` bound to `address`:`port` inside the namespace `ns` (listening, for a stream
// socket, with room for `backlog` connections); none when it could not be made.
// With `sharedPort`, several such sockets share the address and port, the kernel spreading the
// connections among them.
inline FileDescriptor boundIn(const std::string& ns, int type, const char* address, std::uint16_t port,
                              int backlog = 64, bool sharedPort = false) {
  return insideNamespace(ns,
                         [&] {
                           FileDescriptor fd(::socket(AF_INET, type | SOCK_CLOEXEC, 0));
                           if (!fd) return fd;
                           const int on = 1;
                           ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
                           if (sharedPort) ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEPORT, &on, sizeof on);
                           sockaddr_in bound{};
                           bound.sin_family = AF_INET;
                           bound.sin_port = htons(port);
                           ::inet_pton(AF_INET, address, &bound.sin_addr);
                           if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&bound), sizeof bound) != 0 ||
                               (type == SOCK_STREAM && ::listen(fd.get(), backlog) != 0)) {
                             return FileDescriptor();
                           }
                           return fd;
                         })
      .value_or(FileDescriptor());
}

// A TCP socket listening on `address`:`port` inside the namespace `ns`; none when it could not.
inline FileDescriptor listenerIn(const std::string& ns, const char* address, std::uint16_t port, int backlog = 64) {
  return boundIn(ns, SOCK_STREAM, address, port, backlog);
}

// Puts the calling thread in a namespace until the object goes; only this thread moves, so a
// benchmark's or test's own loop can make its sockets there.
class ThreadInNamespace {
 public:
  explicit ThreadInNamespace(const std::string& name) {
    home_ = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    const int target = ::open(("/run/netns/" + name).c_str(), O_RDONLY | O_CLOEXEC);
    entered_ = home_ >= 0 && target >= 0 && ::setns(target, CLONE_NEWNET) == 0;
    if (target >= 0) ::close(target);
  }
  ~ThreadInNamespace() {
    if (entered_) (void)::setns(home_, CLONE_NEWNET);
    if (home_ >= 0) ::close(home_);
  }
  ThreadInNamespace(const ThreadInNamespace&) = delete;
  ThreadInNamespace& operator=(const ThreadInNamespace&) = delete;

  bool entered() const { return entered_; }

 private:
  int home_ = -1;
  bool entered_ = false;
};

// What the netfilter host needs and the kernel lacks, seen from inside the namespace; none when
// everything is there.
inline std::optional<std::string> netfilterMissingIn(const std::string& name) {
  const std::string missing = insideNamespace(name, [] {
                                const auto available = LinuxNetfilterKernel::available({});
                                return available ? std::string() : available.error().message;
                              }).value_or("the test's namespace could not be entered");
  if (missing.empty()) return std::nullopt;
  return missing;
}

// A TCP server that accepts and counts every connection, and a UDP server that echoes, both on
// one IPv4 address and port inside a namespace, served by threads of the test's: one, or for a
// stream of connections from several threads as many listeners on the port, each with a thread
// (one thread then falls behind its clients, whose openings the kernel drops once its queue is
// full).
class CountingServer {
 public:
  CountingServer(const std::string& ns, const char* ipv4Address, std::uint16_t port, int threads = 1) {
    for (int i = 0; i < std::max(1, threads); ++i) {
      FileDescriptor listener = boundIn(ns, SOCK_STREAM, ipv4Address, port, 4096, threads > 1);
      if (!listener) return;
      // Accepted until none waits, without blocking.
      (void)::fcntl(listener.get(), F_SETFL, ::fcntl(listener.get(), F_GETFL) | O_NONBLOCK);
      listeners_.push_back(std::move(listener));
    }
    udp_ = boundIn(ns, SOCK_DGRAM, ipv4Address, port);
    if (int ends[2]; ::pipe2(ends, O_CLOEXEC) == 0) {
      stopRead_ = FileDescriptor(ends[0]);
      stopWrite_ = FileDescriptor(ends[1]);
    }
    if (!udp_ || !stopRead_) return;
    for (std::size_t i = 0; i < listeners_.size(); ++i) {
      workers_.emplace_back([this, i] { serve(listeners_[i].get(), i == 0); });
    }
  }
  ~CountingServer() {
    if (stopWrite_) (void)!::write(stopWrite_.get(), "x", 1);
    for (std::thread& worker : workers_) worker.join();
  }

  bool ok() const { return !workers_.empty(); }
  std::uint64_t accepted() const { return accepted_.load(); }
  // The count once at least `expected` connections were accepted, or when waiting ran out: a
  // client's connect returns before the server's loop has taken the connection off its queue.
  std::uint64_t acceptedOnce(std::uint64_t expected) const {
    (void)eventually([&] { return accepted_.load() >= expected; });
    return accepted_.load();
  }
  std::uint64_t echoed() const { return echoed_.load(); }

 private:
  // The connections of `listener`, and the datagrams too on the first thread. A connection is
  // closed only once its client closed it, so the client's side keeps the connection's ports in
  // TIME_WAIT and each new connection has ports of its own. On epoll, and every waiting
  // connection taken at each turn: under a stream of new connections a loop that looked at every
  // open one each turn fell behind, the queue filled, and the kernel dropped the next openings
  // (their programs try again a second later), which a benchmark counts against the filter.
  void serve(int listener, bool datagrams) {
    const FileDescriptor poller(::epoll_create1(EPOLL_CLOEXEC));
    if (!poller) return;
    auto watch = [&](int fd) {
      epoll_event event{};
      event.events = EPOLLIN;
      event.data.fd = fd;
      return ::epoll_ctl(poller.get(), EPOLL_CTL_ADD, fd, &event) == 0;
    };
    if (!watch(listener) || (datagrams && !watch(udp_.get())) || !watch(stopRead_.get())) return;
    std::unordered_set<int> open;
    std::vector<epoll_event> ready(256);
    for (bool stopping = false; !stopping;) {
      const int count = ::epoll_wait(poller.get(), ready.data(), static_cast<int>(ready.size()), -1);
      if (count < 0 && errno == EINTR) continue;
      if (count < 0) break;
      for (int i = 0; i < count; ++i) {
        const int fd = ready[static_cast<std::size_t>(i)].data.fd;
        if (fd == stopRead_.get()) {
          stopping = true;
        } else if (fd == listener) {
          for (int connection; (connection = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) {
            ++accepted_;
            if (watch(connection)) {
              open.insert(connection);
            } else {
              ::close(connection);
            }
          }
        } else if (fd == udp_.get()) {
          char datagram[512];
          sockaddr_storage from{};
          socklen_t length = sizeof from;
          const ssize_t n =
              ::recvfrom(udp_.get(), datagram, sizeof datagram, 0, reinterpret_cast<sockaddr*>(&from), &length);
          if (n > 0 && ::sendto(udp_.get(), datagram, static_cast<std::size_t>(n), 0,
                                reinterpret_cast<sockaddr*>(&from), length) == n) {
            ++echoed_;
          }
        } else if (char ignored[64]; ::read(fd, ignored, sizeof ignored) <= 0) {
          // Closing takes it out of the epoll set too.
          ::close(fd);
          open.erase(fd);
        }
      }
    }
    for (const int fd : open) ::close(fd);
  }

  std::vector<FileDescriptor> listeners_;
  FileDescriptor udp_;
  // Written once to end the serving threads.
  FileDescriptor stopRead_;
  FileDescriptor stopWrite_;
  std::atomic<std::uint64_t> accepted_{0};
  std::atomic<std::uint64_t> echoed_{0};
  std::vector<std::thread> workers_;
};

// A DNS server on port 53 of one IPv4 address inside a namespace, over UDP and TCP, served by a
// thread of the test's: it answers A queries for the names it was given, each with its address and
// TTL, and any other name with NXDOMAIN. Names may be changed while it runs, as a zone's answers change.
class TestResolver {
 public:
  TestResolver(const std::string& ns, const char* ipv4Address) {
    udp_ = boundIn(ns, SOCK_DGRAM, ipv4Address, 53);
    tcp_ = listenerIn(ns, ipv4Address, 53);
    if (int ends[2]; ::pipe2(ends, O_CLOEXEC) == 0) {
      stopRead_ = FileDescriptor(ends[0]);
      stopWrite_ = FileDescriptor(ends[1]);
    }
    if (udp_ && tcp_ && stopRead_) worker_ = std::thread([this] { serve(); });
  }
  ~TestResolver() {
    if (stopWrite_) (void)!::write(stopWrite_.get(), "x", 1);
    if (worker_.joinable()) worker_.join();
  }

  bool ok() const { return worker_.joinable(); }

  // From now on `name` (lower case, no final dot) resolves to `address` for `ttl` seconds.
  void answer(const std::string& name, const char* address, std::uint32_t ttl) {
    in_addr raw{};
    ::inet_pton(AF_INET, address, &raw);
    std::lock_guard lock(mutex_);
    names_[name] = Answer{raw, ttl};
  }

  // The queries answered so far, over UDP or TCP.
  std::uint64_t answered() const { return answered_.load(); }

 private:
  struct Answer {
    in_addr address{};
    std::uint32_t ttl = 0;
  };

  void serve() {
    std::vector<pollfd> polled{{udp_.get(), POLLIN, 0}, {stopRead_.get(), POLLIN, 0}, {tcp_.get(), POLLIN, 0}};
    while (::poll(polled.data(), polled.size(), -1) >= 0 && polled[1].revents == 0) {
      if (polled[2].revents != 0) serveStream();
      if (polled[0].revents == 0) continue;
      unsigned char message[512];
      sockaddr_storage from{};
      socklen_t length = sizeof from;
      const ssize_t n = ::recvfrom(udp_.get(), message, sizeof message, 0, reinterpret_cast<sockaddr*>(&from), &length);
      if (n < 12) continue;
      std::vector<unsigned char> reply = response(message, static_cast<std::size_t>(n));
      if (reply.empty()) continue;
      if (::sendto(udp_.get(), reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), length) ==
          static_cast<ssize_t>(reply.size())) {
        ++answered_;
      }
    }
  }

  // One TCP connection's queries, each a two-byte length and the message, answered the same way
  // until the client closes (or says nothing for a second).
  void serveStream() {
    FileDescriptor connection(::accept4(tcp_.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!connection) return;
    const auto readExactly = [&](unsigned char* into, std::size_t count) {
      for (std::size_t got = 0; got < count;) {
        pollfd ready{connection.get(), POLLIN, 0};
        if (::poll(&ready, 1, 1000) != 1) return false;
        const ssize_t n = ::recv(connection.get(), into + got, count - got, 0);
        if (n <= 0) return false;
        got += static_cast<std::size_t>(n);
      }
      return true;
    };
    unsigned char length[2];
    while (readExactly(length, 2)) {
      const std::size_t size = (static_cast<std::size_t>(length[0]) << 8) | length[1];
      std::vector<unsigned char> message(size);
      if (size < 12 || !readExactly(message.data(), size)) return;
      const std::vector<unsigned char> reply = response(message.data(), size);
      if (reply.empty()) continue;
      std::vector<unsigned char> framed{static_cast<unsigned char>(reply.size() >> 8),
                                        static_cast<unsigned char>(reply.size())};
      framed.insert(framed.end(), reply.begin(), reply.end());
      if (::send(connection.get(), framed.data(), framed.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(framed.size())) {
        ++answered_;
      }
    }
  }

  // The answer to a query of one question; empty for anything else.
  std::vector<unsigned char> response(const unsigned char* query, std::size_t size) {
    if ((query[2] & 0x80) != 0 || query[4] != 0 || query[5] != 1) return {};
    std::string name;
    std::size_t at = 12;
    while (at < size && query[at] != 0) {
      const std::size_t label = query[at];
      if (label > 63 || at + 1 + label > size) return {};
      if (!name.empty()) name.push_back('.');
      for (std::size_t i = 0; i < label; ++i) name.push_back(static_cast<char>(std::tolower(query[at + 1 + i])));
      at += 1 + label;
    }
    if (at + 5 > size) return {};
    const bool typeA = query[at + 1] == 0 && query[at + 2] == 1;
    std::vector<unsigned char> reply(query, query + at + 5);
    reply[2] = static_cast<unsigned char>(0x80 | (query[2] & 0x01));  // QR, the query's RD
    reply[3] = 0x80;                                                  // RA
    reply[6] = reply[7] = reply[8] = reply[9] = reply[10] = reply[11] = 0;
    std::optional<Answer> found;
    {
      std::lock_guard lock(mutex_);
      if (const auto known = names_.find(name); known != names_.end()) found = known->second;
    }
    if (!found) {
      reply[3] |= 3;  // NXDOMAIN
      return reply;
    }
    if (!typeA) return reply;
    reply[7] = 1;
    const auto* address = reinterpret_cast<const unsigned char*>(&found->address);
    const std::uint32_t ttl = found->ttl;
    // The name by a pointer to the question's, type A, class IN, the TTL, four bytes of address.
    reply.insert(reply.end(),
                 {0xC0, 0x0C, 0, 1, 0, 1, static_cast<unsigned char>(ttl >> 24), static_cast<unsigned char>(ttl >> 16),
                  static_cast<unsigned char>(ttl >> 8), static_cast<unsigned char>(ttl), 0, 4});
    reply.insert(reply.end(), address, address + 4);
    return reply;
  }

  FileDescriptor udp_;
  FileDescriptor tcp_;
  FileDescriptor stopRead_;
  FileDescriptor stopWrite_;
  std::mutex mutex_;
  std::map<std::string, Answer> names_;
  std::atomic<std::uint64_t> answered_{0};
  std::thread worker_;
};

}  // namespace corvane::testing
