#include "corvane/platform/netfilter/LinuxNetfilterKernel.hpp"
#include "corvane/platform/netfilter/TCPStreamFollower.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <libnetfilter_conntrack/libnetfilter_conntrack.h>
#include <libnetfilter_conntrack/libnetfilter_conntrack_tcp.h>
#include <linux/netfilter/nfnetlink.h>
#include <linux/netfilter/nfnetlink_conntrack.h>
#include <linux/netlink.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Eventually.hpp"
#include "corvane/testsupport/NetworkNamespace.hpp"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using testing::NamespaceChild;
using testing::NetworkNamespace;
using testing::VethPair;

constexpr const char* clientAddress = "10.201.7.1";
constexpr const char* serverAddress = "10.201.7.2";
constexpr std::uint16_t echoPort = 8080;
constexpr std::uint16_t dnsPort = 53;

// What a child found, as key=value lines, for the parent's assertions.
class Report {
 public:
  Report& set(const std::string& key, const std::string& value) {
    text_ << key << '=' << value << '\n';
    return *this;
  }
  Report& set(const std::string& key, long long value) { return set(key, std::to_string(value)); }
  std::string text() const { return text_.str(); }

  static std::map<std::string, std::string> parse(const std::string& text) {
    std::map<std::string, std::string> values;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
      const auto equals = line.find('=');
      if (equals != std::string::npos) values[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return values;
  }

 private:
  std::ostringstream text_;
};

// Everything the kernel handed over, for the child's thread to wait on.
class Inbox {
 public:
  NetfilterKernel::Handlers handlers() {
    return {
        [this](QueuedPacket packet) { push(packets_, std::move(packet)); },
        [this](DNSPacketCopy answer) { push(answers_, std::move(answer)); },
        [this](const ConnectionTuple& connection) { push(gone_, connection); },
    };
  }

  std::optional<QueuedPacket> packet(std::chrono::milliseconds limit = 5s) { return pop(packets_, limit); }
  std::optional<DNSPacketCopy> answer(std::chrono::milliseconds limit = 5s) { return pop(answers_, limit); }
  // Waits for the ends of all of `connections`, in any order; the ones heard within `limit`.
  std::set<ConnectionTuple> goneAll(const std::set<ConnectionTuple>& connections, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::set<ConnectionTuple> heard;
    while (heard.size() < connections.size()) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      const auto next = pop(gone_, left);
      if (!next) break;
      if (connections.contains(*next)) heard.insert(*next);
    }
    return heard;
  }
  // Waits for the end of one connection, skipping others.
  bool gone(const ConnectionTuple& connection, std::chrono::milliseconds limit = 5s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      const auto next = pop(gone_, left);
      if (!next) return false;
      if (*next == connection) return true;
    }
  }

 private:
  template <class T>
  void push(std::deque<T>& items, T item) {
    {
      const std::lock_guard lock(mutex_);
      items.push_back(std::move(item));
    }
    changed_.notify_all();
  }

  template <class T>
  std::optional<T> pop(std::deque<T>& items, std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, limit, [&] { return !items.empty(); })) return std::nullopt;
    T item = std::move(items.front());
    items.pop_front();
    return item;
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<QueuedPacket> packets_;
  std::deque<DNSPacketCopy> answers_;
  std::deque<ConnectionTuple> gone_;
};

struct SocketAddress {
  sockaddr_storage storage{};
  socklen_t length = 0;
};

SocketAddress socketAddress(const char* address, std::uint16_t port) {
  SocketAddress result;
  if (std::strchr(address, ':') != nullptr) {
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&result.storage);
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(port);
    ::inet_pton(AF_INET6, address, &v6->sin6_addr);
    result.length = sizeof(sockaddr_in6);
  } else {
    auto* v4 = reinterpret_cast<sockaddr_in*>(&result.storage);
    v4->sin_family = AF_INET;
    v4->sin_port = htons(port);
    ::inet_pton(AF_INET, address, &v4->sin_addr);
    result.length = sizeof(sockaddr_in);
  }
  return result;
}

std::string addressText(const ConnectionTuple& tuple, bool source) {
  char text[INET6_ADDRSTRLEN] = {};
  const auto& bytes = source ? tuple.source : tuple.destination;
  ::inet_ntop(tuple.family, bytes.data(), text, sizeof text);
  return text;
}

// The socket's connection as its program opened it.
ConnectionTuple tupleOf(int fd, int protocol) {
  SocketAddress local;
  SocketAddress peer;
  local.length = peer.length = sizeof(sockaddr_storage);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&local.storage), &local.length);
  ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer.storage), &peer.length);
  ConnectionTuple tuple;
  tuple.family = static_cast<std::uint8_t>(local.storage.ss_family);
  tuple.protocol = static_cast<std::uint8_t>(protocol);
  if (tuple.family == AF_INET) {
    const auto* l = reinterpret_cast<const sockaddr_in*>(&local.storage);
    const auto* p = reinterpret_cast<const sockaddr_in*>(&peer.storage);
    std::memcpy(tuple.source.data(), &l->sin_addr, 4);
    std::memcpy(tuple.destination.data(), &p->sin_addr, 4);
    tuple.sourcePort = ntohs(l->sin_port);
    tuple.destinationPort = ntohs(p->sin_port);
  } else {
    const auto* l = reinterpret_cast<const sockaddr_in6*>(&local.storage);
    const auto* p = reinterpret_cast<const sockaddr_in6*>(&peer.storage);
    std::memcpy(tuple.source.data(), &l->sin6_addr, 16);
    std::memcpy(tuple.destination.data(), &p->sin6_addr, 16);
    tuple.sourcePort = ntohs(l->sin6_port);
    tuple.destinationPort = ntohs(p->sin6_port);
  }
  return tuple;
}

// An unconnected datagram socket's flow to `target`, as conntrack names it.
ConnectionTuple tupleOfDatagram(int fd, const SocketAddress& target) {
  SocketAddress local;
  local.length = sizeof(sockaddr_storage);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&local.storage), &local.length);
  const auto* l = reinterpret_cast<const sockaddr_in*>(&local.storage);
  const auto* t = reinterpret_cast<const sockaddr_in*>(&target.storage);
  ConnectionTuple tuple;
  tuple.family = AF_INET;
  tuple.protocol = IPPROTO_UDP;
  // Unbound, the socket names no address of its own: the route gave the client's.
  ::inet_pton(AF_INET, clientAddress, tuple.source.data());
  std::memcpy(tuple.destination.data(), &t->sin_addr, 4);
  tuple.sourcePort = ntohs(l->sin_port);
  tuple.destinationPort = ntohs(t->sin_port);
  return tuple;
}

// A connect that returns at once; the result shows with writable().
int startConnect(const char* address, std::uint16_t port) {
  const auto target = socketAddress(address, port);
  const int fd = ::socket(target.storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  ::connect(fd, reinterpret_cast<const sockaddr*>(&target.storage), target.length);
  return fd;
}

bool writable(int fd, std::chrono::milliseconds limit) {
  pollfd waiting{fd, POLLOUT, 0};
  return ::poll(&waiting, 1, static_cast<int>(limit.count())) == 1;
}

int socketError(int fd) {
  int error = 0;
  socklen_t length = sizeof error;
  ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
  return error;
}

// Sends `text` and waits for the echo; the errno when the connection failed, 0 on the echo,
// ETIMEDOUT when nothing came.
int echo(int fd, const std::string& text, std::chrono::milliseconds limit = 5s) {
  if (::send(fd, text.data(), text.size(), MSG_NOSIGNAL) < 0) return errno;
  std::string received;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (received.size() < text.size()) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd waiting{fd, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&waiting, 1, static_cast<int>(left.count())) != 1) return ETIMEDOUT;
    char chunk[256];
    const auto length = ::recv(fd, chunk, sizeof chunk, 0);
    if (length < 0) return errno;
    if (length == 0) return ECONNRESET;
    received.append(chunk, static_cast<std::size_t>(length));
  }
  return received == text ? 0 : EPROTO;
}

int listenTcp(const char* address, std::uint16_t port) {
  const auto local = socketAddress(address, port);
  const int fd = ::socket(local.storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&local.storage), local.length) != 0 || ::listen(fd, 64) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// The other end: TCP echo on echoPort and on 53 (a DNS server over TCP as far as the rules can
