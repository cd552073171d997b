// Every holder of a new connection's socket where the kernel's process events and the descriptor
// tables read before point, on real processes in a network namespace of the test's own: what the
// tables claim is read again before it is believed, and a search they cannot answer reads every
// process of the uid as before.

#include "corvane/platform/netfilter/DescriptorTableCache.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "NamespaceOfItsOwn.hpp"
#include "corvane/platform/helpers/FileDescriptor.hpp"
#include "corvane/platform/netfilter/SocketOwnerLookup.hpp"

namespace corvane {
namespace {

using testing::inNetworkNamespaceOfItsOwn;
using testing::loopbackConnection;

// Commands of a Program, each answered with a 16-bit number.
constexpr char openAnother = 'n';     // a new connection beside the others: its local port
constexpr char reopenLatest = 'r';    // the latest closed and a new one opened under its number
constexpr char sendLatest = 's';      // the latest handed over on the channel
constexpr char keepGiven = 'k';       // keeps the descriptor that came with the command
constexpr char holdAPair = 'p';       // opens a pair of Unix sockets and keeps them
constexpr char inPlaceOfAFile = 'w';  // a new connection under the number of a file it closed
constexpr char nothing = 'q';         // answered once it runs as its uid

bool sendCommand(int channel, char command, int fd = -1) {
  iovec data{&command, 1};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  msghdr message{};
  message.msg_iov = &data;
  message.msg_iovlen = 1;
  if (fd >= 0) {
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(header), &fd, sizeof fd);
  }
  return ::sendmsg(channel, &message, MSG_NOSIGNAL) == 1;
}

// A command or an answer, with the descriptor it carried (-1 for none).
std::optional<char> receive(int channel, int& fd) {
  char byte = 0;
  iovec data{&byte, 1};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  msghdr message{};
  message.msg_iov = &data;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  fd = -1;
  if (::recvmsg(channel, &message, MSG_CMSG_CLOEXEC) != 1) return std::nullopt;
  if (const cmsghdr* header = CMSG_FIRSTHDR(&message); header && header->cmsg_type == SCM_RIGHTS) {
    std::memcpy(&fd, CMSG_DATA(header), sizeof fd);
  }
  return byte;
}

// The layout of the kernel's clone_args up to set_tid (its second version).
struct CloneArguments {
  std::uint64_t flags, pidfd, childTID, parentTID, exitSignal, stack, stackSize, tls, setTID, setTIDSize, cgroup;
};

// A process of the test's own, run as `uid`, that does what it is told on its channel; killed when
// dropped. With `pid`, it is made under that pid (root may choose it while it is free). Its body
// makes only system calls: it is forked from a process with threads.
class Program {
 public:
  Program(uid_t uid, std::uint16_t port, pid_t pid = 0) {
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) return;
    if (pid > 0) {
      CloneArguments arguments{};
      arguments.exitSignal = SIGCHLD;
      arguments.setTID = reinterpret_cast<std::uintptr_t>(&pid);
      arguments.setTIDSize = 1;
      pid_ = static_cast<pid_t>(::syscall(SYS_clone3, &arguments, sizeof arguments));
    } else {
      pid_ = ::fork();
    }
    if (pid_ == 0) {
      ::close(pair[0]);
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (::setresuid(uid, uid, uid) != 0) ::_exit(1);
      run(pair[1], port);
    }
    if (pid_ < 0) cloneError_ = errno;
    ::close(pair[1]);
    channel_ = FileDescriptor(pair[0]);
    // Running as its uid before anything looks at it.
    if (pid_ > 0 && !tell(nothing)) end();
  }
  ~Program() { end(); }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  pid_t pid() const { return pid_; }
  int cloneError() const { return cloneError_; }
  // Killed and reaped: its pid is free again.
  void end() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  // The command's answer; none when it failed. `given` goes with it; a descriptor that comes back
  // goes to `taken`.
  std::optional<std::uint16_t> tell(char command, int given = -1, int* taken = nullptr) const {
    if (!sendCommand(channel_.get(), command, given)) return std::nullopt;
    pollfd waiting{channel_.get(), POLLIN, 0};
    if (::poll(&waiting, 1, 10'000) != 1) return std::nullopt;
    int fd = -1;
    std::uint16_t answer = 0;
    if (!receive(channel_.get(), fd)) return std::nullopt;
    if (taken) *taken = fd;
    if (::recv(channel_.get(), &answer, sizeof answer, 0) != sizeof answer) return std::nullopt;
    return answer;
  }

 private:
  [[noreturn]] static void run(int channel, std::uint16_t port) {
    int held[64];
    int count = 0;
    int fd = -1;
    int file = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    while (const std::optional<char> command = receive(channel, fd)) {
      std::uint16_t answer = 0;
      int handed = -1;
      if ((*command == openAnother || *command == reopenLatest) && count < 62) {
        if (*command == reopenLatest && count > 0) ::close(held[--count]);
        const int opened = loopbackConnection(port, answer);
        if (opened >= 0) held[count++] = opened;
      } else if (*command == inPlaceOfAFile && file >= 0 && count < 62) {
        ::close(file);
        file = -1;
        const int opened = loopbackConnection(port, answer);
        if (opened >= 0) held[count++] = opened;
      } else if (*command == sendLatest && count > 0) {
        handed = held[count - 1];
      } else if (*command == keepGiven && fd >= 0 && count < 64) {
        held[count++] = fd;
      } else if (*command == holdAPair && count < 62) {
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, pair) == 0) {
          held[count++] = pair[0];
          held[count++] = pair[1];
        }
      }
      if (!sendCommand(channel, 'a', handed) || ::send(channel, &answer, sizeof answer, 0) != sizeof answer) {
        ::_exit(1);
      }
    }
    ::_exit(0);
  }

