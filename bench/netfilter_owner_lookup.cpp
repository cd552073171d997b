// Finding the socket of a connection redirected to a local listener: the packet names the
// listener, the program's socket the destination it asked for. Beside it, a tuple no socket has,
// which is what such a packet cost before its socket was sought by its local end (sock_diag
// misses, the socket tables are read and fit nothing). Both on this machine's own sockets; the
// figures grow with the number of connections it holds.
//
// Every holder of a new connection's socket, as a flow the kernel kept no record of is judged:
// with 2 000 more processes alive (sleeping, of another uid than the socket's or of the same),
// every process read beside the processes of the socket's uid alone, and beside the places the
// kernel's process events and the descriptor tables read before point to (processEvents:1); and
// beside those, the same loopback connect with nothing looking for its holder.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <vector>

#include <benchmark/benchmark.h>

#include "corvane/platform/helpers/FileDescriptor.hpp"
#include "corvane/platform/netfilter/SocketOwnerLookup.hpp"

namespace {

using namespace corvane;

sockaddr_in endpoint(const char* address, std::uint16_t port) {
  sockaddr_in socket{};
  socket.sin_family = AF_INET;
  socket.sin_port = htons(port);
  ::inet_pton(AF_INET, address, &socket.sin_addr);
  return socket;
}

std::uint16_t portOf(int fd) {
  sockaddr_in bound{};
  socklen_t size = sizeof bound;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &size);
  return ntohs(bound.sin_port);
}

FileDescriptor listening(const char* address) {
  FileDescriptor fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  const sockaddr_in at = endpoint(address, 0);
  ::bind(fd.get(), reinterpret_cast<const sockaddr*>(&at), sizeof at);
  ::listen(fd.get(), 16);
  return fd;
}

// The first packet of a TCP connection from 127.0.0.1, as the queue hands it over.
QueuedPacket outgoingTCP(std::uint16_t sourcePort, const char* destination, std::uint16_t destinationPort) {
  QueuedPacket packet;
  packet.hook = QueuedPacket::Hook::output;
  packet.connection.family = AF_INET;
  packet.connection.protocol = IPPROTO_TCP;
  ::inet_pton(AF_INET, "127.0.0.1", packet.connection.source.data());
  packet.connection.sourcePort = sourcePort;
  ::inet_pton(AF_INET, destination, packet.connection.destination.data());
  packet.connection.destinationPort = destinationPort;
  return packet;
}

void lookUp(benchmark::State& state, bool redirected) {
  const FileDescriptor asked = listening("127.0.0.2");
  const FileDescriptor proxy = listening("127.0.0.1");
  FileDescriptor program(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  const sockaddr_in destination = endpoint("127.0.0.2", portOf(asked.get()));
  if (::connect(program.get(), reinterpret_cast<const sockaddr*>(&destination), sizeof destination) != 0) {
    state.SkipWithError("no loopback connection could be made");
    return;
  }
  const QueuedPacket packet =
      outgoingTCP(portOf(program.get()), redirected ? "127.0.0.1" : "192.0.2.9", portOf(proxy.get()));

  SocketOwnerLookup lookup;
  std::size_t found = 0;
  for (auto _ : state) {
    // A fresh ticket each time: a table read is never shared between rounds.
    const std::uint64_t ticket = lookup.ticket() + 1'000'000;
    const std::optional<ProcNetSocket> socket = lookup.localSocket(packet, ticket);
    found += socket ? 1 : 0;
    benchmark::DoNotOptimize(socket);
  }
  state.counters["found"] = benchmark::Counter(static_cast<double>(found), benchmark::Counter::kAvgIterations);
}

void BM_RedirectedConnectionSocket(benchmark::State& state) { lookUp(state, true); }
void BM_SocketNoOneHas(benchmark::State& state) { lookUp(state, false); }

// The owner of each packet of a program that opens one connection after another, as the reader
// finds it at once (sock_diag, then the program's fds, where the new socket most often takes the
// number of the one closed before it); only the look-up is timed.
void BM_OwnerOfANewConnectionAtOnce(benchmark::State& state) {
  const FileDescriptor server = listening("127.0.0.1");
  const sockaddr_in destination = endpoint("127.0.0.1", portOf(server.get()));
  SocketOwnerLookup lookup;
  std::size_t found = 0;
  for (auto _ : state) {
    FileDescriptor program(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (::connect(program.get(), reinterpret_cast<const sockaddr*>(&destination), sizeof destination) != 0) {
      state.SkipWithError("no loopback connection could be made");
      return;
    }
    const QueuedPacket packet = outgoingTCP(portOf(program.get()), "127.0.0.1", portOf(server.get()));
    const auto start = std::chrono::steady_clock::now();
    const SocketOwnerSource::SocketOwner owner = lookup.socketOwner(packet, 0, true);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    found += owner.pid == ::getpid() ? 1 : 0;
    // The first is found by a scan, as on a worker: it makes this process a known owner.
    if (!owner.pid) lookup.socketOwner(packet, lookup.ticket(), false);
    const FileDescriptor accepted(::accept(server.get(), nullptr, nullptr));
  }
  state.counters["found"] = benchmark::Counter(static_cast<double>(found), benchmark::Counter::kAvgIterations);
}

// Sleeping processes run as `uid`, ended when dropped.
class Sleepers {
 public:
  Sleepers(int count, uid_t uid) {
    pids_.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
      const pid_t pid = ::fork();
      if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::setresuid(uid, uid, uid) != 0) ::_exit(1);
        for (;;) ::pause();
      }
      if (pid < 0) break;
      pids_.push_back(pid);
    }
  }
  ~Sleepers() {
    for (const pid_t pid : pids_) ::kill(pid, SIGKILL);
    for (const pid_t pid : pids_) ::waitpid(pid, nullptr, 0);
  }
  std::size_t count() const { return pids_.size(); }

 private:
  std::vector<pid_t> pids_;
};