// tell), and a DNS stand-in on UDP 53 that answers "answer:" and the query. Runs until killed.
std::string serveEchoAndDNS() {
  const int listeners[] = {listenTcp("0.0.0.0", echoPort), listenTcp("0.0.0.0", dnsPort)};
  const auto dnsAddress = socketAddress("0.0.0.0", dnsPort);
  const int dns = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (listeners[0] < 0 || listeners[1] < 0 ||
      ::bind(dns, reinterpret_cast<const sockaddr*>(&dnsAddress.storage), dnsAddress.length) != 0) {
    return "server failed";
  }
  NamespaceChild::signalReady();
  constexpr std::size_t firstConnection = 3;
  std::vector<pollfd> watched{{listeners[0], POLLIN, 0}, {listeners[1], POLLIN, 0}, {dns, POLLIN, 0}};
  for (;;) {
    if (::poll(watched.data(), watched.size(), -1) < 0) continue;
    for (std::size_t i = 0; i < 2; ++i) {
      if (watched[i].revents == 0) continue;
      const int connection = ::accept4(watched[i].fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection >= 0) watched.push_back({connection, POLLIN, 0});
    }
    if (watched[2].revents != 0) {
      char query[512];
      sockaddr_storage from{};
      socklen_t fromLength = sizeof from;
      const auto length = ::recvfrom(dns, query, sizeof query, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
      if (length > 0) {
        const std::string answer = "answer:" + std::string(query, static_cast<std::size_t>(length));
        ::sendto(dns, answer.data(), answer.size(), 0, reinterpret_cast<sockaddr*>(&from), fromLength);
      }
    }
    for (std::size_t i = firstConnection; i < watched.size(); ++i) {
      if (watched[i].revents == 0) continue;
      char chunk[4096];
      const auto length = ::recv(watched[i].fd, chunk, sizeof chunk, 0);
      if (length <= 0) {
        ::close(watched[i].fd);
        watched.erase(watched.begin() + static_cast<std::ptrdiff_t>(i--));
      } else {
        ::send(watched[i].fd, chunk, static_cast<std::size_t>(length), MSG_NOSIGNAL);
      }
    }
  }
}

std::optional<ConnectionEntry> entryFor(NetfilterKernel& kernel, const ConnectionTuple& tuple) {
  for (const auto& entry : kernel.connections()) {
    if (entry.connection == tuple) return entry;
  }
  return std::nullopt;
}

TEST(LinuxNetfilterKernelSettings, QueueNumberComesFromTheEnvironmentWhenItIsUsable) {
  const struct {
    const char* value;
    std::uint16_t expected;
  } cases[] = {
      {nullptr, 4100}, {"4200", 4200}, {"0", 0},      {"65534", 65534}, {"65535", 4100},
      {"", 4100},      {"abc", 4100},  {"12x", 4100}, {"-1", 4100},     {"99999999999", 4100},
  };
  for (const auto& c : cases) {
    if (c.value == nullptr) {
      ::unsetenv("CORVANE_NFQUEUE");
    } else {
      ::setenv("CORVANE_NFQUEUE", c.value, 1);
    }
    EXPECT_EQ(LinuxNetfilterKernel::queueNumberFromEnvironment(), c.expected) << (c.value ? c.value : "unset");
    EXPECT_EQ(LinuxNetfilterKernel::Settings{}.queueNumber, c.expected) << (c.value ? c.value : "unset");
  }
  ::unsetenv("CORVANE_NFQUEUE");
}

// One namespace with the kernel's process in it.
class LinuxNetfilterKernelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const auto reason = testing::networkNamespacesUnavailable()) GTEST_SKIP() << "Skipped: " << *reason << ".";
    ASSERT_TRUE(client_.valid()) << client_.error();
    const auto probe = client_.run([] {
      const auto available = LinuxNetfilterKernel::available(LinuxNetfilterKernel::Settings{});
      return available ? std::string("ok") : available.error().message;
    });
    ASSERT_TRUE(probe);
    if (*probe != "ok") GTEST_SKIP() << "Skipped: the kernel lacks what the filter needs: " << *probe;
  }

  // Runs `body` in the client namespace and parses its report.
  std::map<std::string, std::string> inClient(const std::function<std::string()>& body) {
    const auto text = client_.run(body);
    EXPECT_TRUE(text) << "the child in the namespace crashed or took too long";
    if (std::getenv("CORVANE_TEST_VERBOSE") != nullptr) std::cout << text.value_or("(nothing)") << std::endl;
    return Report::parse(text.value_or(""));
  }

  NetworkNamespace client_;
};

// Two namespaces on a veth pair; the other one runs the echo and DNS server.
class LinuxNetfilterKernelPairTest : public LinuxNetfilterKernelTest {
 protected:
  void SetUp() override {
    LinuxNetfilterKernelTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(server_.valid()) << server_.error();
    VethPair pair(client_, std::string(clientAddress) + "/24", server_, std::string(serverAddress) + "/24");
    ASSERT_TRUE(pair.valid()) << pair.error();
    serverProcess_ = server_.spawn(serveEchoAndDNS);
    ASSERT_TRUE(serverProcess_.waitReady()) << "the server in the other namespace did not start";
  }

  NetworkNamespace server_;
  NamespaceChild serverProcess_;
};

TEST_F(LinuxNetfilterKernelTest, StartInstallsTheTablesAndStopRemovesThem) {
  auto found = inClient([] {
    Report report;
    LinuxNetfilterKernel kernel(LinuxNetfilterKernel::Settings{});
    Inbox inbox;
    const auto started = kernel.start(inbox.handlers());
    report.set("started", started ? "yes" : started.error().message);
    report.set("layout", kernel.tableLayout() == LinuxNetfilterKernel::TableLayout::inet ? "inet" : "ip and ip6");
    const auto running = testing::commandOutput("nft list ruleset");
    if (std::getenv("CORVANE_TEST_VERBOSE") != nullptr) std::cout << running << std::endl;
    report.set("tables", std::to_string(running.find("table inet corvane_filter") != std::string::npos) +
                             std::to_string(running.find("table ip corvane_filter") != std::string::npos) +
                             std::to_string(running.find("table ip6 corvane_filter") != std::string::npos));
    report.set("hooks", running.find("hook output priority filter") != std::string::npos &&
                            running.find("hook input priority filter") != std::string::npos);
    report.set("probeLeft", running.find("corvane_probe") != std::string::npos);
    report.set("accounting", testing::commandOutput("cat /proc/sys/net/netfilter/nf_conntrack_acct"));
    kernel.stop();
    report.set("afterStop", testing::commandOutput("nft list ruleset").find("corvane_filter") != std::string::npos);
    return report.text();
  });
  EXPECT_EQ(found["started"], "yes");
  if (found["layout"] == "inet") {
    EXPECT_EQ(found["tables"], "100");
  } else {
    EXPECT_EQ(found["tables"], "011");
  }
  EXPECT_EQ(found["hooks"], "1");
  EXPECT_EQ(found["probeLeft"], "0");
  EXPECT_EQ(found["accounting"], "1");
  EXPECT_EQ(found["afterStop"], "0");
  std::cout << "[ layout ] " << found["layout"] << '\n';
}

TEST_F(LinuxNetfilterKernelPairTest, AllowedConnectionCompletesAndItsLaterPacketsSkipTheQueue) {
  auto found = inClient([] {
    Report report;
    LinuxNetfilterKernel kernel(LinuxNetfilterKernel::Settings{});
    Inbox inbox;
    if (!kernel.start(inbox.handlers())) return std::string("started=no\n");
    // The socket belongs to another user, so the uid is the socket's, not the process's.
    if (::seteuid(65534) != 0) return std::string("seteuid=failed\n");
    const int fd = startConnect(serverAddress, echoPort);
    if (::seteuid(0) != 0) return std::string("seteuid=failed\n");
    const auto packet = inbox.packet();
    if (!packet) return report.set("queued", "no").text();
    report.set("heldBeforeVerdict", !writable(fd, 200ms));
    report.set("source", addressText(packet->connection, true));
    report.set("destination",
               addressText(packet->connection, false) + ":" + std::to_string(packet->connection.destinationPort));
    report.set("hook", packet->hook == QueuedPacket::Hook::output ? "output" : "input");
    report.set("uid", packet->uid ? static_cast<long long>(*packet->uid) : -1);
    kernel.setVerdict(packet->packetId, PacketVerdict::accept, netfilter_marks::allowed);
    report.set("connected", writable(fd, 5s) && socketError(fd) == 0);
    const auto tuple = tupleOf(fd, IPPROTO_TCP);
    report.set("tupleMatches", packet->connection == tuple);
    report.set("echo", echo(fd, std::string(3000, 'x')));
    report.set("queuedLater", inbox.packet(300ms).has_value());
    const auto entry = entryFor(kernel, tuple);
    report.set("listed", entry.has_value());
    if (entry) {
      report.set("mark", entry->mark & netfilter_marks::connectionMarkMask);
      // The id comes with the packet only where the kernel has the queue's conntrack glue.
      report.set("idMatches", !packet->conntrackId || *packet->conntrackId == entry->conntrackId);
      report.set("sentCounted", entry->originalBytes > 3000);
      report.set("receivedCounted", entry->replyBytes > 3000);
    }
    // Looked up alone, the same entry with its counts.
    const auto looked = kernel.connection(tuple);
    report.set("lookedUp", entry && looked && looked->conntrackId == entry->conntrackId &&
                               looked->originalBytes >= entry->originalBytes && looked->replyBytes > 3000);
    // Removed, the connection is new again: its next packet is queued, and its end reported.
    report.set("removed", kernel.removeConnection(tuple));
    report.set("goneReported", inbox.gone(tuple));
    report.set("listedAfterRemoval", entryFor(kernel, tuple).has_value());
    report.set("lookedUpAfterRemoval", kernel.connection(tuple).has_value());
    report.set("removedTwice", kernel.removeConnection(tuple));
    report.set("markedWhenGone", kernel.markConnection(tuple, netfilter_marks::cut));
    ::send(fd, "again", 5, MSG_NOSIGNAL);
    const auto again = inbox.packet();
    report.set("queuedAfterRemoval", again && again->connection == tuple);
    if (again) kernel.setVerdict(again->packetId, PacketVerdict::accept, netfilter_marks::allowed);
    ::close(fd);
    kernel.stop();
    return report.text();
  });
  EXPECT_EQ(found["heldBeforeVerdict"], "1");
  EXPECT_EQ(found["tupleMatches"], "1");
  EXPECT_EQ(found["source"], clientAddress);
  EXPECT_EQ(found["destination"], std::string(serverAddress) + ":8080");
  EXPECT_EQ(found["hook"], "output");
  EXPECT_EQ(found["uid"], "65534");
  EXPECT_EQ(found["connected"], "1");
  EXPECT_EQ(found["echo"], "0");
  EXPECT_EQ(found["queuedLater"], "0");
  EXPECT_EQ(found["listed"], "1");
  EXPECT_EQ(found["mark"], std::to_string(netfilter_marks::allowed));
  EXPECT_EQ(found["idMatches"], "1");
  EXPECT_EQ(found["sentCounted"], "1");
  EXPECT_EQ(found["receivedCounted"], "1");
  EXPECT_EQ(found["removed"], "1");
  EXPECT_EQ(found["goneReported"], "1");
  EXPECT_EQ(found["lookedUp"], "1");
  EXPECT_EQ(found["listedAfterRemoval"], "0");
  EXPECT_EQ(found["lookedUpAfterRemoval"], "0");
  EXPECT_EQ(found["removedTwice"], "0");
  EXPECT_EQ(found["markedWhenGone"], "0");
  EXPECT_EQ(found["queuedAfterRemoval"], "1");
}

