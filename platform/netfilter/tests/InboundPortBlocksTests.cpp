// The kernel's inbound port blocks on real traffic: the filter's kernel runs in one namespace with
// a TCP and a UDP server on one port, and connections come from a second namespace over a veth
// pair. Root only; skipped without namespaces or the kernel's queue.

#include "corvane/platform/netfilter/InboundPortBlocks.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Eventually.hpp"
#include "corvane/platform/netfilter/LinuxNetfilterKernel.hpp"
#include "corvane/testsupport/NetworkNamespace.hpp"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using testing::NetworkNamespace;
using testing::VethPair;

constexpr const char* filterAddress = "10.201.46.1";
constexpr const char* remoteAddress = "10.201.46.2";
constexpr std::uint16_t port = 8091;
constexpr std::uint16_t logGroup = 4146;

sockaddr_in ipv4(const char* address, std::uint16_t p) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(p);
  ::inet_pton(AF_INET, address, &to.sin_addr);
  return to;
}

// Runs `work` on a thread that entered the namespace `name`, so its sockets are made there.
template <class Work>
std::string fromNamespace(const std::string& name, Work work) {
  std::string result = "no namespace";
  std::thread([&] {
    const int handle = ::open(("/run/netns/" + name).c_str(), O_RDONLY | O_CLOEXEC);
    if (handle >= 0 && ::setns(handle, CLONE_NEWNET) == 0) result = work();
    if (handle >= 0) ::close(handle);
  }).join();
  return result;
}

// "connected", "refused" or "timeout" for a TCP connect to address:port.
std::string tcpConnect(const char* address, std::uint16_t p) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  const sockaddr_in to = ipv4(address, p);
  ::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  pollfd waiting{fd, POLLOUT, 0};
  std::string outcome = "timeout";
  if (::poll(&waiting, 1, 2000) == 1) {
    int error = 0;
    socklen_t length = sizeof error;
    ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
    outcome = error == 0 ? "connected" : error == ECONNREFUSED ? "refused" : std::strerror(error);
  }
  ::close(fd);
  return outcome;
}

// "refused" when the datagram was answered with port unreachable, "echoed" when the server
// answered, else "silence".
std::string udpProbe(const char* address, std::uint16_t p) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  const sockaddr_in to = ipv4(address, p);
  std::string outcome = "silence";
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0 && ::send(fd, "probe", 5, 0) == 5) {
    pollfd waiting{fd, POLLIN, 0};
    if (::poll(&waiting, 1, 1500) == 1) {
      char answer[16];
      outcome = ::recv(fd, answer, sizeof answer, 0) >= 0 ? "echoed" : errno == ECONNREFUSED ? "refused" : "error";
    }
  }
  ::close(fd);
  return outcome;
}

// The inbound block set as nft lists it in this namespace (every family's), its declaration and
// elements.
std::string inboundSetText() {
  std::string listing;
  if (FILE* nft = ::popen("nft list ruleset 2>&1", "r")) {
    char chunk[4096];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, nft)) > 0;) listing.append(chunk, n);
    ::pclose(nft);
  }
  std::string sets;
  for (std::size_t at = listing.find("set inbound_blocks {"); at != std::string::npos;
       at = listing.find("set inbound_blocks {", at + 1)) {
    const std::size_t end = listing.find("\n\t}", at);
    sets += listing.substr(at, end == std::string::npos ? std::string::npos : end - at) + "\n";
  }
  return sets;
}

