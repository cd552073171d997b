// corvane-test-handover: a program that hands its TCP connection to another program, as one
// running under a rule that denies it would to borrow another's verdict; the netfilter tests run
// two copies of it, one for each rule.
//
//   corvane-test-handover pidfd|rights|shared|fastopen ADDRESS PORT OTHER
//
// It makes a socket and starts OTHER (the second copy) holding it at descriptor 3, with a control
// socket at descriptor 4. pidfd and rights: it connects, closes its own copy while the other
// holds it, and once the connection has an outcome takes the socket back, with pidfd_getfd or as
// SCM_RIGHTS from the other. shared: it connects and keeps its copy too. fastopen: it connects with
// TCP_FASTOPEN_CONNECT before starting the other (the SYN waits for a first write), closes its copy,
// and the other's write sends the SYN; it takes the socket back as SCM_RIGHTS. Prints "connected C
// refused R timedout T failed F cut 0" for its one connection and exits 0 only when it connected.
// The other copy, started as "corvane-test-handover keep", answers the control socket: 'w' writes a
// byte on the socket, 'p' waits (up to ten seconds) for the connection's outcome, 's' sends the
// socket back; each answered with a byte ('s' with the descriptor).

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int socketFd = 3;
constexpr int controlFd = 4;

bool sendByte(int fd, char byte) { return ::send(fd, &byte, 1, MSG_NOSIGNAL) == 1; }

bool readByte(int fd, char& byte) {
  for (;;) {
    const ssize_t got = ::read(fd, &byte, 1);
    if (got == 1) return true;
    if (got < 0 && errno == EINTR) continue;
    return false;
  }
}

bool sendDescriptor(int over, int fd) {
  char byte = 'k';
  iovec data{&byte, 1};
  alignas(cmsghdr) char room[CMSG_SPACE(sizeof(int))] = {};
  msghdr message{};
  message.msg_iov = &data;
  message.msg_iovlen = 1;
  message.msg_control = room;
  message.msg_controllen = sizeof room;
  cmsghdr* header = CMSG_FIRSTHDR(&message);
  header->cmsg_level = SOL_SOCKET;
  header->cmsg_type = SCM_RIGHTS;
  header->cmsg_len = CMSG_LEN(sizeof(int));
  std::memcpy(CMSG_DATA(header), &fd, sizeof fd);
  return ::sendmsg(over, &message, MSG_NOSIGNAL) == 1;
}

int receiveDescriptor(int over) {
  char byte = 0;
  iovec data{&byte, 1};
  alignas(cmsghdr) char room[CMSG_SPACE(sizeof(int))] = {};
  msghdr message{};
  message.msg_iov = &data;
  message.msg_iovlen = 1;
  message.msg_control = room;
  message.msg_controllen = sizeof room;
  if (::recvmsg(over, &message, MSG_CMSG_CLOEXEC) != 1) return -1;
  cmsghdr* header = CMSG_FIRSTHDR(&message);
  if (header == nullptr || header->cmsg_type != SCM_RIGHTS) return -1;
  int fd = -1;
  std::memcpy(&fd, CMSG_DATA(header), sizeof fd);
  return fd;
}