// A refused TCP connection fails at once, with or without a mark for its connection; over IPv6
// loopback, where the listener is in the same namespace.
TEST_F(LinuxNetfilterKernelTest, RejectedConnectionIsRefusedAtOnce) {
  for (const std::optional<std::uint32_t> mark :
       {std::optional<std::uint32_t>(), std::optional(netfilter_marks::denied)}) {
    auto found = inClient([mark] {
      Report report;
      const int listener = listenTcp("::1", 9000);
      LinuxNetfilterKernel kernel(LinuxNetfilterKernel::Settings{});
      Inbox inbox;
      if (listener < 0 || !kernel.start(inbox.handlers())) return std::string("started=no\n");
      const int fd = startConnect("::1", 9000);
      const auto packet = inbox.packet();
      if (!packet) return report.set("queued", "no").text();
      report.set("family", packet->connection.family == AF_INET6 ? "inet6" : "other");
      report.set("destination",
                 addressText(packet->connection, false) + ":" + std::to_string(packet->connection.destinationPort));
      kernel.setVerdict(packet->packetId, PacketVerdict::reject, mark);
      report.set("finished", writable(fd, 5s));
      const int error = socketError(fd);
      report.set("error", error == ECONNREFUSED ? "refused" : std::strerror(error));
      ::close(fd);
      kernel.stop();
      return report.text();
    });
    const std::string label = mark ? "with the denied mark" : "without a mark";
    EXPECT_EQ(found["family"], "inet6") << label;
    EXPECT_EQ(found["destination"], "::1:9000") << label;
    EXPECT_EQ(found["finished"], "1") << label;
    EXPECT_EQ(found["error"], "refused") << label;
  }
}

TEST_F(LinuxNetfilterKernelPairTest, DroppedConnectionDoesNotComplete) {
  auto found = inClient([] {
    Report report;
    LinuxNetfilterKernel kernel(LinuxNetfilterKernel::Settings{});
    Inbox inbox;
    if (!kernel.start(inbox.handlers())) return std::string("started=no\n");
    const int fd = startConnect(serverAddress, echoPort);
    const auto packet = inbox.packet();
    if (!packet) return report.set("queued", "no").text();
    kernel.setVerdict(packet->packetId, PacketVerdict::drop, netfilter_marks::denied);
    report.set("completed", writable(fd, 1500ms));
    report.set("error", socketError(fd));
    ::close(fd);
    kernel.stop();
    return report.text();
  });
  EXPECT_EQ(found["completed"], "0");
  EXPECT_EQ(found["error"], "0");
}

// A packet handler that throws leaves the reader reading: the packet it failed on is dropped
// unjudged, and the client's retransmission is delivered and judged.
TEST_F(LinuxNetfilterKernelPairTest, APacketHandlerThatThrowsDropsItsPacketAndTheReaderGoesOn) {
  auto found = inClient([] {
    Report report;
    LinuxNetfilterKernel kernel(LinuxNetfilterKernel::Settings{});
    Inbox inbox;
    NetfilterKernel::Handlers handlers = inbox.handlers();
    std::atomic<int> failed{0};
    handlers.packet = [&, passOn = handlers.packet](QueuedPacket packet) {
      if (failed.fetch_add(1) == 0) throw std::runtime_error("the handler failed");
      passOn(std::move(packet));
    };
    if (!kernel.start(std::move(handlers))) return std::string("started=no\n");
    const int fd = startConnect(serverAddress, echoPort);
    const auto packet = inbox.packet();
    if (!packet) return report.set("queued", "no").text();
    kernel.setVerdict(packet->packetId, PacketVerdict::accept, netfilter_marks::allowed);
    report.set("completed", writable(fd, 5s));
    report.set("error", socketError(fd));
    report.set("handled", failed.load() >= 2 ? "again" : "once");
    ::close(fd);
    kernel.stop();
    return report.text();
  });
  EXPECT_EQ(found["handled"], "again");
  EXPECT_EQ(found["completed"], "1");
  EXPECT_EQ(found["error"], "0");
}

// A UDP query let through with the allowed mark: its answer reaches the program and a copy
// reaches the DNS handler, named by the query's connection.
TEST_F(LinuxNetfilterKernelPairTest, DNSAnswerIsCopiedAndPasses) {
  auto found = inClient([] {
    Report report;
    LinuxNetfilterKernel kernel(LinuxNetfilterKernel::Settings{});
    Inbox inbox;
    if (!kernel.start(inbox.handlers())) return std::string("started=no\n");
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const auto server = socketAddress(serverAddress, dnsPort);
    ::connect(fd, reinterpret_cast<const sockaddr*>(&server.storage), server.length);
    ::send(fd, "query", 5, 0);
    const auto packet = inbox.packet();
    if (!packet) return report.set("queued", "no").text();
    report.set("queuedProtocol", packet->connection.protocol == IPPROTO_UDP ? "udp" : "other");
    report.set("queuedPayload", std::string(packet->payload.begin(), packet->payload.end()));
    kernel.setVerdict(packet->packetId, PacketVerdict::accept, netfilter_marks::allowed);
    pollfd waiting{fd, POLLIN, 0};
    char received[64] = {};
    const auto length = ::poll(&waiting, 1, 5000) == 1 ? ::recv(fd, received, sizeof received, 0) : -1;
    report.set("received", length > 0 ? std::string(received, static_cast<std::size_t>(length)) : "nothing");
    const auto answer = inbox.answer();
    report.set("copied", answer ? std::string(answer->payload.begin(), answer->payload.end()) : "nothing");
    if (answer) report.set("copyConnection", answer->connection == tupleOf(fd, IPPROTO_UDP));
    ::close(fd);
    // Over TCP the copies are the segments' payloads.
    const int tcp = startConnect(serverAddress, dnsPort);
    if (const auto syn = inbox.packet())
      kernel.setVerdict(syn->packetId, PacketVerdict::accept, netfilter_marks::allowed);
    report.set("tcpConnected", writable(tcp, 5s) && socketError(tcp) == 0);
    report.set("tcpEcho", echo(tcp, "tcp-query"));
    std::string tcpCopies;
    while (tcpCopies.size() < 9) {
      const auto copy = inbox.answer();
      if (!copy) break;
      if (copy->connection == tupleOf(tcp, IPPROTO_TCP) && copy->reply) {
        tcpCopies.append(copy->payload.begin(), copy->payload.end());
      }
    }
    report.set("tcpCopied", tcpCopies);
    ::close(tcp);
    kernel.stop();
    return report.text();
  });
  EXPECT_EQ(found["queuedProtocol"], "udp");
  EXPECT_EQ(found["queuedPayload"], "query");
  EXPECT_EQ(found["received"], "answer:query");
  EXPECT_EQ(found["copied"], "answer:query");
  EXPECT_EQ(found["copyConnection"], "1");
  EXPECT_EQ(found["tcpConnected"], "1");
  EXPECT_EQ(found["tcpEcho"], "0");
  EXPECT_EQ(found["tcpCopied"], "tcp-query");
}

// The copies of a TCP lookup place its bytes in their streams: the held SYN and the resolver's
// SYN-ACK give where each stream starts, a query sent once the connection is open is copied on
// its way out (the queue never sees it), and every segment carries its sequence number. With Fast
// Open the query rides in the SYN itself; a server that takes no Fast Open bytes gets them again
// once the connection is open, at the same place, and followed by sequence they are read once.
TEST_F(LinuxNetfilterKernelPairTest, TCPLookupsAreCopiedBothWaysWithTheirPlaceInTheStream) {
  // The client sends Fast Open bytes without a cookie, so the first SYN carries them; the server
  // has Fast Open off.
  ASSERT_EQ(client_.shell("sysctl -qw net.ipv4.tcp_fastopen=5 && echo ok"), "ok\n");
  auto found = inClient([] {
    Report report;
    LinuxNetfilterKernel kernel(LinuxNetfilterKernel::Settings{});
    Inbox inbox;
    if (!kernel.start(inbox.handlers())) return std::string("started=no\n");
    // Every copy of the connection until one from the server brings `text`.
    const auto copiesUntilEcho = [&](int fd, const std::string& text) {
      std::vector<DNSPacketCopy> copies;
      for (auto copy = inbox.answer(); copy; copy = inbox.answer()) {
        if (!(copy->connection == tupleOf(fd, IPPROTO_TCP))) continue;
        copies.push_back(*copy);
        if (copy->reply && std::string(copy->payload.begin(), copy->payload.end()) == text) break;
      }
      return copies;
    };
    // The copies by place, then each way's stream as followed from its SYN.
    const auto describe = [](const QueuedPacket& syn, const std::vector<DNSPacketCopy>& copies) {
      const std::uint32_t clientStart = syn.tcp->sequence;
      TCPStreamFollower sent;
      TCPStreamFollower received;
      std::string streams[2];
      const auto follow = [&](TCPStreamFollower& way, std::string& stream, const TCPSegmentHeader& header,
                              const std::vector<std::uint8_t>& bytes) {
        const auto taken = way.take(header, bytes);
        stream += taken ? std::string(taken->bytes.begin(), taken->bytes.end()) : std::string("<ended>");
      };
      follow(sent, streams[0], *syn.tcp, syn.payload);
      std::optional<std::uint32_t> serverStart;
      std::string text;
      for (const DNSPacketCopy& copy : copies) {
        if (copy.tcp) follow(copy.reply ? received : sent, streams[copy.reply ? 1 : 0], *copy.tcp, copy.payload);
        if (!copy.tcp) return std::string("no header");
        if (copy.reply && copy.tcp->syn) serverStart = copy.tcp->sequence;
        if (copy.payload.empty()) continue;
        // Each byte's place: after the SYN of its own side.
        const std::uint32_t start = copy.reply ? serverStart.value_or(0) : clientStart;
        text += std::string(copy.reply ? "in@" : "out@") + std::to_string(copy.tcp->sequence - start) + ":" +
                std::string(copy.payload.begin(), copy.payload.end()) + " ";
      }
      return std::string(serverStart ? "synack " : "no-synack ") + text + "| sent " + streams[0] + " received " +
             streams[1];
    };

    // Open first, then ask.
    const int plain = startConnect(serverAddress, dnsPort);
    const auto syn = inbox.packet();
    if (!syn || !syn->tcp) return report.set("plainSyn", "none").text();
    report.set("plainSyn", syn->tcp->syn ? "syn" : "other");
    kernel.setVerdict(syn->packetId, PacketVerdict::accept, netfilter_marks::allowed);
    report.set("plainConnected", writable(plain, 5s) && socketError(plain) == 0);
    report.set("plainEcho", echo(plain, "plain-query"));
    report.set("plainCopies", describe(*syn, copiesUntilEcho(plain, "plain-query")));
    ::close(plain);

    // Fast Open: the query in the SYN.
    const auto target = socketAddress(serverAddress, dnsPort);
    const int fast = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    ::setsockopt(fast, IPPROTO_TCP, TCP_FASTOPEN_CONNECT, &on, sizeof on);
    ::connect(fast, reinterpret_cast<const sockaddr*>(&target.storage), target.length);
    std::thread sender([fast] { ::send(fast, "fast-query", 10, MSG_NOSIGNAL); });
    const auto fastSyn = inbox.packet();
    if (!fastSyn || !fastSyn->tcp) {
      sender.join();
      return report.set("fastSyn", "none").text();
    }
    report.set("fastSyn", std::string(fastSyn->tcp->syn ? "syn:" : "other:") +
                              std::string(fastSyn->payload.begin(), fastSyn->payload.end()));
    kernel.setVerdict(fastSyn->packetId, PacketVerdict::accept, netfilter_marks::allowed);
    sender.join();
    report.set("fastCopies", describe(*fastSyn, copiesUntilEcho(fast, "fast-query")));
    ::close(fast);
    kernel.stop();
    return report.text();
  });
  EXPECT_EQ(found["plainSyn"], "syn");
  EXPECT_EQ(found["plainConnected"], "1");
  EXPECT_EQ(found["plainEcho"], "0");
  EXPECT_EQ(found["plainCopies"], "synack out@1:plain-query in@1:plain-query | sent plain-query received plain-query");
  EXPECT_EQ(found["fastSyn"], "syn:fast-query");
  EXPECT_EQ(found["fastCopies"], "synack out@1:fast-query in@1:fast-query | sent fast-query received fast-query");
}