// The kernel's side, in the filter's namespace: the servers on the port, every connection that
// reaches the queue let through, and each refused attempt the log tells of kept.
class FilterSide {
 public:
  explicit FilterSide(std::shared_ptr<InboundPortBlocks> blocks) : blocks_(std::move(blocks)) {
    tcp_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    udp_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    ::setsockopt(tcp_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    const sockaddr_in any = ipv4("0.0.0.0", port);
    serving_ = ::bind(tcp_, reinterpret_cast<const sockaddr*>(&any), sizeof any) == 0 && ::listen(tcp_, 64) == 0 &&
               ::bind(udp_, reinterpret_cast<const sockaddr*>(&any), sizeof any) == 0;
    echo_ = std::thread([this] {
      for (;;) {
        char datagram[64];
        sockaddr_in from{};
        socklen_t length = sizeof from;
        const auto n = ::recvfrom(udp_, datagram, sizeof datagram, 0, reinterpret_cast<sockaddr*>(&from), &length);
        if (n <= 0) return;
        ::sendto(udp_, datagram, static_cast<std::size_t>(n), 0, reinterpret_cast<sockaddr*>(&from), length);
      }
    });
  }
  ~FilterSide() {
    stop();
    ::shutdown(udp_, SHUT_RDWR);
    echo_.join();
    ::close(tcp_);
    ::close(udp_);
  }

  bool start() {
    LinuxNetfilterKernel::Settings settings;
    settings.inboundBlocks = blocks_;
    settings.inboundLogGroup = logGroup;
    settings.queueCount = 1;
    kernel_ = std::make_unique<LinuxNetfilterKernel>(settings);
    NetfilterKernel::Handlers handlers;
    LinuxNetfilterKernel* kernel = kernel_.get();
    handlers.packet = [kernel](QueuedPacket packet) {
      kernel->setVerdict(packet.packetId, PacketVerdict::accept, netfilter_marks::allowed);
    };
    handlers.refusedInbound = [this](const ConnectionTuple& connection) {
      const std::lock_guard lock(mutex_);
      refused_.push_back(connection);
    };
    return serving_ && kernel_->start(std::move(handlers)).has_value();
  }
  void stop() {
    if (kernel_) kernel_->stop();
    kernel_.reset();
  }

  std::vector<ConnectionTuple> refused() const {
    const std::lock_guard lock(mutex_);
    return refused_;
  }

 private:
  std::shared_ptr<InboundPortBlocks> blocks_;
  int tcp_ = -1;
  int udp_ = -1;
  bool serving_ = false;
  std::thread echo_;
  std::unique_ptr<LinuxNetfilterKernel> kernel_;
  mutable std::mutex mutex_;
  std::vector<ConnectionTuple> refused_;
};

class InboundPortBlocksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const auto reason = testing::networkNamespacesUnavailable()) GTEST_SKIP() << "Skipped: " << *reason << ".";
    ASSERT_TRUE(filter_.valid() && remote_.valid()) << filter_.error() << remote_.error();
    VethPair pair(filter_, std::string(filterAddress) + "/24", remote_, std::string(remoteAddress) + "/24");
    ASSERT_TRUE(pair.valid()) << pair.error();
    const auto probe = filter_.run([] {
      const auto available = LinuxNetfilterKernel::available(LinuxNetfilterKernel::Settings{});
      return available ? std::string("ok") : available.error().message;
    });
    ASSERT_TRUE(probe);
    if (*probe != "ok") GTEST_SKIP() << "Skipped: the kernel lacks what the filter needs: " << *probe;
  }

  // Runs `body` in the filter's namespace; its lines of key=value come back as a map.
  std::map<std::string, std::string> inFilter(const std::function<void(std::ostringstream&)>& body) {
    const auto text = filter_.run(
        [&] {
          std::ostringstream report;
          body(report);
          return report.str();
        },
        60s);
    EXPECT_TRUE(text) << "the child in the filter's namespace crashed or took too long";
    std::map<std::string, std::string> values;
    std::istringstream lines(text.value_or(""));
    for (std::string line; std::getline(lines, line);) {
      if (const auto at = line.find('='); at != std::string::npos) values[line.substr(0, at)] = line.substr(at + 1);
    }
    return values;
  }

  std::string fromRemoteTCP() const {
    return fromNamespace(remote_.name(), [] { return tcpConnect(filterAddress, port); });
  }
  std::string fromRemoteUDP() const {
    return fromNamespace(remote_.name(), [] { return udpProbe(filterAddress, port); });
  }

  NetworkNamespace filter_;
  NetworkNamespace remote_;
};

const InboundPortBlock tcpForever{IPPROTO_TCP, port, std::nullopt};
const InboundPortBlock udpForever{IPPROTO_UDP, port, std::nullopt};

