// A program of no standing that keeps TCP sockets open and connects them again on command, for the
// tests of what a socket the filter once let through may do after the filter is gone. It reads one
// command a line from standard input and answers each with one line on standard output:
//   connect SLOT ADDRESS PORT MS    a new socket in SLOT (0-7) connects: connected, refused,
//                                   timedout or failed ERRNO
//   reconnect SLOT ADDRESS PORT MS  SLOT's socket disconnects (connect with AF_UNSPEC) and
//                                   connects there: the same answers
//   wait SLOT MS                    how SLOT's connect under way ends within MS: the same answers
//   mark SLOT                       SLOT's socket mark, in decimal
//   acked SLOT MS                   sends 1000 bytes on SLOT and answers acked once the other end
//                                   acknowledged them all, or timedout
//   close SLOT                      closed
// Anything else: failed 0.

#include <arpa/inet.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

namespace {

int slots[8] = {-1, -1, -1, -1, -1, -1, -1, -1};

std::string outcomeOf(int fd, int started, int limitMs) {
  if (started == 0) return "connected";
  if (errno != EINPROGRESS) return errno == ECONNREFUSED ? "refused" : "failed " + std::to_string(errno);
  pollfd waiting{fd, POLLOUT, 0};
  if (::poll(&waiting, 1, limitMs) <= 0) return "timedout";
  int error = 0;
  socklen_t length = sizeof error;
  ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
  if (error == 0) return "connected";
  if (error == ECONNREFUSED) return "refused";
  if (error == ETIMEDOUT) return "timedout";
  return "failed " + std::to_string(error);
}

std::string connectTo(int fd, const std::string& address, int port, int limitMs) {
  sockaddr_in target{};
  target.sin_family = AF_INET;
  target.sin_port = htons(static_cast<std::uint16_t>(port));
  if (::inet_pton(AF_INET, address.c_str(), &target.sin_addr) != 1) return "failed 0";
  const int started = ::connect(fd, reinterpret_cast<const sockaddr*>(&target), sizeof target);
  return outcomeOf(fd, started, limitMs);
}

std::uint64_t bytesAcked(int fd) {
  tcp_info info{};
  socklen_t length = sizeof info;
  if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) != 0) return 0;
  return info.tcpi_bytes_acked;
}

std::string answer(const std::string& line) {
  std::istringstream words(line);
  std::string command, address;
  int slot = -1, port = 0, limitMs = 0;
  words >> command >> slot;
  if (slot < 0 || slot > 7) return "failed 0";
  int& fd = slots[slot];
  if (command == "connect" && (words >> address >> port >> limitMs)) {
    if (fd >= 0) ::close(fd);
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return "failed " + std::to_string(errno);
    return connectTo(fd, address, port, limitMs);
  }
  if (command == "reconnect" && fd >= 0 && (words >> address >> port >> limitMs)) {
    sockaddr none{};
    none.sa_family = AF_UNSPEC;
    if (::connect(fd, &none, sizeof none) != 0) return "failed " + std::to_string(errno);
    return connectTo(fd, address, port, limitMs);
  }
  if (command == "wait" && fd >= 0 && (words >> limitMs)) {
    errno = EINPROGRESS;
    return outcomeOf(fd, -1, limitMs);
  }
  if (command == "mark" && fd >= 0) {
    std::uint32_t mark = 0;
    socklen_t length = sizeof mark;
    if (::getsockopt(fd, SOL_SOCKET, SO_MARK, &mark, &length) != 0) return "failed " + std::to_string(errno);
    return std::to_string(mark);
  }
  if (command == "acked" && fd >= 0 && (words >> limitMs)) {
    const std::uint64_t before = bytesAcked(fd);
    const std::string bytes(1000, 'x');
    if (::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(bytes.size())) {
      return "failed " + std::to_string(errno);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (bytesAcked(fd) < before + bytes.size()) {
      if (std::chrono::steady_clock::now() > deadline) return "timedout";
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return "acked";
  }
  if (command == "close" && fd >= 0) {
    ::close(fd);
    fd = -1;
    return "closed";
  }
  return "failed 0";
}

}  // namespace

int main() {
  std::string line;
  while (std::getline(std::cin, line)) std::cout << answer(line) << std::endl;
  return 0;
}