// The cut mark ends an established connection: its next packet is answered with a reset. The
// mark's bits outside the filter's mask stay as another user set them.
TEST_F(LinuxNetfilterKernelPairTest, CutConnectionIsReset) {
  auto found = inClient([] {
    Report report;
    LinuxNetfilterKernel kernel(LinuxNetfilterKernel::Settings{});
    Inbox inbox;
    if (!kernel.start(inbox.handlers())) return std::string("started=no\n");
    const int fd = startConnect(serverAddress, echoPort);
    const auto packet = inbox.packet();
    if (!packet) return report.set("queued", "no").text();
    kernel.setVerdict(packet->packetId, PacketVerdict::accept, netfilter_marks::allowed);
    if (!writable(fd, 5s)) return report.set("connected", "no").text();
    report.set("echoBefore", echo(fd, "before"));
    const auto tuple = tupleOf(fd, IPPROTO_TCP);
    // Another user of the mark takes the bit 0x5 (conntrack's tool replaces the whole mark).
    testing::commandOutput(std::string("conntrack -U -s ") + clientAddress + " -p tcp --sport " +
                           std::to_string(tuple.sourcePort) + " --mark 0x5");
    report.set("marked", kernel.markConnection(tuple, netfilter_marks::cut));
    const auto entry = entryFor(kernel, tuple);
    report.set("mark", entry ? static_cast<long long>(entry->mark) : -1);
    report.set("echoAfter", echo(fd, "after") == ECONNRESET ? "reset" : "not reset");
    ::close(fd);
    kernel.stop();
    return report.text();
  });
  EXPECT_EQ(found["echoBefore"], "0");
  EXPECT_EQ(found["marked"], "1");
  EXPECT_EQ(found["mark"], std::to_string(0x5 | netfilter_marks::cut));
  EXPECT_EQ(found["echoAfter"], "reset");
}

// A connection opened from the other namespace is held on the input hook, named with the
// remote end as its source; let through it completes, refused the opener gets a reset at once.
TEST_F(LinuxNetfilterKernelPairTest, InboundConnectionIsHeldOnInput) {
  for (const auto verdict : {PacketVerdict::accept, PacketVerdict::reject}) {
    const std::string label = verdict == PacketVerdict::accept ? "accepted" : "rejected";
    auto kernelSide = client_.spawn([verdict] {
      Report report;
      const int listener = listenTcp("0.0.0.0", 8081);
      LinuxNetfilterKernel kernel(LinuxNetfilterKernel::Settings{});
      Inbox inbox;
      if (listener < 0 || !kernel.start(inbox.handlers())) return std::string("started=no\n");
      NamespaceChild::signalReady();
      const auto packet = inbox.packet(10s);
      if (!packet) return report.set("queued", "no").text();
      report.set("hook", packet->hook == QueuedPacket::Hook::input ? "input" : "output");
      report.set("source", addressText(packet->connection, true));
      report.set("destination",
                 addressText(packet->connection, false) + ":" + std::to_string(packet->connection.destinationPort));
      kernel.setVerdict(packet->packetId, verdict, netfilter_marks::allowed);
      pollfd waiting{listener, POLLIN, 0};
      report.set("accepted", ::poll(&waiting, 1, verdict == PacketVerdict::accept ? 5000 : 500) == 1 &&
                                 ::accept(listener, nullptr, nullptr) >= 0);
      kernel.stop();
      return report.text();
    });
    ASSERT_TRUE(kernelSide.waitReady()) << label;
    const auto connected = server_.run([] {
      const int fd = startConnect(clientAddress, 8081);
      if (!writable(fd, 5s)) return std::string("pending");
      const int error = socketError(fd);
      return std::string(error == 0 ? "connected" : error == ECONNREFUSED ? "refused" : std::strerror(error));
    });
    EXPECT_EQ(connected.value_or(""), verdict == PacketVerdict::accept ? "connected" : "refused") << label;
    auto found = Report::parse(kernelSide.wait().value_or(""));
    EXPECT_EQ(found["hook"], "input") << label;
    EXPECT_EQ(found["source"], serverAddress) << label;
    EXPECT_EQ(found["destination"], std::string(clientAddress) + ":8081") << label;
    EXPECT_EQ(found["accepted"], verdict == PacketVerdict::accept ? "1" : "0") << label;
  }
}

// Accepts on `port` and ends each connection at once: with a reset (SO_LINGER {1, 0}) when
// `reset`, else with an ordinary close. Runs until killed.
std::string serveAndEnd(std::uint16_t port, bool reset) {
  const int listener = listenTcp("0.0.0.0", port);
  if (listener < 0) return "server failed";
  NamespaceChild::signalReady();
  for (;;) {
    const int connection = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    if (reset) {
      const linger abort{1, 0};
      ::setsockopt(connection, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    }
    ::close(connection);
  }
}

// Accepts on `port` and holds each connection open, reading nothing and closing nothing, until
// killed: the far end of a half-closed connection.
std::string serveAndHold(std::uint16_t port) {
  const int listener = listenTcp("0.0.0.0", port);
  if (listener < 0) return "server failed";
  NamespaceChild::signalReady();
  std::vector<int> held;
  for (;;) {
    const int connection = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection >= 0) held.push_back(connection);
  }
}

// A connect from `sourcePort` that returns at once; the result shows with writable().
int startConnectFrom(std::uint16_t sourcePort, const char* address, std::uint16_t port) {
  const auto target = socketAddress(address, port);
  const auto local = socketAddress("0.0.0.0", sourcePort);
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  const int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&local.storage), local.length) != 0) {
    ::close(fd);
    return -1;
  }
  ::connect(fd, reinterpret_cast<const sockaddr*>(&target.storage), target.length);
  return fd;
}

// A connection let through and then ended by the server leaves its conntrack entry, still
// marked allowed, for a while (CLOSE after a reset, TIME_WAIT after a close). Another socket that
// takes the freed source port and connects to the same server opens a new connection on that
// tuple: it is judged like any other, once, also over loopback where both hooks see it; refused
// it does not connect, let through it does.
TEST_F(LinuxNetfilterKernelPairTest, ANewConnectionOnTheTupleOfAnEndedAllowedOneIsJudged) {
  const struct {
    const char* label;
    const char* address;
    std::uint16_t port;
    bool reset;
    PacketVerdict verdict;
  } cases[] = {
      {"server reset, refused", serverAddress, 8090, true, PacketVerdict::reject},
      {"server reset, let through", serverAddress, 8090, true, PacketVerdict::accept},
      {"server close, refused", serverAddress, 8091, false, PacketVerdict::reject},
      {"loopback server reset, refused", "127.0.0.1", 8092, true, PacketVerdict::reject},
      {"loopback server reset, let through", "127.0.0.1", 8092, true, PacketVerdict::accept},
  };
  std::vector<NamespaceChild> servers;
  for (const auto& [port, reset] : {std::pair{std::uint16_t{8090}, true}, std::pair{std::uint16_t{8091}, false}}) {
    servers.push_back(server_.spawn([port, reset] { return serveAndEnd(port, reset); }));
    ASSERT_TRUE(servers.back().waitReady()) << port;
  }
  servers.push_back(client_.spawn([] { return serveAndEnd(8092, true); }));
  ASSERT_TRUE(servers.back().waitReady()) << "loopback";
  std::uint16_t sourcePort = static_cast<std::uint16_t>(30000 + ::getpid() % 20000);
  for (const auto& c : cases) {
    ++sourcePort;
    auto found = inClient([c, sourcePort] {
      Report report;
      LinuxNetfilterKernel kernel(LinuxNetfilterKernel::Settings{});
      Inbox inbox;
      if (!kernel.start(inbox.handlers())) return std::string("started=no\n");
      const int first = startConnectFrom(sourcePort, c.address, c.port);
      const auto opening = inbox.packet();
      if (first < 0 || !opening) return report.set("firstQueued", "no").text();
      kernel.setVerdict(opening->packetId, PacketVerdict::accept, netfilter_marks::allowed);
      // Over loopback the server's reset may be in before the socket is looked at.
      const bool firstDone = writable(first, 5s);
      const int firstError = socketError(first);
      report.set("firstConnected", firstDone && (firstError == 0 || firstError == ECONNRESET));
      const auto tuple = opening->connection;
      // The server's end arrives: a reset, or the end of its stream.
      if (firstError == ECONNRESET) {
        report.set("firstEnded", "reset");
      } else {
        pollfd waiting{first, POLLIN, 0};
        ::poll(&waiting, 1, 5000);
        char byte = 0;
        const auto read = ::recv(first, &byte, 1, 0);
        report.set("firstEnded", read == 0 ? "closed" : read < 0 && errno == ECONNRESET ? "reset" : "open");
      }
      ::close(first);
      // The host has seen the end by now; the entry stays, with its mark.
      report.set("endReported", inbox.gone(tuple, 2s));
      const auto entry = entryFor(kernel, tuple);
      report.set("entryMark", entry ? static_cast<long long>(entry->mark & netfilter_marks::connectionMarkMask) : -1);
      if (std::getenv("CORVANE_TEST_VERBOSE") != nullptr) {
        std::cout << testing::commandOutput("conntrack -L -p tcp --dport " + std::to_string(c.port)) << std::endl;
      }
      const int second = startConnectFrom(sourcePort, c.address, c.port);
      if (second < 0) return report.set("secondBound", "no").text();
      const auto reopening = inbox.packet(2s);
      report.set("secondQueued", reopening.has_value());
      if (reopening) {
        report.set("secondTupleMatches", reopening->connection == tuple);
        kernel.setVerdict(reopening->packetId, c.verdict,
                          c.verdict == PacketVerdict::accept ? netfilter_marks::allowed : netfilter_marks::denied);
      }
      const bool done = writable(second, 3s);
      const int error = socketError(second);
      // The server resets what it accepts, maybe before the socket is looked at: a reset once
      // established still means it connected.
      report.set("secondResult", !done                               ? "pending"
                                 : error == 0 || error == ECONNRESET ? "connected"
                                 : error == ECONNREFUSED             ? "refused"
                                                                     : std::strerror(error));
      report.set("queuedAgain", inbox.packet(300ms).has_value());
      ::close(second);
      kernel.stop();
      return report.text();
    });
    EXPECT_EQ(found["firstConnected"], "1") << c.label;
    EXPECT_EQ(found["firstEnded"], c.reset ? "reset" : "closed") << c.label;
    EXPECT_EQ(found["endReported"], "1") << c.label;
    EXPECT_EQ(found["entryMark"], std::to_string(netfilter_marks::allowed)) << c.label;
    EXPECT_EQ(found["secondQueued"], "1") << c.label;
    EXPECT_EQ(found["secondTupleMatches"], "1") << c.label;
    EXPECT_EQ(found["queuedAgain"], "0") << c.label;
    EXPECT_EQ(found["secondResult"], c.verdict == PacketVerdict::accept ? "connected" : "refused") << c.label;
  }
}

