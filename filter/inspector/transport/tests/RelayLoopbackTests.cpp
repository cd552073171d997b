// Two pumps relaying real loopback sockets through the Asio backends: a program's socket accepted
// by a listener, and an unmarked upstream connection to a test server. Checks that bytes arrive
// whole both ways, that each side's end is carried across as a half-close, and that a server that
// stops reading pushes back on its own program without stalling the other direction, and that
// turns of shrinking sizes on one connection arrive exactly, nothing of an earlier turn with them;
// each with
// pumps that copy the bytes (a tap sees them) and with pumps that splice them in the kernel.

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/post.hpp>
#include <atomic>
#include <future>
#include <mutex>
#include <thread>

#include "Eventually.hpp"
#include "corvane/filter/inspector/transport/ConnectionPipe.hpp"
#include "corvane/filter/inspector/transport/FlowPipe.hpp"
#include "corvane/filter/inspector/transport/Pump.hpp"
#include "corvane/platform/helpers/FileDescriptor.hpp"
#include "corvane/platform/linux/SocketAppProxyTCPFlow.hpp"
#include "corvane/platform/linux/TCPNetworkConnection.hpp"

namespace corvane {
namespace {

using Bytes = RelayPipe::Bytes;

Bytes pattern(std::size_t length, std::uint8_t seed) {
  Bytes bytes(length);
  for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<std::uint8_t>((i * 131 + seed) >> 3);
  return bytes;
}

bool sendAll(int fd, const Bytes& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const auto n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

// Everything until end of stream.
Bytes receiveAll(int fd) {
  Bytes bytes;
  std::uint8_t chunk[65536];
  for (;;) {
    const auto n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) return bytes;
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
}

FileDescriptor listenOnLoopback(std::uint16_t& port) {
  FileDescriptor fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd.get(), 8) != 0) {
    return {};
  }
  socklen_t length = sizeof address;
  ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&address), &length);
  port = ntohs(address.sin_port);
  return fd;
}

FileDescriptor connectTo(std::uint16_t port) {
  FileDescriptor fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return {};
  return fd;
}

// The relay's side: accepts programs on its listener and relays each to the test server.
class LoopbackRelay {
 public:
  struct Connection {
    PumpPtr up;
    PumpPtr down;
    std::shared_ptr<TCPNetworkConnection> upstream;
    std::atomic<int> ended{0};
    std::atomic<bool> failed{false};
  };

  // `copying`: each pump has a tap, so the bytes pass through user space; otherwise they are
  // spliced between the two sockets.
  LoopbackRelay(std::uint16_t serverPort, bool copying) : serverPort_(serverPort), copying_(copying) {
    acceptor_.open(asio::ip::tcp::v4());
    acceptor_.bind({asio::ip::address_v4::loopback(), 0});
    acceptor_.listen();
    port_ = acceptor_.local_endpoint().port();
    accept();
    thread_ = std::thread([this] { io_.run(); });
  }
  ~LoopbackRelay() {
    asio::post(io_, [this] {
      for (auto& connection : connections_) {
        connection->up->stop();
        connection->down->stop();
      }
      acceptor_.close();
      work_.reset();
    });
    io_.stop();
    thread_.join();
  }

  std::uint16_t port() const { return port_; }

  std::shared_ptr<Connection> connection(std::size_t index) {
    std::lock_guard lock(mutex_);
    return index < connections_.size() ? connections_[index] : nullptr;
  }

  // Runs on the relay's thread and waits for it.
  template <class Work>
  auto onLoop(Work work) {
    std::packaged_task<decltype(work())()> task(std::move(work));
    auto result = task.get_future();
    asio::post(io_, [&task] { task(); });
    return result.get();
  }

 private:
  void accept() {
    acceptor_.async_accept([this](const std::error_code& error, asio::ip::tcp::socket socket) {
      if (error) return;
      relay(std::move(socket));
      accept();
    });
  }

