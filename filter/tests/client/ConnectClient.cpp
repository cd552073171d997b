// corvane-test-connect: a small program the netfilter tests and benchmark run as "some program on
// the machine". It opens connections to one address and port and says how each ended:
//
//   corvane-test-connect tcp|udp ADDRESS PORT [COUNT [IN_FLIGHT [TIMEOUT_MS [SOURCE_PORT [HOLD_MS [MARK [SEND
//   [GROUP]]]]]]]]
//
// With a source port (0: any), each connection is made from that port and closed with a reset,
// so the port is free again at once and the next connection has the same addresses and ports.
// With a hold time, each TCP connection is kept open that long, sending a byte now and then; one
// that fails meanwhile was cut. With a mark (not 0), each socket carries it (SO_MARK, root only), as
// the filter's relay sockets carry theirs. With SEND (bytes, TCP), each connection once connected
// sends that many bytes and is closed at once. With a GROUP (root only; -1 for none), the program
// runs with that effective group, as a set-group-ID program holds its group around its sends.
// ADDRESS may also be NAME@RESOLVER: the program then first looks NAME up itself (one A query over
// UDP to port 53 of the IPv4 address RESOLVER, as a program's own resolver does; NAME@tcp:RESOLVER
// over a TCP connection to it, the query sent once it is open) and connects to the first address
// of the answer at once, as a program does; a lookup that fails fails every connection.
// TCP: a connection counts as connected once the handshake completes; refused when the peer
// (or the filter) answered with a reset, or the filter refused it in connect() itself (EPERM); timed
// out when nothing came before the deadline. UDP: a
// datagram is sent and the echo awaited. Prints "connected C refused R timedout T failed F cut K
// slowest_us S" (S: the longest any connection took to its outcome, from just before connect())
// and exits 0 only when every connection got through (and stayed up while held).

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "corvane/testsupport/ResolverLookup.hpp"