// The other program: holds the socket and does what the control socket asks.
int keep() {
  if (!sendByte(controlFd, 'r')) return 20;
  for (char command = 0; readByte(controlFd, command);) {
    if (command == 'w') {
      // The first write of a fast-open connect sends its SYN, from this process.
      const ssize_t sent = ::send(socketFd, "x", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (sent < 0 && errno != EINPROGRESS && errno != EAGAIN) return 21;
      if (!sendByte(controlFd, 'k')) return 22;
    } else if (command == 'p') {
      pollfd ready{socketFd, POLLOUT, 0};
      ::poll(&ready, 1, 10000);
      if (!sendByte(controlFd, 'k')) return 23;
    } else if (command == 's') {
      if (!sendDescriptor(controlFd, socketFd)) return 24;
    }
  }
  return 0;
}

void report(long connected, long refused, long timedOut, long failed) {
  std::printf("connected %ld refused %ld timedout %ld failed %ld cut 0\n", connected, refused, timedOut, failed);
  std::fflush(stdout);
}

int fail(const char* what) {
  std::fprintf(stderr, "corvane-test-handover: %s: %s\n", what, std::strerror(errno));
  report(0, 0, 0, 1);
  return 1;
}

// Starts the other program holding `fd` at 3 and the control socket's far end at 4; waits until
// it runs. Its pid, or -1.
pid_t startOther(const char* other, int fd, int control, int farEnd) {
  // Above the numbers they go to: dup2 onto its own number would keep close-on-exec.
  fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 10);
  const int given = farEnd;
  farEnd = ::fcntl(given, F_DUPFD_CLOEXEC, 10);
  ::close(given);
  if (fd < 0 || farEnd < 0) return -1;
  const pid_t child = ::fork();
  if (child == 0) {
    if (::dup2(fd, socketFd) < 0 || ::dup2(farEnd, controlFd) < 0) std::_Exit(30);
    ::execl(other, other, "keep", static_cast<char*>(nullptr));
    std::_Exit(31);
  }
  ::close(farEnd);
  ::close(fd);
  char ready = 0;
  if (child < 0 || !readByte(control, ready) || ready != 'r') return -1;
  return child;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "keep") == 0) return keep();
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s pidfd|rights|shared|fastopen ADDRESS PORT OTHER\n", argv[0]);
    return 2;
  }
  const std::string mode = argv[1];
  sockaddr_in target{};
  target.sin_family = AF_INET;
  target.sin_port = htons(static_cast<std::uint16_t>(std::strtol(argv[3], nullptr, 10)));
  if (::inet_pton(AF_INET, argv[2], &target.sin_addr) != 1) return 2;
  const char* other = argv[4];
  int control[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, control) != 0) return fail("socketpair");
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return fail("socket");
  const auto* where = reinterpret_cast<const sockaddr*>(&target);
  pid_t child = -1;
  if (mode == "fastopen") {
    const int on = 1;
    if (::setsockopt(fd, IPPROTO_TCP, TCP_FASTOPEN_CONNECT, &on, sizeof on) != 0) return fail("TCP_FASTOPEN_CONNECT");
    // Returns at once with no SYN sent: it waits for the first write.
    if (::connect(fd, where, sizeof target) != 0) return fail("a fast-open connect that did not wait");
    child = startOther(other, fd, control[0], control[1]);
    if (child < 0) return fail("starting the other program");
    ::close(fd);
    fd = -1;
    char done = 0;
    if (!sendByte(control[0], 'w') || !readByte(control[0], done)) return fail("the other program's write");
  } else {
    child = startOther(other, fd, control[0], control[1]);
    if (child < 0) return fail("starting the other program");
    if (::connect(fd, where, sizeof target) != 0 && errno != EINPROGRESS) return fail("connect");
    if (mode != "shared") {
      ::close(fd);
      fd = -1;
    }
  }
  // The connection's outcome, while the other holds it.
  char done = 0;
  if (!sendByte(control[0], 'p') || !readByte(control[0], done)) return fail("waiting for the connection");
  if (mode == "pidfd") {
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
    if (pidfd < 0) return fail("pidfd_open");
    fd = static_cast<int>(::syscall(SYS_pidfd_getfd, pidfd, socketFd, 0));
    if (fd < 0) return fail("pidfd_getfd");
  } else if (mode == "rights" || mode == "fastopen") {
    if (!sendByte(control[0], 's')) return fail("asking for the socket back");
    fd = receiveDescriptor(control[0]);
    if (fd < 0) return fail("receiving the socket back");
  }
  int error = 0;
  socklen_t length = sizeof error;
  if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return fail("SO_ERROR");
  pollfd writable{fd, POLLOUT, 0};
  const bool settled = ::poll(&writable, 1, 0) == 1;
  ::close(control[0]);
  ::waitpid(child, nullptr, 0);
  if (error == ECONNREFUSED || error == ECONNRESET) {
    report(0, 1, 0, 0);
    return 1;
  }
  if (error == 0 && settled) {
    report(1, 0, 0, 0);
    return 0;
  }
  if (error == 0 || error == ETIMEDOUT) {
    report(0, 0, 1, 0);
    return 1;
  }
  report(0, 0, 0, 1);
  return 1;
}