// A program run as `uid` that opens a new connection to `port` each time it is asked (closing the
// one before) and tells its local port.
class Connector {
 public:
  Connector(uid_t uid, std::uint16_t port) {
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(pair[0]);
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (::setresuid(uid, uid, uid) != 0) ::_exit(1);
      const sockaddr_in to = endpoint("127.0.0.1", port);
      int fd = -1;
      char asked = 0;
      while (::recv(pair[1], &asked, 1, 0) == 1) {
        if (fd >= 0) ::close(fd);
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        std::uint16_t local = 0;
        if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0) local = portOf(fd);
        if (::send(pair[1], &local, sizeof local, 0) != sizeof local) ::_exit(1);
      }
      ::_exit(0);
    }
    ::close(pair[1]);
    channel_ = FileDescriptor(pair[0]);
  }
  ~Connector() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  pid_t pid() const { return pid_; }
  // The local port of a new connection; 0 when none was made.
  std::uint16_t connectAgain() {
    const char ask = 'c';
    if (!channel_ || ::send(channel_.get(), &ask, 1, MSG_NOSIGNAL) != 1) return 0;
    pollfd waiting{channel_.get(), POLLIN, 0};
    std::uint16_t local = 0;
    if (::poll(&waiting, 1, 5000) != 1 || ::recv(channel_.get(), &local, sizeof local, 0) != sizeof local) return 0;
    return local;
  }

 private:
  pid_t pid_ = -1;
  FileDescriptor channel_;
};

// Args: whether the socket's uid is read first (else every process), whether the sleepers run as
// the socket's uid, and whether the lookup follows process events.
void BM_EveryHolderOfANewConnection(benchmark::State& state) {
  if (::geteuid() != 0) {
    state.SkipWithError("processes of other uids need root");
    return;
  }
  constexpr uid_t socketUID = 64001;
  const bool amongItsUID = state.range(0) != 0;
  const Sleepers sleepers(2000, state.range(1) != 0 ? socketUID : 65534);
  const FileDescriptor server = listening("127.0.0.1");
  Connector program(socketUID, portOf(server.get()));
  SocketOwnerLookup lookup{
      SocketOwnerLookup::Settings{.holdersAmongTheSocketsUID = amongItsUID, .processEvents = state.range(2) != 0}};
  if (state.range(2) != 0 && !lookup.followsProcessEvents()) {
    state.SkipWithError("the kernel's process events cannot be followed here");
    return;
  }
  std::size_t found = 0;
  for (auto _ : state) {
    const std::uint16_t local = program.connectAgain();
    if (local == 0) {
      state.SkipWithError("no loopback connection could be made");
      return;
    }
    const FileDescriptor accepted(::accept(server.get(), nullptr, nullptr));
    const QueuedPacket packet = outgoingTCP(local, "127.0.0.1", portOf(server.get()));
    const auto start = std::chrono::steady_clock::now();
    const std::vector<pid_t> holders = lookup.holderPIDs(packet, lookup.ticket());
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    found += holders == std::vector<pid_t>{program.pid()} ? 1 : 0;
  }
  state.counters["found"] = benchmark::Counter(static_cast<double>(found), benchmark::Counter::kAvgIterations);
  state.counters["sleepers"] = static_cast<double>(sleepers.count());
  state.counters["hinted"] =
      benchmark::Counter(static_cast<double>(lookup.hintedSearches()), benchmark::Counter::kAvgIterations);
}

// A loopback connect from this process, timed alone: what a connection costs with nothing looking.
void BM_LoopbackConnectAlone(benchmark::State& state) {
  const FileDescriptor server = listening("127.0.0.1");
  const sockaddr_in destination = endpoint("127.0.0.1", portOf(server.get()));
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const FileDescriptor program(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const bool connected =
        ::connect(program.get(), reinterpret_cast<const sockaddr*>(&destination), sizeof destination) == 0;
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (!connected) {
      state.SkipWithError("no loopback connection could be made");
      return;
    }
    const FileDescriptor accepted(::accept(server.get(), nullptr, nullptr));
  }
}

BENCHMARK(BM_EveryHolderOfANewConnection)
    ->ArgNames({"amongItsUID", "sleepersOfItsUID", "processEvents"})
    ->Args({0, 0, 0})
    ->Args({1, 0, 0})
    ->Args({1, 0, 1})
    ->Args({0, 1, 0})
    ->Args({1, 1, 0})
    ->Args({1, 1, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoopbackConnectAlone)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RedirectedConnectionSocket)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OwnerOfANewConnectionAtOnce)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SocketNoOneHas)->Unit(benchmark::kMicrosecond);

}  // namespace