TEST_F(InboundPortBlocksTest, ABlockedPortRefusesTheNetworkAtOnceButNeverLoopback) {
  auto found = inFilter([this](std::ostringstream& report) {
    auto blocks = std::make_shared<InboundPortBlocks>();
    FilterSide side(blocks);
    if (!side.start()) {
      report << "started=no\n";
      return;
    }
    report << "openTCP=" << fromRemoteTCP() << "\nopenUDP=" << fromRemoteUDP() << '\n';
    report << "set=" << blocks->set({tcpForever, udpForever}) << '\n';
    const auto before = std::chrono::steady_clock::now();
    report << "blockedTCP=" << fromRemoteTCP() << '\n';
    report << "blockedTCPms="
           << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - before).count()
           << '\n';
    report << "blockedUDP=" << fromRemoteUDP() << '\n';
    // Over loopback, also to the address of the veth end itself.
    report << "loopback=" << tcpConnect("127.0.0.1", port) << "\nownAddress=" << tcpConnect(filterAddress, port)
           << "\nloopbackUDP=" << udpProbe("127.0.0.1", port) << '\n';
    (void)testing::eventually([&] { return side.refused().size() >= 2; }, 5ms, 3s);
    const auto refused = side.refused();
    bool tcpTold = false, udpTold = false, allRemote = true;
    for (const ConnectionTuple& tuple : refused) {
      char source[INET_ADDRSTRLEN] = {};
      ::inet_ntop(AF_INET, tuple.source.data(), source, sizeof source);
      allRemote = allRemote && std::string(source) == remoteAddress && tuple.destinationPort == port;
      tcpTold = tcpTold || tuple.protocol == IPPROTO_TCP;
      udpTold = udpTold || tuple.protocol == IPPROTO_UDP;
    }
    report << "toldTCP=" << tcpTold << "\ntoldUDP=" << udpTold << "\ntoldRemoteOnly=" << allRemote << '\n';
    // Lifting one transport leaves the other blocked.
    blocks->set({udpForever});
    report << "liftedTCP=" << fromRemoteTCP() << "\nstillUDP=" << fromRemoteUDP() << '\n';
    blocks->set({});
    report << "liftedUDP=" << fromRemoteUDP() << '\n';
  });
  EXPECT_EQ(found["openTCP"], "connected");
  EXPECT_EQ(found["openUDP"], "echoed");
  EXPECT_EQ(found["set"], "1");
  EXPECT_EQ(found["blockedTCP"], "refused");
  EXPECT_LT(std::stol(found["blockedTCPms"].empty() ? "99999" : found["blockedTCPms"]), 1000);
  EXPECT_EQ(found["blockedUDP"], "refused");
  EXPECT_EQ(found["loopback"], "connected");
  EXPECT_EQ(found["ownAddress"], "connected");
  EXPECT_EQ(found["loopbackUDP"], "echoed");
  EXPECT_EQ(found["toldTCP"], "1");
  EXPECT_EQ(found["toldUDP"], "1");
  EXPECT_EQ(found["toldRemoteOnly"], "1");
  EXPECT_EQ(found["liftedTCP"], "connected");
  EXPECT_EQ(found["stillUDP"], "refused");
  EXPECT_EQ(found["liftedUDP"], "echoed");
}

TEST_F(InboundPortBlocksTest, ATimedBlockOpensByItselfWhenItEnds) {
  auto found = inFilter([this](std::ostringstream& report) {
    auto blocks = std::make_shared<InboundPortBlocks>();
    FilterSide side(blocks);
    if (!side.start()) {
      report << "started=no\n";
      return;
    }
    const auto start = std::chrono::steady_clock::now();
    // An end already past is no block at all.
    blocks->set({InboundPortBlock{IPPROTO_TCP, port, Date::now() - 1}});
    report << "pastEnd=" << fromRemoteTCP() << '\n';
    blocks->set({InboundPortBlock{IPPROTO_TCP, port, Date::now() + 3}});
    report << "during=" << fromRemoteTCP() << '\n';
    std::this_thread::sleep_until(start + 2500ms);
    report << "justBefore=" << fromRemoteTCP() << '\n';
    std::this_thread::sleep_until(start + 3600ms);
    report << "after=" << fromRemoteTCP() << '\n';
  });
  EXPECT_EQ(found["pastEnd"], "connected");
  EXPECT_EQ(found["during"], "refused");
  EXPECT_EQ(found["justBefore"], "refused");
  EXPECT_EQ(found["after"], "connected");
}