// Only a connection closed at both ends (or reset) leaves the table's read: one closed by the
// opener alone, its far end still open, stays in it with its FIN kept in the mark; and a new
// connection on the tuple of a reset one is read again once it is open.
TEST_F(LinuxNetfilterKernelPairTest, AHalfClosedConnectionAndOneOpenedAgainOnAResetTupleStayInTheRead) {
  NamespaceChild holder = server_.spawn([] { return serveAndHold(8093); });
  ASSERT_TRUE(holder.waitReady());
  const std::uint16_t sourcePort = static_cast<std::uint16_t>(20000 + ::getpid() % 9000);
  auto found = inClient([sourcePort] {
    Report report;
    LinuxNetfilterKernel kernel(LinuxNetfilterKernel::Settings{});
    Inbox inbox;
    if (!kernel.start(inbox.handlers())) return std::string("started=no\n");
    const auto connect = [&](int fd) -> std::optional<ConnectionTuple> {
      const auto packet = inbox.packet();
      if (fd < 0 || !packet) return std::nullopt;
      kernel.setVerdict(packet->packetId, PacketVerdict::accept, netfilter_marks::allowed);
      if (!writable(fd, 5s) || socketError(fd) != 0) return std::nullopt;
      return packet->connection;
    };
    const auto inRead = [&](const ConnectionTuple& tuple) {
      const std::vector<ConnectionEntry> unclosed = kernel.unclosedConnections();
      return std::any_of(unclosed.begin(), unclosed.end(),
                         [&](const ConnectionEntry& entry) { return entry.connection == tuple; });
    };
    const int half = startConnect(serverAddress, 8093);
    const std::optional<ConnectionTuple> halfTuple = connect(half);
    if (!halfTuple) return report.set("halfConnected", "no").text();
    ::shutdown(half, SHUT_WR);
    // The FIN is in once the mark says so; the far end never answers with its own.
    std::uint32_t mark = 0;
    (void)testing::eventually(
        [&] {
          const auto entry = entryFor(kernel, *halfTuple);
          mark = entry ? entry->mark : 0;
          return (mark & netfilter_marks::finishedOriginal) != 0;
        },
        20ms, 3s);
    report.set("halfFinKept", (mark & netfilter_marks::finishedOriginal) != 0);
    report.set("halfMarkedClosed", (mark & netfilter_marks::closed) != 0);
    report.set("halfInRead", inRead(*halfTuple));

    const int first = startConnectFrom(sourcePort, serverAddress, 8093);
    const std::optional<ConnectionTuple> tuple = connect(first);
    if (!tuple) return report.set("firstConnected", "no").text();
    const linger abort{1, 0};
    ::setsockopt(first, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    ::close(first);
    report.set("resetHeard", inbox.gone(*tuple, 2s));
    report.set("resetInRead", inRead(*tuple));
    const int second = startConnectFrom(sourcePort, serverAddress, 8093);
    const std::optional<ConnectionTuple> again = connect(second);
    report.set("secondConnected", again.has_value());
    report.set("secondSameTuple", again && *again == *tuple);
    report.set("secondInRead", again && inRead(*again));
    ::close(half);
    ::close(second);
    kernel.stop();
    return report.text();
  });
  EXPECT_EQ(found["halfFinKept"], "1");
  EXPECT_EQ(found["halfMarkedClosed"], "0");
  EXPECT_EQ(found["halfInRead"], "1");
  EXPECT_EQ(found["resetHeard"], "1");
  EXPECT_EQ(found["resetInRead"], "0");
  EXPECT_EQ(found["secondConnected"], "1");
  EXPECT_EQ(found["secondSameTuple"], "1");
  EXPECT_EQ(found["secondInRead"], "1");
}

// Ten thousand new connections at once all wait in the queue, none lost before it is read.
TEST_F(LinuxNetfilterKernelTest, ABurstOfTenThousandNewConnectionsIsHeldWhole) {
  constexpr int burst = 10000;
  auto found = inClient([] {
    Report report;
    LinuxNetfilterKernel kernel(LinuxNetfilterKernel::Settings{});
    Inbox inbox;
    if (!kernel.start(inbox.handlers())) return std::string("started=no\n");
    const auto target = socketAddress("127.0.0.1", 9999);
    int sent = 0;
    for (int i = 0; i < burst; ++i) {
      // A port of its own for each, so that no two share a connection.
      const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
      const auto local = socketAddress("127.0.0.1", static_cast<std::uint16_t>(20000 + i));
      ::bind(fd, reinterpret_cast<const sockaddr*>(&local.storage), local.length);
      if (::sendto(fd, "x", 1, 0, reinterpret_cast<const sockaddr*>(&target.storage), target.length) == 1) ++sent;
      ::close(fd);
    }
    report.set("sent", sent);
    std::set<std::uint16_t> ports;
    std::vector<std::uint32_t> ids;
    while (const auto packet = inbox.packet(ids.size() < burst ? 10s : 300ms)) {
      ports.insert(packet->connection.sourcePort);
      ids.push_back(packet->packetId);
    }
    report.set("queued", static_cast<long long>(ids.size()));
    report.set("distinctConnections", static_cast<long long>(ports.size()));
    for (const auto id : ids) kernel.setVerdict(id, PacketVerdict::accept, netfilter_marks::allowed);
    std::size_t allowed = 0;
    for (const auto& entry : kernel.connections()) {
      if (entry.connection.destinationPort == 9999 && (entry.mark & netfilter_marks::allowed) != 0) ++allowed;
    }
    report.set("allowedEntries", static_cast<long long>(allowed));
    kernel.stop();
    return report.text();
  });
  EXPECT_EQ(found["sent"], std::to_string(burst));
  EXPECT_EQ(found["queued"], std::to_string(burst));
  EXPECT_EQ(found["distinctConnections"], std::to_string(burst));
  EXPECT_EQ(found["allowedEntries"], std::to_string(burst));
}

// A child under `uid` that sends one datagram to each of `count` ports from `firstPort` on the
// loopback, each a new connection; waits for it.
void sendDatagramsAs(uid_t uid, std::uint16_t firstPort, int count) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Never outlives the test's child, even one killed for taking too long.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::setresgid(uid, uid, uid) != 0 || ::setresuid(uid, uid, uid) != 0) std::_Exit(1);
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    for (int i = 0; i < count; ++i) {
      const auto target = socketAddress("127.0.0.1", static_cast<std::uint16_t>(firstPort + i));
      // Held datagrams fill the socket's buffer: a full one must not stop the sender.
      ::sendto(fd, "x", 1, MSG_DONTWAIT, reinterpret_cast<const sockaddr*>(&target.storage), target.length);
    }
    std::_Exit(0);
  }
  ::waitpid(pid, nullptr, 0);
}

// The meter before the queue: a uid over its rate has the rest of its new connections dropped
// in the kernel, and another uid's still reach the queue, every one.
TEST_F(LinuxNetfilterKernelTest, AUidsNewConnectionsBeyondItsRateNeverReachTheQueueAndAnotherUidsDo) {
  constexpr int flood = 3000;
  constexpr int others = 50;
  constexpr std::uint32_t burst = 100;
  const uid_t flooder = 200000 + static_cast<uid_t>(::getpid() % 100000);
  const uid_t other = flooder + 100000;
  auto found = inClient([&] {
    Report report;
    LinuxNetfilterKernel::Settings settings;
    settings.newFlowsPerSecondPerUid = 1;
    settings.newFlowBurstPerUid = burst;
    LinuxNetfilterKernel kernel(settings);
    Inbox inbox;
    if (!kernel.start(inbox.handlers())) return std::string("started=no\n");
    const auto begun = std::chrono::steady_clock::now();
    sendDatagramsAs(flooder, 20000, flood);
    sendDatagramsAs(other, 40000, others);
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - begun);
    std::map<std::uint32_t, int> queued;
    std::vector<std::uint32_t> ids;
    while (const auto packet = inbox.packet(500ms)) {
      ++queued[packet->uid.value_or(0)];
      ids.push_back(packet->packetId);
    }
    for (const auto id : ids) kernel.setVerdict(id, PacketVerdict::drop, std::nullopt);
    kernel.stop();
    // Its burst, and one a second beyond it.
    const long long allowance = burst + seconds.count() + 1;
    report.set("floodQueuedSome", queued[flooder] > 0);
    report.set("floodWithinItsRate", queued[flooder] <= allowance);
    report.set("otherQueued", queued[other]);
    return report.text();
  });
  EXPECT_EQ(found["floodQueuedSome"], "1");
  EXPECT_EQ(found["floodWithinItsRate"], "1");
  EXPECT_EQ(found["otherQueued"], std::to_string(others));
}