  pid_t pid_ = -1;
  int cloneError_ = 0;
  FileDescriptor channel_;
};

// A listener on the namespace's loopback, the lookup under test, and the holders it names for a
// connection from a local port.
class DescriptorTableCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "processes of other uids and the kernel's process events need root";
    if (std::expected<ProcessEventsPtr, std::string> events = ProcessEvents::open(); !events) {
      GTEST_SKIP() << "the kernel's process events cannot be followed here: " << events.error();
    }
  }

  // Runs `work` in the namespace with the listener listening and the lookup made there.
  void inside(const std::function<void()>& work, bool processEvents = true) {
    inNetworkNamespaceOfItsOwn([&] {
      listener_ = FileDescriptor(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
      sockaddr_in at{};
      at.sin_family = AF_INET;
      at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      ASSERT_EQ(::bind(listener_.get(), reinterpret_cast<const sockaddr*>(&at), sizeof at), 0);
      ASSERT_EQ(::listen(listener_.get(), 64), 0);
      socklen_t length = sizeof at;
      ::getsockname(listener_.get(), reinterpret_cast<sockaddr*>(&at), &length);
      port_ = ntohs(at.sin_port);
      lookup_.emplace(SocketOwnerLookup::Settings{.processEvents = processEvents});
      ASSERT_EQ(lookup_->followsProcessEvents(), processEvents);
      work();
    });
  }

  std::vector<pid_t> holders(std::uint16_t localPort) {
    QueuedPacket packet;
    packet.hook = QueuedPacket::Hook::output;
    packet.connection.family = AF_INET;
    packet.connection.protocol = IPPROTO_TCP;
    ::inet_pton(AF_INET, "127.0.0.1", packet.connection.source.data());
    ::inet_pton(AF_INET, "127.0.0.1", packet.connection.destination.data());
    packet.connection.sourcePort = localPort;
    packet.connection.destinationPort = port_;
    std::vector<pid_t> found = lookup_->holderPIDs(packet, lookup_->ticket());
    std::sort(found.begin(), found.end());
    return found;
  }

  // Uids of this test's own, so that no other process on the machine runs as them.
  const uid_t uid = 700000 + static_cast<uid_t>(::getpid() % 50000) * 4;
  std::uint16_t port_ = 0;
  FileDescriptor listener_;
  std::optional<SocketOwnerLookup> lookup_;
};

TEST_F(DescriptorTableCacheTest, ANewSocketOfAProcessReadBeforeIsFoundWithoutReadingEveryProcess) {
  inside([&] {
    Program first(uid, port_);
    Program second(uid, port_);
    // A process that holds sockets (a pair of its own) is watched for more.
    ASSERT_TRUE(second.tell(holdAPair));
    const std::optional<std::uint16_t> firstPort = first.tell(openAnother);
    ASSERT_TRUE(firstPort);
    // Both new: found among them, and remembered.
    EXPECT_EQ(holders(*firstPort), std::vector<pid_t>{first.pid()});
    const std::uint64_t readings = lookup_->uidReadings();
    ASSERT_EQ(readings, 0u) << "the new processes were not read first";

    const struct {
      const char* name;
      const Program& program;
      char command;
    } cases[] = {
        {"the last holder's next connection, under the number of the one it closed", first, reopenLatest},
        {"a connection opened beside the sockets of a process read before", second, openAnother},
        {"the last holder's connection beside the others", first, openAnother},
    };
    for (const auto& c : cases) {
      const std::optional<std::uint16_t> local = c.program.tell(c.command);
      ASSERT_TRUE(local) << c.name;
      EXPECT_EQ(holders(*local), std::vector<pid_t>{c.program.pid()}) << c.name;
    }
    EXPECT_EQ(lookup_->uidReadings(), readings) << "every process of the uid was read";
  });
}