namespace {

enum class Outcome { pending, connected, refused, timedOut, failed, cut };

struct Attempt {
  int fd = -1;
  std::chrono::steady_clock::time_point began;
  std::chrono::steady_clock::time_point deadline;
  // Connected and held open until the deadline.
  bool holding = false;
};

struct Target {
  bool tcp = true;
  sockaddr_storage address{};
  socklen_t length = 0;
};

bool parseTarget(const char* protocol, const char* address, const char* port, Target& target) {
  target.tcp = std::strcmp(protocol, "tcp") == 0;
  if (!target.tcp && std::strcmp(protocol, "udp") != 0) return false;
  const long number = std::strtol(port, nullptr, 10);
  if (number <= 0 || number > 65535) return false;
  auto* four = reinterpret_cast<sockaddr_in*>(&target.address);
  auto* six = reinterpret_cast<sockaddr_in6*>(&target.address);
  if (::inet_pton(AF_INET, address, &four->sin_addr) == 1) {
    four->sin_family = AF_INET;
    four->sin_port = htons(static_cast<std::uint16_t>(number));
    target.length = sizeof(sockaddr_in);
    return true;
  }
  if (::inet_pton(AF_INET6, address, &six->sin6_addr) == 1) {
    six->sin6_family = AF_INET6;
    six->sin6_port = htons(static_cast<std::uint16_t>(number));
    target.length = sizeof(sockaddr_in6);
    return true;
  }
  return false;
}

// A connect or send the peer refused, or this machine's filter (EPERM: refused in the call itself).
bool refusedAtOnce(int error) { return error == ECONNREFUSED || error == EPERM; }

// Starts one attempt; failed when no socket could be had or the connect failed at once.
Outcome begin(const Target& target, Attempt& attempt, std::chrono::milliseconds timeout, std::uint16_t sourcePort,
              std::uint32_t mark) {
  attempt.fd =
      ::socket(target.address.ss_family, (target.tcp ? SOCK_STREAM : SOCK_DGRAM) | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (attempt.fd < 0) return Outcome::failed;
  if (mark != 0 && ::setsockopt(attempt.fd, SOL_SOCKET, SO_MARK, &mark, sizeof mark) != 0) return Outcome::failed;
  if (sourcePort != 0) {
    const int on = 1;
    ::setsockopt(attempt.fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_storage local{};
    local.ss_family = target.address.ss_family;
    // The port sits at the same place in both address kinds.
    reinterpret_cast<sockaddr_in*>(&local)->sin_port = htons(sourcePort);
    const socklen_t length = target.address.ss_family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
    if (::bind(attempt.fd, reinterpret_cast<const sockaddr*>(&local), length) != 0) return Outcome::failed;
  }
  attempt.began = std::chrono::steady_clock::now();
  attempt.deadline = attempt.began + timeout;
  if (::connect(attempt.fd, reinterpret_cast<const sockaddr*>(&target.address), target.length) != 0 &&
      errno != EINPROGRESS) {
    return refusedAtOnce(errno) ? Outcome::refused : Outcome::failed;
  }
  if (!target.tcp) {
    const char ping[] = "ping";
    if (::send(attempt.fd, ping, sizeof ping - 1, 0) < 0)
      return refusedAtOnce(errno) ? Outcome::refused : Outcome::failed;
  }
  return Outcome::pending;
}

// What a socket that polled ready says.
Outcome settle(const Target& target, int fd) {
  if (target.tcp) {
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return Outcome::failed;
    if (error == 0) return Outcome::connected;
    if (error == ECONNREFUSED || error == ECONNRESET) return Outcome::refused;
    if (error == ETIMEDOUT) return Outcome::timedOut;
    return Outcome::failed;
  }
  char echo[16];
  const ssize_t n = ::recv(fd, echo, sizeof echo, 0);
  if (n > 0) return Outcome::connected;
  if (n < 0 && errno == ECONNREFUSED) return Outcome::refused;
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return Outcome::pending;
  return Outcome::failed;
}

}  // namespace

int main(int argc, char** argv) {
  Target target;
  std::string address = argc > 2 ? argv[2] : "";
  bool lookedUp = true;
  if (const std::size_t at = address.find('@'); at != std::string::npos) {
    std::string resolver = address.substr(at + 1);
    const bool overTCP = resolver.starts_with("tcp:");
    if (overTCP) resolver.erase(0, 4);
    address = corvane::testing::lookUpIPv4(address.substr(0, at), resolver.c_str(), overTCP);
    // A failed lookup still takes the resolver's address, so the arguments' check below holds.
    lookedUp = !address.empty();
    if (!lookedUp) address = resolver;
  }
  if (argc < 4 || !parseTarget(argv[1], address.c_str(), argv[3], target)) {
    std::fprintf(stderr,
                 "usage: %s tcp|udp ADDRESS|NAME@RESOLVER PORT [COUNT [IN_FLIGHT [TIMEOUT_MS [SOURCE_PORT [HOLD_MS "
                 "[MARK [SEND]]]]]]]\n",
                 argv[0]);
    return 2;
  }
  const long count = argc > 4 ? std::strtol(argv[4], nullptr, 10) : 1;
  const long inFlight = argc > 5 ? std::strtol(argv[5], nullptr, 10) : 1;
  const std::chrono::milliseconds timeout{argc > 6 ? std::strtol(argv[6], nullptr, 10) : 20000};
  const long sourcePort = argc > 7 ? std::strtol(argv[7], nullptr, 10) : 0;
  const std::chrono::milliseconds hold{argc > 8 ? std::strtol(argv[8], nullptr, 10) : 0};
  const auto mark = static_cast<std::uint32_t>(argc > 9 ? std::strtoul(argv[9], nullptr, 0) : 0);
  const long sendBytes = argc > 10 ? std::strtol(argv[10], nullptr, 10) : 0;
  const long group = argc > 11 ? std::strtol(argv[11], nullptr, 10) : -1;
  if (group >= 0 && ::setresgid(static_cast<gid_t>(-1), static_cast<gid_t>(group), static_cast<gid_t>(-1)) != 0) {
    std::fprintf(stderr, "%s: could not take the group %ld\n", argv[0], group);
    return 2;
  }
  if (count <= 0 || inFlight <= 0 || timeout.count() <= 0 || sourcePort < 0 || sourcePort > 65535 || hold.count() < 0) {
    std::fprintf(stderr, "%s: the count, connections in flight and timeout must be positive, the port a port\n",
                 argv[0]);
    return 2;
  }

  long started = 0;
  long tally[6] = {};
  if (!lookedUp) {
    std::printf("connected 0 refused 0 timedout 0 failed %ld cut 0 slowest_us 0\n", count);
    return 1;
  }
  std::vector<Attempt> open;
  std::vector<pollfd> polled;
  std::chrono::steady_clock::duration slowest{};
  const auto timed = [&](const Attempt& attempt) {
    slowest = std::max(slowest, std::chrono::steady_clock::now() - attempt.began);
  };
  const auto finish = [&](Attempt& attempt, Outcome outcome) {
    ++tally[static_cast<int>(outcome)];
    // An attempt that failed before connect() has no time.
    if (!attempt.holding && attempt.began != std::chrono::steady_clock::time_point{}) timed(attempt);
    if (attempt.fd >= 0 && sourcePort != 0) {
      const linger now{1, 0};
      ::setsockopt(attempt.fd, SOL_SOCKET, SO_LINGER, &now, sizeof now);
    }
    if (attempt.fd >= 0) ::close(attempt.fd);
    attempt.fd = -1;
  };
  while (started < count || !open.empty()) {
    while (started < count && static_cast<long>(open.size()) < inFlight) {
      ++started;
      Attempt attempt;
      const Outcome outcome = begin(target, attempt, timeout, static_cast<std::uint16_t>(sourcePort), mark);
      if (outcome == Outcome::pending) {
        open.push_back(attempt);
      } else {
        finish(attempt, outcome);
      }
    }
    polled.clear();
    for (const Attempt& attempt : open) {
      const short events = attempt.holding ? POLLIN : target.tcp ? POLLOUT : POLLIN;
      polled.push_back(pollfd{attempt.fd, events, 0});
    }
    ::poll(polled.data(), polled.size(), 50);
    const auto now = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < open.size(); ++i) {
      Attempt& attempt = open[i];
      if (attempt.holding) {
        const char beat = '.';
        const bool broken = (polled[i].revents & (POLLERR | POLLHUP)) != 0 ||
                            (::send(attempt.fd, &beat, 1, MSG_NOSIGNAL | MSG_DONTWAIT) < 0 && errno != EAGAIN);
        if (broken) {
          finish(attempt, Outcome::cut);
        } else if (now >= attempt.deadline) {
          finish(attempt, Outcome::connected);
        }
        continue;
      }
      Outcome outcome = Outcome::pending;
      if (polled[i].revents != 0) outcome = settle(target, attempt.fd);
      if (outcome == Outcome::pending && now >= attempt.deadline) outcome = Outcome::timedOut;
      if (outcome == Outcome::connected && target.tcp && sendBytes > 0) {
        // Blocking for the bytes: a send that stops short fails the connection.
        ::fcntl(attempt.fd, F_SETFL, ::fcntl(attempt.fd, F_GETFL) & ~O_NONBLOCK);
        const std::vector<char> bytes(static_cast<std::size_t>(sendBytes), 'x');
        std::size_t sent = 0;
        while (sent < bytes.size()) {
          const ssize_t n = ::send(attempt.fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
          if (n <= 0) break;
          sent += static_cast<std::size_t>(n);
        }
        if (sent < bytes.size()) outcome = Outcome::failed;
      }
      if (outcome == Outcome::connected && target.tcp && hold.count() > 0) {
        timed(attempt);
        attempt.holding = true;
        attempt.deadline = now + hold;
        continue;
      }
      if (outcome != Outcome::pending) finish(attempt, outcome);
    }
    std::erase_if(open, [](const Attempt& attempt) { return attempt.fd < 0; });
  }
  std::printf("connected %ld refused %ld timedout %ld failed %ld cut %ld slowest_us %lld\n", tally[1], tally[2],
              tally[3], tally[4], tally[5],
              static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(slowest).count()));
  return tally[1] == count ? 0 : 1;
}