  void relay(asio::ip::tcp::socket socket) {
    auto flow = std::make_shared<SocketAppProxyTCPFlow>(std::move(socket), ProxyEndpoint{"127.0.0.1", serverPort_},
                                                        std::nullopt, std::nullopt);
    auto upstream = std::make_shared<TCPNetworkConnection>(io_.get_executor(), "127.0.0.1", serverPort_, 0);
    auto connection = std::make_shared<Connection>();
    connection->upstream = upstream;
    {
      std::lock_guard lock(mutex_);
      connections_.push_back(connection);
    }
    // The connection record owns the upstream; its own handler holds it (and the record) weakly.
    upstream->setStateHandler([this, flow, weak = std::weak_ptr<Connection>(connection)](NetworkConnectionState state,
                                                                                         std::optional<NetworkError>) {
      const std::shared_ptr<Connection> connection = weak.lock();
      if (!connection) return;
      if (state == NetworkConnectionState::failed) connection->failed = true;
      if (state != NetworkConnectionState::ready) return;
      auto program = std::make_shared<FlowPipe>(flow, io_.get_executor());
      auto server = std::make_shared<ConnectionPipe>(connection->upstream, io_.get_executor());
      auto done = [weak](Pump&, std::optional<NetworkError> error) {
        if (auto held = weak.lock()) {
          if (error) held->failed = true;
          ++held->ended;
        }
      };
      Pump::Tap tap;
      if (copying_) tap = [](const Bytes&) {};
      connection->up = Pump::make(program, server, tap, done);
      connection->down = Pump::make(server, program, tap, done);
      connection->up->start();
      connection->down->start();
    });
    upstream->start();
  }

  std::uint16_t serverPort_;
  bool copying_;
  asio::io_context io_;
  asio::executor_work_guard<asio::io_context::executor_type> work_{io_.get_executor()};
  asio::ip::tcp::acceptor acceptor_{io_};
  std::uint16_t port_ = 0;
  std::mutex mutex_;
  std::vector<std::shared_ptr<Connection>> connections_;
  std::thread thread_;
};

enum class Moving { copied, spliced };

class RelayLoopbackTest : public ::testing::TestWithParam<Moving> {
 protected:
  void SetUp() override {
    server = listenOnLoopback(serverPort);
    ASSERT_TRUE(server) << "no loopback listener";
    relay = std::make_unique<LoopbackRelay>(serverPort, GetParam() == Moving::copied);
  }

  // Whether the connection's pumps splice, as the case means them to.
  void expectMoving(std::size_t index) {
    const auto connection = relay->connection(index);
    ASSERT_TRUE(connection);
    const auto splicing =
        relay->onLoop([&] { return std::pair(connection->up->splicing(), connection->down->splicing()); });
    EXPECT_EQ(splicing.first, GetParam() == Moving::spliced);
    EXPECT_EQ(splicing.second, GetParam() == Moving::spliced);
  }

  // A program connected through the relay, and the server's end of its connection.
  std::pair<FileDescriptor, FileDescriptor> connectProgram() {
    FileDescriptor program = connectTo(relay->port());
    FileDescriptor accepted(::accept4(server.get(), nullptr, nullptr, SOCK_CLOEXEC));
    return {std::move(program), std::move(accepted)};
  }

  FileDescriptor server;
  std::uint16_t serverPort = 0;
  std::unique_ptr<LoopbackRelay> relay;
};

TEST_P(RelayLoopbackTest, BytesArriveWholeAndEachEndIsCarriedAcross) {
  struct Case {
    const char* name;
    bool programEndsFirst;
  };
  for (const Case c : {Case{"program ends first", true}, Case{"server ends first", false}}) {
    SCOPED_TRACE(c.name);
    auto [program, upstream] = connectProgram();
    ASSERT_TRUE(program && upstream);
    const Bytes request = pattern(3 << 20, 1);
    const Bytes response = pattern(2 << 20, 7);

    // The first side sends everything and ends its stream; the other reads to the end, then
    // answers through the still-open direction.
    const int first = c.programEndsFirst ? program.get() : upstream.get();
    const int second = c.programEndsFirst ? upstream.get() : program.get();
    const Bytes& firstBytes = c.programEndsFirst ? request : response;
    const Bytes& secondBytes = c.programEndsFirst ? response : request;
    auto sender = std::async(std::launch::async, [&] {
      const bool sent = sendAll(first, firstBytes);
      ::shutdown(first, SHUT_WR);
      return sent;
    });
    EXPECT_EQ(receiveAll(second), firstBytes);
    EXPECT_TRUE(sender.get());
    auto answer = std::async(std::launch::async, [&] {
      const bool sent = sendAll(second, secondBytes);
      ::shutdown(second, SHUT_WR);
      return sent;
    });
    EXPECT_EQ(receiveAll(first), secondBytes);
    EXPECT_TRUE(answer.get());
  }
  for (std::size_t index : {0u, 1u}) {
    auto connection = relay->connection(index);
    ASSERT_TRUE(connection);
    ASSERT_TRUE(testing::eventually([&] { return connection->ended == 2; }));
    EXPECT_FALSE(connection->failed);
    const auto counts = relay->onLoop([&] { return std::pair(connection->up->bytes(), connection->down->bytes()); });
    EXPECT_EQ(counts.first, 3 << 20);
    EXPECT_EQ(counts.second, 2 << 20);
    expectMoving(index);
  }
}