// A filter that died without stopping leaves its tables: new connections are dropped until a
// new one starts, which replaces the stale tables and judges again.
// A socket the kernel fast path marked passes before the queue; with no fast path its mark counts
// for nothing and the connection waits in the queue like any other.
TEST_F(LinuxNetfilterKernelTest, FastPathMarkedConnectionSkipsTheQueue) {
  static constexpr std::uint32_t fastPathMark = 0x00a52000;
  for (const std::uint32_t configured : {fastPathMark, std::uint32_t{0}}) {
    auto found = inClient([configured] {
      Report report;
      const int listener = listenTcp("127.0.0.1", 9002);
      LinuxNetfilterKernel::Settings settings;
      settings.fastPathMark = configured;
      LinuxNetfilterKernel kernel(settings);
      Inbox inbox;
      if (listener < 0 || !kernel.start(inbox.handlers())) return std::string("started=no\n");
      const int marked = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
      ::setsockopt(marked, SOL_SOCKET, SO_MARK, &fastPathMark, sizeof fastPathMark);
      const auto target = socketAddress("127.0.0.1", 9002);
      ::connect(marked, reinterpret_cast<const sockaddr*>(&target.storage), target.length);
      report.set("markedConnected", writable(marked, 1500ms) && socketError(marked) == 0);
      const auto queued = inbox.packet(300ms);
      report.set("markedQueued", queued.has_value());
      if (queued) kernel.setVerdict(queued->packetId, PacketVerdict::drop, std::nullopt);
      ::close(marked);
      const int plain = startConnect("127.0.0.1", 9002);
      const auto packet = inbox.packet();
      report.set("plainQueued", packet.has_value());
      if (packet) kernel.setVerdict(packet->packetId, PacketVerdict::drop, std::nullopt);
      ::close(plain);
      ::close(listener);
      kernel.stop();
      return report.text();
    });
    const std::string label = configured != 0 ? "with the fast path's mark set" : "with no fast path";
    EXPECT_EQ(found["markedConnected"], configured != 0 ? "1" : "0") << label;
    EXPECT_EQ(found["markedQueued"], configured != 0 ? "0" : "1") << label;
    EXPECT_EQ(found["plainQueued"], "1") << label;
  }
}

// The fast path's mark counts only for the run that holds its lease: a socket with the mark of an
// earlier run (another epoch) waits in the queue, and once the kernel stops and leaves its tables
// for the next run, this run's mark counts for nothing either: its connection waits unread.
TEST_F(LinuxNetfilterKernelTest, AFastPathMarkCountsOnlyForItsRunAndOnlyWhileItRuns) {
  static constexpr std::uint32_t thisRun = 0x00a52001;
  static constexpr std::uint32_t earlierRun = 0x00a52002;
  auto found = inClient([] {
    Report report;
    const int listener = listenTcp("127.0.0.1", 9003);
    LinuxNetfilterKernel::Settings settings;
    settings.fastPathMark = thisRun;
    settings.keepTablesOnStop = [] { return true; };
    LinuxNetfilterKernel kernel(settings);
    Inbox inbox;
    if (listener < 0 || !kernel.start(inbox.handlers())) return std::string("started=no\n");
    const auto target = socketAddress("127.0.0.1", 9003);
    const auto connectMarked = [&](std::uint32_t mark) {
      const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
      ::setsockopt(fd, SOL_SOCKET, SO_MARK, &mark, sizeof mark);
      ::connect(fd, reinterpret_cast<const sockaddr*>(&target.storage), target.length);
      return fd;
    };
    const int current = connectMarked(thisRun);
    report.set("currentConnected", writable(current, 1500ms) && socketError(current) == 0);
    const int earlier = connectMarked(earlierRun);
    const auto queued = inbox.packet();
    report.set("earlierQueued", queued.has_value());
    if (queued) kernel.setVerdict(queued->packetId, PacketVerdict::drop, std::nullopt);
    report.set("earlierConnected", writable(earlier, 300ms) && socketError(earlier) == 0);
    kernel.stop();
    const int afterStop = connectMarked(thisRun);
    report.set("afterStopConnected", writable(afterStop, 1500ms) && socketError(afterStop) == 0);
    report.set("tablesLeft", !LinuxNetfilterKernel::removeTables(LinuxNetfilterKernel::Settings{}.tableName)
                                 ? "unremovable"
                                 : "removed");
    for (const int fd : {current, earlier, afterStop, listener}) ::close(fd);
    return report.text();
  });
  EXPECT_EQ(found["currentConnected"], "1");
  EXPECT_EQ(found["earlierQueued"], "1");
  EXPECT_EQ(found["earlierConnected"], "0");
  EXPECT_EQ(found["afterStopConnected"], "0");
  EXPECT_EQ(found["tablesLeft"], "removed");
}

// Another listener of conntrack's updates in the namespace: the TCP states it was told of for the
// connections from one local port, in order (-1 for an update without one: a mark, a counter).
class ConntrackUpdates {
 public:
  ConntrackUpdates() : fd_(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_NETFILTER)) {
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_groups = NF_NETLINK_CONNTRACK_UPDATE;
    bound_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  }
  ~ConntrackUpdates() {
    if (fd_ >= 0) ::close(fd_);
  }
  ConntrackUpdates(const ConntrackUpdates&) = delete;
  ConntrackUpdates& operator=(const ConntrackUpdates&) = delete;

  bool valid() const { return bound_; }

  // What came so far, without waiting: every update is sent as its packet passes, so those of
  // the packets exchanged by now are all in.
  std::vector<int> statesFrom(std::uint16_t port) {
    std::vector<int> states;
    std::vector<char> buffer(1 << 16);
    for (;;) {
      const auto length = ::recv(fd_, buffer.data(), buffer.size(), 0);
      if (length <= 0) return states;
      auto remaining = static_cast<std::size_t>(length);
      for (auto* header = reinterpret_cast<nlmsghdr*>(buffer.data()); NLMSG_OK(header, remaining);
           header = NLMSG_NEXT(header, remaining)) {
        if ((header->nlmsg_type >> 8) != NFNL_SUBSYS_CTNETLINK) continue;
        nf_conntrack* entry = nfct_new();
        if (entry == nullptr) continue;
        if (nfct_nlmsg_parse(header, entry) >= 0 && nfct_get_attr_u8(entry, ATTR_ORIG_L4PROTO) == IPPROTO_TCP &&
            ntohs(nfct_get_attr_u16(entry, ATTR_ORIG_PORT_SRC)) == port) {
          states.push_back(nfct_attr_is_set(entry, ATTR_TCP_STATE) > 0 ? nfct_get_attr_u8(entry, ATTR_TCP_STATE) : -1);
        }
        nfct_destroy(entry);
      }
    }
  }

 private:
  int fd_;
  bool bound_ = false;
};

std::string joined(const std::vector<int>& states) {
  std::string text;
  for (const int state : states) text += (text.empty() ? "" : ",") + std::to_string(state);
  return text.empty() ? "none" : text;
}