// The kernel's timeouts stand still while the machine sleeps, so the set holds none: the filter
// removes the element when the block is due, and one that fell due while it was stopped is not
// put back at its next start.
TEST_F(InboundPortBlocksTest, ATimedBlockIsAnElementWithoutATimeoutThatTheFilterRemovesWhenDue) {
  auto found = inFilter([this](std::ostringstream& report) {
    auto blocks = std::make_shared<InboundPortBlocks>();
    FilterSide side(blocks);
    if (!side.start()) {
      report << "started=no\n";
      return;
    }
    const auto start = std::chrono::steady_clock::now();
    blocks->set({InboundPortBlock{IPPROTO_TCP, port, Date::now() + 2}});
    std::string held = inboundSetText();
    report << "heldElement=" << (held.find("tcp . " + std::to_string(port)) != std::string::npos) << '\n';
    report << "heldTimeout=" << (held.find("timeout") != std::string::npos) << '\n';
    report << "heldExpires=" << (held.find("expires") != std::string::npos) << '\n';
    report << "during=" << fromRemoteTCP() << '\n';
    std::this_thread::sleep_until(start + 2600ms);
    report << "afterElement=" << (inboundSetText().find(std::to_string(port)) != std::string::npos) << '\n';
    report << "after=" << fromRemoteTCP() << '\n';

    // Due while the kernel is stopped: the next start leaves it out.
    blocks->set({InboundPortBlock{IPPROTO_TCP, port, Date::now() + 1}, udpForever});
    side.stop();
    std::this_thread::sleep_until(start + 4000ms);
    report << "restarted=" << side.start() << '\n';
    held = inboundSetText();
    report << "restartedTCPElement=" << (held.find("tcp . " + std::to_string(port)) != std::string::npos)
           << "\nrestartedUDPElement=" << (held.find("udp . " + std::to_string(port)) != std::string::npos) << '\n';
    report << "restartedTCP=" << fromRemoteTCP() << "\nrestartedUDP=" << fromRemoteUDP() << '\n';
  });
  EXPECT_EQ(found["heldElement"], "1");
  EXPECT_EQ(found["heldTimeout"], "0");
  EXPECT_EQ(found["heldExpires"], "0");
  EXPECT_EQ(found["during"], "refused");
  EXPECT_EQ(found["afterElement"], "0");
  EXPECT_EQ(found["after"], "connected");
  EXPECT_EQ(found["restarted"], "1");
  EXPECT_EQ(found["restartedTCPElement"], "0");
  EXPECT_EQ(found["restartedUDPElement"], "1");
  EXPECT_EQ(found["restartedTCP"], "connected");
  EXPECT_EQ(found["restartedUDP"], "refused");
}

TEST_F(InboundPortBlocksTest, OnlyTheFirstBlockOfATransportAndPortCountsAsInTheFiltersOwnCheck) {
  auto found = inFilter([this](std::ostringstream& report) {
    auto blocks = std::make_shared<InboundPortBlocks>();
    FilterSide side(blocks);
    if (!side.start()) {
      report << "started=no\n";
      return;
    }
    const InboundPortBlock ended{IPPROTO_TCP, port, Date::now() - 1};
    blocks->set({ended, tcpForever});
    report << "endedFirst=" << fromRemoteTCP() << '\n';
    blocks->set({tcpForever, ended});
    report << "foreverFirst=" << fromRemoteTCP() << '\n';
    // Another transport of the port is a block of its own.
    blocks->set({ended, udpForever, tcpForever});
    report << "otherTransportTCP=" << fromRemoteTCP() << "\notherTransportUDP=" << fromRemoteUDP() << '\n';
  });
  EXPECT_EQ(found["endedFirst"], "connected");
  EXPECT_EQ(found["foreverFirst"], "refused");
  EXPECT_EQ(found["otherTransportTCP"], "connected");
  EXPECT_EQ(found["otherTransportUDP"], "refused");
}

TEST_F(InboundPortBlocksTest, ARestartedKernelBlocksAgainAndAStoppedOneLeavesNothingBehind) {
  auto found = inFilter([this](std::ostringstream& report) {
    auto blocks = std::make_shared<InboundPortBlocks>();
    // Set before any table exists: kept, and put in at start.
    blocks->set({tcpForever});
    {
      FilterSide side(blocks);
      report << "started=" << side.start() << "\nfirstRun=" << fromRemoteTCP() << '\n';
      side.stop();
      report << "stopped=" << fromRemoteTCP() << '\n';
      report << "changedWhileStopped=" << blocks->set({tcpForever, udpForever}) << '\n';
      report << "restarted=" << side.start() << "\nsecondRunTCP=" << fromRemoteTCP()
             << "\nsecondRunUDP=" << fromRemoteUDP() << '\n';
    }
  });
  EXPECT_EQ(found["started"], "1");
  EXPECT_EQ(found["firstRun"], "refused");
  EXPECT_EQ(found["stopped"], "connected");
  EXPECT_EQ(found["changedWhileStopped"], "1");
  EXPECT_EQ(found["restarted"], "1");
  EXPECT_EQ(found["secondRunTCP"], "refused");
  EXPECT_EQ(found["secondRunUDP"], "refused");
}

}  // namespace
}  // namespace corvane