TEST_P(RelayLoopbackTest, AServerThatStopsReadingPushesBackOnItsOwnProgramOnly) {
  auto [program, upstream] = connectProgram();
  auto [other, otherUpstream] = connectProgram();
  ASSERT_TRUE(program && upstream && other && otherUpstream);

  // The server reads nothing: once the socket buffers on the way are full the relay stops reading
  // the program, so the program's own writes cannot go on.
  ASSERT_EQ(::fcntl(program.get(), F_SETFL, O_NONBLOCK), 0);
  std::size_t written = 0;
  const Bytes chunk = pattern(65536, 3);
  Bytes sent;
  ASSERT_TRUE(testing::eventually([&] {
    for (;;) {
      const auto n = ::send(program.get(), chunk.data(), chunk.size(), MSG_NOSIGNAL);
      if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK;
      written += static_cast<std::size_t>(n);
      sent.insert(sent.end(), chunk.begin(), chunk.begin() + n);
    }
  }));
  EXPECT_LT(written, std::size_t{256} << 20) << "the relay kept reading a program whose server does not read";

  // The other direction of the same connection still flows, and so does another connection.
  const Bytes notice = pattern(1000, 9);
  ASSERT_TRUE(sendAll(upstream.get(), notice));
  Bytes seen;
  ASSERT_TRUE(testing::eventually([&] {
    std::uint8_t buffer[4096];
    const auto n = ::recv(program.get(), buffer, sizeof buffer, MSG_DONTWAIT);
    if (n > 0) seen.insert(seen.end(), buffer, buffer + n);
    return seen.size() >= notice.size();
  }));
  EXPECT_EQ(seen, notice);
  expectMoving(0);
  const Bytes hello = pattern(5000, 4);
  ASSERT_TRUE(sendAll(other.get(), hello));
  ::shutdown(other.get(), SHUT_WR);
  EXPECT_EQ(receiveAll(otherUpstream.get()), hello);

  // Once the server reads again, every byte arrives in order.
  ::shutdown(program.get(), SHUT_WR);
  EXPECT_EQ(receiveAll(upstream.get()), sent);
}

// Exactly `length` bytes, or fewer when the stream ended first.
Bytes receiveExactly(int fd, std::size_t length) {
  Bytes bytes(length);
  std::size_t got = 0;
  while (got < length) {
    const auto n = ::recv(fd, bytes.data() + got, length - got, 0);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  bytes.resize(got);
  return bytes;
}

TEST_P(RelayLoopbackTest, TurnsOfShrinkingSizesOnOneConnectionArriveExactly) {
  // The relay's chunk storage is reused from turn to turn: a smaller turn after a larger one must
  // carry its own bytes only, none left from the turn before.
  auto [program, upstream] = connectProgram();
  ASSERT_TRUE(program && upstream);
  std::uint8_t seed = 10;
  for (const std::size_t length : {std::size_t{60000}, std::size_t{3000}, std::size_t{300}, std::size_t{17},
                                   std::size_t{1}, std::size_t{4096}, std::size_t{2}}) {
    SCOPED_TRACE(length);
    const Bytes request = pattern(length, seed++);
    ASSERT_TRUE(sendAll(program.get(), request));
    EXPECT_EQ(receiveExactly(upstream.get(), length), request);
    const Bytes answer = pattern(length, seed++);
    ASSERT_TRUE(sendAll(upstream.get(), answer));
    EXPECT_EQ(receiveExactly(program.get(), length), answer);
  }
  // Nothing more came either way than was sent.
  ::shutdown(program.get(), SHUT_WR);
  EXPECT_EQ(receiveAll(upstream.get()), Bytes());
  ::shutdown(upstream.get(), SHUT_WR);
  EXPECT_EQ(receiveAll(program.get()), Bytes());
}

INSTANTIATE_TEST_SUITE_P(Moving, RelayLoopbackTest, ::testing::Values(Moving::copied, Moving::spliced),
                         [](const ::testing::TestParamInfo<Moving>& info) {
                           return info.param == Moving::copied ? "Copied" : "Spliced";
                         });

}  // namespace
}  // namespace corvane