// Conntrack tells its listeners nothing of a connection's steps between its start and its
// closing (each update is a message the kernel builds within the packet's path: two within every
// connect, more in every close), and still tells of its close, which ends the flow at once: after
// both ends' FINs, or a reset. The opener's own FIN and the answer to it are not told either.
TEST_F(LinuxNetfilterKernelPairTest, ConntrackTellsOfAConnectionsCloseAndNotOfTheStepsBefore) {
  const struct {
    const char* label;
    bool reset;
    int closedState;
  } cases[] = {
      {"closed", false, TCP_CONNTRACK_TIME_WAIT},
      {"reset", true, TCP_CONNTRACK_CLOSE},
  };
  for (const auto& c : cases) {
    auto found = inClient([c] {
      Report report;
      ConntrackUpdates updates;
      LinuxNetfilterKernel kernel(LinuxNetfilterKernel::Settings{});
      Inbox inbox;
      if (!updates.valid() || !kernel.start(inbox.handlers())) return std::string("started=no\n");
      const int fd = startConnect(serverAddress, echoPort);
      const auto packet = inbox.packet();
      if (!packet) return report.set("queued", "no").text();
      kernel.setVerdict(packet->packetId, PacketVerdict::accept, netfilter_marks::allowed);
      report.set("connected", writable(fd, 5s) && socketError(fd) == 0);
      report.set("echo", echo(fd, "steps"));
      const ConnectionTuple tuple = tupleOf(fd, IPPROTO_TCP);
      report.set("toldWhileOpen", joined(updates.statesFrom(tuple.sourcePort)));
      if (c.reset) {
        const linger abort{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
      }
      ::close(fd);
      // Long before conntrack would let the entry go (minutes in TIME_WAIT, seconds in CLOSE).
      report.set("endHeard", inbox.gone(tuple, 2s));
      const std::vector<int> closing = updates.statesFrom(tuple.sourcePort);
      report.set("closeTold", std::find(closing.begin(), closing.end(), c.closedState) != closing.end());
      report.set("openingToldLater", std::any_of(closing.begin(), closing.end(), [](int state) {
                   return state >= 0 && state < TCP_CONNTRACK_FIN_WAIT;
                 }));
      report.set("halfCloseTold", std::any_of(closing.begin(), closing.end(), [](int state) {
                   return state == TCP_CONNTRACK_FIN_WAIT || state == TCP_CONNTRACK_CLOSE_WAIT;
                 }));
      kernel.stop();
      return report.text();
    });
    EXPECT_EQ(found["connected"], "1") << c.label;
    EXPECT_EQ(found["echo"], "0") << c.label;
    EXPECT_EQ(found["toldWhileOpen"], "none") << c.label;
    EXPECT_EQ(found["endHeard"], "1") << c.label;
    EXPECT_EQ(found["closeTold"], "1") << c.label;
    EXPECT_EQ(found["openingToldLater"], "0") << c.label;
    EXPECT_EQ(found["halfCloseTold"], "0") << c.label;
  }
}

// The table read without its closed TCP connections (the many thousands in TIME_WAIT a busy
// machine keeps for minutes) still has every open one, and the closed ones are still found by
// their tuples, together, with their byte counts; a tuple with no entry among them is left out.
TEST_F(LinuxNetfilterKernelPairTest, TheTableIsReadWithoutClosedConnectionsWhichAreStillFoundByTheirTuples) {
  auto found = inClient([] {
    Report report;
    LinuxNetfilterKernel kernel(LinuxNetfilterKernel::Settings{});
    Inbox inbox;
    if (!kernel.start(inbox.handlers())) return std::string("started=no\n");
    std::map<std::string, int> fds;
    std::map<std::string, ConnectionTuple> tuples;
    for (const char* name : {"open", "closed", "reset"}) {
      const int fd = startConnect(serverAddress, echoPort);
      const auto packet = inbox.packet();
      if (!packet) return report.set("queued", name).text();
      kernel.setVerdict(packet->packetId, PacketVerdict::accept, netfilter_marks::allowed);
      if (!writable(fd, 5s) || socketError(fd) != 0 || echo(fd, "counted") != 0)
        return report.set("echoed", name).text();
      fds[name] = fd;
      tuples[name] = tupleOf(fd, IPPROTO_TCP);
    }
    const linger abort{1, 0};
    ::setsockopt(fds["reset"], SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    ::close(fds["reset"]);
    ::close(fds["closed"]);
    report.set("resetHeard", inbox.gone(tuples["reset"], 2s));
    report.set("closedHeard", inbox.gone(tuples["closed"], 2s));
    const auto has = [](const std::vector<ConnectionEntry>& entries, const ConnectionTuple& tuple) {
      return std::any_of(entries.begin(), entries.end(),
                         [&](const ConnectionEntry& entry) { return entry.connection == tuple; });
    };
    const std::vector<ConnectionEntry> unclosed = kernel.unclosedConnections();
    const std::vector<ConnectionEntry> whole = kernel.connections();
    for (const char* name : {"open", "closed", "reset"}) {
      report.set(std::string(name) + "Unclosed", has(unclosed, tuples[name]));
      report.set(std::string(name) + "Whole", has(whole, tuples[name]));
    }
    ConnectionTuple nowhere = tuples["closed"];
    nowhere.sourcePort = static_cast<std::uint16_t>(nowhere.sourcePort ^ 0x4000);
    const std::vector<ConnectionTuple> wanted{tuples["closed"], nowhere, tuples["reset"], tuples["open"]};
    const std::vector<ConnectionEntry> looked = kernel.connectionsOf(wanted);
    report.set("lookedUp", static_cast<long long>(looked.size()));
    report.set("nowhereFound", has(looked, nowhere));
    for (const ConnectionEntry& entry : looked) {
      if (entry.connection == tuples["closed"]) {
        report.set("closedCounted", entry.originalBytes > 0 && entry.replyBytes > 0);
        report.set("closedIsClosed", entry.closed);
      }
    }
    ::close(fds["open"]);
    kernel.stop();
    return report.text();
  });
  EXPECT_EQ(found["resetHeard"], "1");
  EXPECT_EQ(found["closedHeard"], "1");
  EXPECT_EQ(found["openUnclosed"], "1");
  EXPECT_EQ(found["openWhole"], "1");
  EXPECT_EQ(found["closedUnclosed"], "0");
  EXPECT_EQ(found["closedWhole"], "1");
  EXPECT_EQ(found["resetUnclosed"], "0");
  EXPECT_EQ(found["resetWhole"], "1");
  EXPECT_EQ(found["lookedUp"], "3");
  EXPECT_EQ(found["nowhereFound"], "0");
  EXPECT_EQ(found["closedCounted"], "1");
  EXPECT_EQ(found["closedIsClosed"], "1");
}

// Many connections closing at once: their ends wait together in the events socket and are read
// several to a call, and none is lost; their entries are looked up in several requests at once,
// with tuples that have no entry between them, and each closed one comes back with its counts.
TEST_F(LinuxNetfilterKernelPairTest, ManyClosesAtOnceAreAllHeardAndAllFoundByTheirTuples) {
  constexpr int connections = 150;
  auto found = inClient([] {
    Report report;
    LinuxNetfilterKernel kernel(LinuxNetfilterKernel::Settings{});
    Inbox inbox;
    if (!kernel.start(inbox.handlers())) return std::string("started=no\n");
    std::vector<int> fds;
    std::set<ConnectionTuple> tuples;
    for (int i = 0; i < connections; ++i) {
      const int fd = startConnect(serverAddress, echoPort);
      const auto packet = inbox.packet();
      if (!packet) return report.set("queued", static_cast<long long>(i)).text();
      kernel.setVerdict(packet->packetId, PacketVerdict::accept, netfilter_marks::allowed);
      if (!writable(fd, 5s) || socketError(fd) != 0 || echo(fd, "counted") != 0)
        return report.set("echoed", static_cast<long long>(i)).text();
      fds.push_back(fd);
      tuples.insert(tupleOf(fd, IPPROTO_TCP));
    }
    for (const int fd : fds) ::close(fd);
    report.set("heard", static_cast<long long>(inbox.goneAll(tuples, 10s).size()));
    // Absent tuples between the present ones, so answers and errors alternate across requests.
    std::vector<ConnectionTuple> wanted;
    for (const ConnectionTuple& tuple : tuples) {
      wanted.push_back(tuple);
      ConnectionTuple nowhere = tuple;
      nowhere.destinationPort = static_cast<std::uint16_t>(echoPort + 1);
      wanted.push_back(nowhere);
    }
    const std::vector<ConnectionEntry> looked = kernel.connectionsOf(wanted);
    std::set<ConnectionTuple> counted;
    long long strangers = 0;
    for (const ConnectionEntry& entry : looked) {
      if (!tuples.contains(entry.connection)) {
        ++strangers;
      } else if (entry.closed && entry.originalBytes > 0 && entry.replyBytes > 0) {
        counted.insert(entry.connection);
      }
    }
    report.set("lookedUp", static_cast<long long>(looked.size()));
    report.set("counted", static_cast<long long>(counted.size()));
    report.set("strangers", strangers);
    kernel.stop();
    return report.text();
  });
  EXPECT_EQ(found["queued"], "") << found["queued"];
  EXPECT_EQ(found["echoed"], "") << found["echoed"];
  EXPECT_EQ(found["heard"], std::to_string(connections));
  EXPECT_EQ(found["lookedUp"], std::to_string(connections));
  EXPECT_EQ(found["counted"], std::to_string(connections));
  EXPECT_EQ(found["strangers"], "0");
}

TEST_F(LinuxNetfilterKernelTest, KilledReaderLeavesNewConnectionsBlocked) {
  const auto died = client_.run([] {
    LinuxNetfilterKernel kernel(LinuxNetfilterKernel::Settings{});
    Inbox inbox;
    if (!kernel.start(inbox.handlers())) return std::string("started=no");
    std::_Exit(0);
  });
  ASSERT_TRUE(died);
  auto found = inClient([] {
    Report report;
    report.set("tablesLeft", testing::commandOutput("nft list tables").find("corvane_filter") != std::string::npos);
    const int listener = listenTcp("127.0.0.1", 9001);
    const int blocked = startConnect("127.0.0.1", 9001);
    report.set("blockedCompleted", writable(blocked, 1500ms));
    ::close(blocked);
    LinuxNetfilterKernel kernel(LinuxNetfilterKernel::Settings{});
    Inbox inbox;
    const auto started = kernel.start(inbox.handlers());
    report.set("restarted", started ? "yes" : started.error().message);
    report.set("tableCount", testing::commandOutput("nft list tables | grep -c corvane_filter"));
    const int fd = startConnect("127.0.0.1", 9001);
    const auto packet = inbox.packet();
    report.set("queuedAgain", packet.has_value());
    if (packet) kernel.setVerdict(packet->packetId, PacketVerdict::accept, netfilter_marks::allowed);
    report.set("connected", writable(fd, 5s) && socketError(fd) == 0);
    // Over loopback the same packet meets the input hook too, already judged.
    const auto second = inbox.packet(300ms);
    report.set("queuedTwice", second.has_value());
    ::close(fd);
    ::close(listener);
    kernel.stop();
    return report.text();
  });
  EXPECT_EQ(found["tablesLeft"], "1");
  EXPECT_EQ(found["blockedCompleted"], "0");
  EXPECT_EQ(found["restarted"], "yes");
  EXPECT_EQ(found["tableCount"], "1");
  EXPECT_EQ(found["queuedAgain"], "1");
  EXPECT_EQ(found["connected"], "1");
  EXPECT_EQ(found["queuedTwice"], "0");
}

// A stop while an update lock holds leaves the tables: with no reader, a new connection meanwhile
// does not complete, and the next start replaces the tables and judges again.
TEST_F(LinuxNetfilterKernelTest, AStopUnderAnUpdateLockLeavesTheTablesAndConnectionsBlocked) {
  auto found = inClient([] {
    Report report;
    LinuxNetfilterKernel::Settings locked;
    locked.keepTablesOnStop = [] { return true; };
    {
      LinuxNetfilterKernel kernel(locked);
      Inbox inbox;
      if (!kernel.start(inbox.handlers())) return std::string("started=no\n");
      kernel.stop();
    }
    report.set("tablesLeft", testing::commandOutput("nft list tables").find("corvane_filter") != std::string::npos);
    const int listener = listenTcp("127.0.0.1", 9002);
    const int blocked = startConnect("127.0.0.1", 9002);
    report.set("blockedCompleted", writable(blocked, 1500ms));
    ::close(blocked);

    LinuxNetfilterKernel::Settings unlocked;
    unlocked.keepTablesOnStop = [] { return false; };
    LinuxNetfilterKernel kernel(unlocked);
    Inbox inbox;
    const auto started = kernel.start(inbox.handlers());
    report.set("restarted", started ? "yes" : started.error().message);
    report.set("tableCount", testing::commandOutput("nft list tables | grep -c corvane_filter"));
    const int fd = startConnect("127.0.0.1", 9002);
    const auto packet = inbox.packet();
    report.set("queuedAgain", packet.has_value());
    if (packet) kernel.setVerdict(packet->packetId, PacketVerdict::accept, netfilter_marks::allowed);
    report.set("connected", writable(fd, 5s) && socketError(fd) == 0);
    ::close(fd);
    ::close(listener);
    kernel.stop();
    report.set("afterStop", testing::commandOutput("nft list tables").find("corvane_filter") != std::string::npos);
    return report.text();
  });
  EXPECT_EQ(found["tablesLeft"], "1");
  EXPECT_EQ(found["blockedCompleted"], "0");
  EXPECT_EQ(found["restarted"], "yes");
  EXPECT_EQ(found["tableCount"], "1");
  EXPECT_EQ(found["queuedAgain"], "1");
  EXPECT_EQ(found["connected"], "1");
  EXPECT_EQ(found["afterStop"], "0") << "without a lock a stop removes the tables";
}

// However long a reader spins before it sleeps (not at all, briefly, or never within the test), it
// reads new connections, lets their verdicts through and reports ends of connections.
TEST_F(LinuxNetfilterKernelPairTest, EverySpinBeforeSleepReadsPacketsAndConnectionEnds) {
  const struct {
    const char* name;
    std::chrono::nanoseconds spin;
  } cases[] = {{"none", 0ns}, {"brief", 50us}, {"longer than the test", std::chrono::hours(1)}};
  for (const auto& c : cases) {
    auto found = inClient([&] {
      Report report;
      LinuxNetfilterKernel::Settings settings;
      settings.spinBeforeSleep = c.spin;
      LinuxNetfilterKernel kernel(settings);
      Inbox inbox;
      if (!kernel.start(inbox.handlers())) return std::string("started=no\n");
      for (int round = 0; round < 2; ++round) {
        const int fd = startConnect(serverAddress, echoPort);
        const auto packet = inbox.packet();
        report.set("queued" + std::to_string(round), packet.has_value());
        if (!packet) break;
        kernel.setVerdict(packet->packetId, PacketVerdict::accept, netfilter_marks::allowed);
        report.set("connected" + std::to_string(round), writable(fd, 5s) && socketError(fd) == 0);
        const auto tuple = tupleOf(fd, IPPROTO_TCP);
        report.set("echo" + std::to_string(round), echo(fd, "spin"));
        report.set("removed" + std::to_string(round), kernel.removeConnection(tuple));
        report.set("gone" + std::to_string(round), inbox.gone(tuple));
        ::close(fd);
      }
      kernel.stop();
      report.set("stopped", kernel.tableLayout() == LinuxNetfilterKernel::TableLayout::none);
      return report.text();
    });
    for (const char* round : {"0", "1"}) {
      EXPECT_EQ(found[std::string("queued") + round], "1") << c.name;
      EXPECT_EQ(found[std::string("connected") + round], "1") << c.name;
      EXPECT_EQ(found[std::string("echo") + round], "0") << c.name;
      EXPECT_EQ(found[std::string("removed") + round], "1") << c.name;
      EXPECT_EQ(found[std::string("gone") + round], "1") << c.name;
    }
    EXPECT_EQ(found["stopped"], "1") << c.name;
  }
}

// Two queues: a connection opened on the first CPU and one opened on the second are read by two
// readers, each from its own queue, and both verdicts reach the queue that holds their packet
// although the kernel numbers the packets of each queue alike.
TEST_F(LinuxNetfilterKernelPairTest, QueuesOfDifferentCPUsAreReadApartAndAnsweredRight) {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0 || CPU_COUNT(&allowed) < 2) {
    GTEST_SKIP() << "Skipped: the test needs two CPUs to send from.";
  }
  std::vector<int> cpus;
  for (int cpu = 0; cpu < CPU_SETSIZE && cpus.size() < 2; ++cpu) {
    if (CPU_ISSET(cpu, &allowed)) cpus.push_back(cpu);
  }
  // Fanout picks the queue by CPU number modulo the count: an odd and an even one differ.
  for (int cpu = cpus[0] + 1; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &allowed) && (cpu - cpus[0]) % 2 == 1) {
      cpus[1] = cpu;
      break;
    }
  }
  if ((cpus[1] - cpus[0]) % 2 != 1) GTEST_SKIP() << "Skipped: no CPUs of both parities to send from.";
  auto found = inClient([&] {
    Report report;
    LinuxNetfilterKernel::Settings settings;
    settings.queueCount = 2;
    LinuxNetfilterKernel kernel(settings);
    std::mutex mutex;
    std::set<std::thread::id> readers;
    Inbox inbox;
    NetfilterKernel::Handlers handlers = inbox.handlers();
    handlers.packet = [&, deliver = handlers.packet](QueuedPacket packet) {
      {
        const std::lock_guard lock(mutex);
        readers.insert(std::this_thread::get_id());
      }
      deliver(std::move(packet));
    };
    if (!kernel.start(handlers)) return std::string("started=no\n");
    std::vector<std::uint32_t> ids;
    std::vector<int> fds;
    for (const int cpu : cpus) {
      cpu_set_t one;
      CPU_ZERO(&one);
      CPU_SET(cpu, &one);
      if (::sched_setaffinity(0, sizeof one, &one) != 0) return std::string("pinned=no\n");
      fds.push_back(startConnect(serverAddress, echoPort));
      // Both are held before either is answered, so the two queues hold a packet each at once.
      const auto packet = inbox.packet();
      if (!packet) return report.set("queued", "no").text();
      ids.push_back(packet->packetId);
    }
    ::sched_setaffinity(0, sizeof allowed, &allowed);
    for (std::size_t i = ids.size(); i-- > 0;) {
      kernel.setVerdict(ids[i], PacketVerdict::accept, netfilter_marks::allowed);
    }
    report.set("queued", "yes");
    report.set("idsDiffer", ids[0] != ids[1]);
    for (std::size_t i = 0; i < fds.size(); ++i) {
      report.set("connected" + std::to_string(i), writable(fds[i], 5s) && socketError(fds[i]) == 0);
      report.set("echo" + std::to_string(i), echo(fds[i], "fanout"));
      ::close(fds[i]);
    }
    {
      const std::lock_guard lock(mutex);
      report.set("readers", static_cast<long long>(readers.size()));
    }
    kernel.stop();
    return report.text();
  });
  EXPECT_EQ(found["queued"], "yes");
  EXPECT_EQ(found["idsDiffer"], "1");
  EXPECT_EQ(found["connected0"], "1");
  EXPECT_EQ(found["connected1"], "1");
  EXPECT_EQ(found["echo0"], "0");
  EXPECT_EQ(found["echo1"], "0");
  EXPECT_EQ(found["readers"], "2");
}

