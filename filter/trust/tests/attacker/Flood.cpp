// corvane-test-flood: another user's floods, run by the trust tests as that user.
//
//   corvane-test-flood connects ADDRESS FIRST_PORT COUNT HOLD_MS
//     opens COUNT TCP connections at once, to FIRST_PORT, FIRST_PORT + 1, ... (each its own
//     question for the filter), keeps them waiting HOLD_MS and prints "opened N".
//   corvane-test-flood service SOCKET SECONDS
//     connects to the Unix socket SOCKET as fast as it can for SECONDS, closing each connection at
//     once (and trying again at once when the backlog is full), and prints "connected C full F
//     refused R" (R: connects the kernel refused for want of permission on the socket).
//
// It links none of the product's code.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

int connects(const char* address, long firstPort, long count, long holdMs) {
  std::vector<int> open;
  for (long i = 0; i < count; ++i) {
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(static_cast<std::uint16_t>(firstPort + i));
    if (::inet_pton(AF_INET, address, &target.sin_addr) != 1) return 2;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return 3;
    ::connect(fd, reinterpret_cast<const sockaddr*>(&target), sizeof target);
    open.push_back(fd);
  }
  std::printf("opened %zu\n", open.size());
  std::fflush(stdout);
  std::this_thread::sleep_for(std::chrono::milliseconds(holdMs));
  for (const int fd : open) ::close(fd);
  return 0;
}

int service(const char* path, long seconds) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path, sizeof address.sun_path - 1);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  unsigned long connected = 0, full = 0, refused = 0;
  while (std::chrono::steady_clock::now() < end) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return 3;
    for (int attempt = 0; attempt < 64; ++attempt) {
      if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        ++connected;
        break;
      }
      if (errno == EACCES) ++refused;
      if (errno != EAGAIN) break;
      ++full;
    }
    ::close(fd);
  }
  std::printf("connected %lu full %lu refused %lu\n", connected, full, refused);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 6 && std::strcmp(argv[1], "connects") == 0) {
    return connects(argv[2], std::strtol(argv[3], nullptr, 10), std::strtol(argv[4], nullptr, 10),
                    std::strtol(argv[5], nullptr, 10));
  }
  if (argc == 4 && std::strcmp(argv[1], "service") == 0) {
    return service(argv[2], std::strtol(argv[3], nullptr, 10));
  }
  std::fprintf(stderr,
               "usage: corvane-test-flood connects ADDRESS FIRST_PORT COUNT HOLD_MS | service SOCKET SECONDS\n");
  return 2;
}
