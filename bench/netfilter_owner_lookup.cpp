// Finding the socket of a connection redirected to a local listener: the packet names the
// listener, the program's socket the destination it asked for. Beside it, a tuple no socket has,
// which is what such a packet cost before its socket was sought by its local end (sock_diag
// misses, the socket tables are read and fit nothing). Both on this machine's own sockets; the
// figures grow with the number of connections it holds.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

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

BENCHMARK(BM_RedirectedConnectionSocket)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OwnerOfANewConnectionAtOnce)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SocketNoOneHas)->Unit(benchmark::kMicrosecond);

}  // namespace