TEST_F(DescriptorTableCacheTest, APidGivenToAnotherProcessIsNotNamedForTheSocketsOfTheOne) {
  inside([&] {
    Program keeper(uid, port_);
    auto old = std::make_unique<Program>(uid, port_);
    const pid_t pid = old->pid();
    const std::optional<std::uint16_t> oldPort = old->tell(openAnother);
    ASSERT_TRUE(oldPort);
    EXPECT_EQ(holders(*oldPort), std::vector<pid_t>{pid});
    // The socket goes on in the keeper; its first holder ends and its pid is given again.
    int passed = -1;
    ASSERT_TRUE(old->tell(sendLatest, -1, &passed));
    ASSERT_GE(passed, 0);
    ASSERT_TRUE(keeper.tell(keepGiven, passed));
    ::close(passed);
    old->end();
    const Program reused(uid, port_, pid);
    if (reused.pid() < 0 && reused.cloneError() == EEXIST) GTEST_SKIP() << "another process took the pid first";
    ASSERT_EQ(reused.pid(), pid) << std::strerror(reused.cloneError());
    const std::optional<std::uint16_t> newPort = reused.tell(openAnother);
    ASSERT_TRUE(newPort);

    EXPECT_EQ(holders(*oldPort), std::vector<pid_t>{keeper.pid()});
    EXPECT_EQ(holders(*newPort), std::vector<pid_t>{pid});
  });
}

TEST_F(DescriptorTableCacheTest, AnEndedProcessesTableGoesAtItsEnd) {
  inside([&] {
    Program staying(uid, port_);
    // Of another uid: the search for the other's socket reads it no more, only its end drops it.
    auto ending = std::make_unique<Program>(uid + 1, port_);
    const pid_t pid = ending->pid();
    const std::optional<std::uint16_t> endingPort = ending->tell(openAnother);
    ASSERT_TRUE(endingPort);
    EXPECT_EQ(holders(*endingPort), std::vector<pid_t>{pid});
    EXPECT_TRUE(lookup_->keepsDescriptorTableOf(pid));
    ending.reset();
    // The next search takes in the events since.
    const std::optional<std::uint16_t> stayingPort = staying.tell(openAnother);
    ASSERT_TRUE(stayingPort);
    EXPECT_EQ(holders(*stayingPort), std::vector<pid_t>{staying.pid()});
    EXPECT_FALSE(lookup_->keepsDescriptorTableOf(pid));
    EXPECT_TRUE(lookup_->keepsDescriptorTableOf(staying.pid()));
  });
}

TEST_F(DescriptorTableCacheTest, ASocketNoHintPointsToIsFoundByReadingEveryProcessOfTheUID) {
  inside([&] {
    Program known(uid, port_);
    Program quiet(uid, port_);
    const std::optional<std::uint16_t> knownPort = known.tell(openAnother);
    ASSERT_TRUE(knownPort);
    EXPECT_EQ(holders(*knownPort), std::vector<pid_t>{known.pid()});
    ASSERT_TRUE(lookup_->keepsDescriptorTableOf(quiet.pid()));
    // Read before, never a holder, and as many descriptors as then: nothing points at it.
    const std::uint64_t readings = lookup_->uidReadings();
    const std::optional<std::uint16_t> quietPort = quiet.tell(inPlaceOfAFile);
    ASSERT_TRUE(quietPort);
    EXPECT_EQ(holders(*quietPort), std::vector<pid_t>{quiet.pid()});
    EXPECT_EQ(lookup_->uidReadings(), readings + 1);
    // What that reading found is kept: the next time it is pointed at.
    const std::optional<std::uint16_t> nextPort = quiet.tell(reopenLatest);
    ASSERT_TRUE(nextPort);
    EXPECT_EQ(holders(*nextPort), std::vector<pid_t>{quiet.pid()});
    EXPECT_EQ(lookup_->uidReadings(), readings + 1);
  });
}

TEST_F(DescriptorTableCacheTest, WithoutProcessEventsEverySearchReadsEveryProcessOfTheUID) {
  inside(
      [&] {
        Program first(uid, port_);
        Program second(uid, port_);
        const char commands[] = {openAnother, reopenLatest, openAnother};
        std::uint64_t searches = 0;
        for (const char command : commands) {
          for (const Program* program : {&first, &second}) {
            const std::optional<std::uint16_t> local = program->tell(command);
            ASSERT_TRUE(local);
            EXPECT_EQ(holders(*local), std::vector<pid_t>{program->pid()});
            EXPECT_EQ(lookup_->uidReadings(), ++searches);
          }
        }
        EXPECT_EQ(lookup_->hintedSearches(), 0u);
      },
      false);
}

}  // namespace
}  // namespace corvane