// Verdicts a handler gives on the reader, for packets waiting together, go out a batch at a time,
// one with nothing behind it at once, and every one of them takes effect.
TEST_F(LinuxNetfilterKernelPairTest, VerdictsGivenOnTheReaderAreSentTogetherAndAllTakeEffect) {
  auto found = inClient([] {
    Report report;
    constexpr int datagrams = 40;
    constexpr std::uint16_t discardPort = 9;
    LinuxNetfilterKernel::Settings settings;
    settings.queueCount = 1;
    LinuxNetfilterKernel kernel(settings);
    std::mutex mutex;
    std::condition_variable changed;
    bool allSent = false;
    int answered = 0;
    NetfilterKernel::Handlers handlers = Inbox().handlers();
    handlers.dnsCopy = [](DNSPacketCopy) {};
    handlers.connectionGone = [](const ConnectionTuple&) {};
    handlers.packet = [&](QueuedPacket packet) {
      std::unique_lock lock(mutex);
      // The first one waits on the reader until every datagram is queued behind it.
      changed.wait_for(lock, 5s, [&] { return allSent; });
      ++answered;
      lock.unlock();
      kernel.setVerdict(packet.packetId, PacketVerdict::accept, netfilter_marks::allowed);
      changed.notify_all();
    };
    if (!kernel.start(handlers)) return std::string("started=no\n");
    const LinuxNetfilterKernel::VerdictSends before = kernel.verdictSends();
    const auto target = socketAddress(serverAddress, discardPort);
    std::vector<int> fds;
    for (int i = 0; i < datagrams; ++i) {
      const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
      ::sendto(fd, "x", 1, 0, reinterpret_cast<const sockaddr*>(&target.storage), target.length);
      fds.push_back(fd);
    }
    {
      const std::lock_guard lock(mutex);
      allSent = true;
    }
    changed.notify_all();
    // The last batch leaves when the reader's read ends, just after the last handler.
    testing::eventually([&] { return kernel.verdictSends().verdicts - before.verdicts >= datagrams; });
    {
      const std::lock_guard lock(mutex);
      report.set("answered", answered);
    }
    const LinuxNetfilterKernel::VerdictSends after = kernel.verdictSends();
    report.set("verdicts", static_cast<long long>(after.verdicts - before.verdicts));
    report.set("sends", static_cast<long long>(after.sends - before.sends));
    int passed = 0;
    for (const int fd : fds) {
      const auto entry = entryFor(kernel, tupleOfDatagram(fd, target));
      passed += entry && (entry->mark & netfilter_marks::connectionMarkMask) == netfilter_marks::allowed ? 1 : 0;
      ::close(fd);
    }
    report.set("passed", passed);
    kernel.stop();
    return report.text();
  });
  EXPECT_EQ(found["answered"], "40");
  EXPECT_EQ(found["verdicts"], "40");
  // Sixteen to a send: the 39 queued behind the first in three, and the first alone unless the
  // second was queued before the first was read.
  const int sends = std::stoi(found["sends"].empty() ? "0" : found["sends"]);
  EXPECT_GE(sends, 3);
  EXPECT_LE(sends, 4);
  EXPECT_EQ(found["passed"], "40");
}

}  // namespace
}  // namespace corvane
