// The watchdog's query bytes, and its probe against a small UDP server on loopback that answers
// with the wrong id, a failure code and finally an acceptable answer.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <thread>

#include "corvane/dnshelper/LocalDNSWatchdog.hpp"
#include "corvane/platform/helpers/FileDescriptor.hpp"
#include "corvane/shared/dns/DNSMessage.hpp"

namespace corvane {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes header(std::uint16_t id) {
  return {static_cast<std::uint8_t>(id >> 8), static_cast<std::uint8_t>(id & 0xff), 0x01, 0x00, 0, 1, 0, 0, 0, 0, 0, 0};
}

Bytes concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct QueryCase {
  const char* name;
  std::uint16_t id;
  std::string domain;
  Bytes question;
};

class DNSQueryTest : public ::testing::TestWithParam<QueryCase> {};

TEST_P(DNSQueryTest, WritesOneRecursiveAQuestion) {
  const QueryCase& c = GetParam();
  const Bytes query = makeDNSQuery(c.id, c.domain);
  EXPECT_EQ(query, concat(header(c.id), concat(c.question, {0, 0, 1, 0, 1})));
  // What we send is a query our own reader takes.
  const auto parsed = parseDNSQuery(query);
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(parsed->first, c.id);
}

const std::string seventy(70, 'x');

INSTANTIATE_TEST_SUITE_P(Cases, DNSQueryTest,
                         ::testing::Values(QueryCase{"plain", 0x1234, "example.com",
                                                     concat(concat({7}, Bytes{'e', 'x', 'a', 'm', 'p', 'l', 'e'}),
                                                            {3, 'c', 'o', 'm'})},
                                           QueryCase{"empty_labels_skipped", 0xfffe, ".a..b.", {1, 'a', 1, 'b'}},
                                           QueryCase{"long_label_cut_to_63", 1, seventy + ".c",
                                                     concat(concat({63}, Bytes(63, 'x')), {1, 'c'})}),
                         [](const auto& info) { return std::string(info.param.name); });

// A server on 127.0.0.1 that answers each query with the given replies in order: 'w' a wrong id,
// 'f' a server failure, 'r' refused, 'n' no such name, 'o' an answer without error.
class LoopbackResponder {
 public:
  explicit LoopbackResponder(std::string replies) : replies_(std::move(replies)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(socket_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(socket_.get(), reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~LoopbackResponder() { thread_.join(); }
  std::uint16_t port() const { return port_; }

 private:
  void serve() {
    pollfd ready{socket_.get(), POLLIN, 0};
    if (::poll(&ready, 1, 5000) != 1) return;
    std::uint8_t buffer[512];
    sockaddr_in from{};
    socklen_t length = sizeof from;
    const ssize_t got =
        ::recvfrom(socket_.get(), buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
    if (got < 12) return;
    for (char reply : replies_) {
      Bytes answer(buffer, buffer + got);
      answer[2] |= 0x80;
      if (reply == 'w') answer[1] ^= 0x5a;
      const std::uint8_t code = reply == 'f' ? 2 : reply == 'r' ? 5 : reply == 'n' ? 3 : 0;
      answer[3] = static_cast<std::uint8_t>((answer[3] & 0xf0) | code);
      ::sendto(socket_.get(), answer.data(), answer.size(), 0, reinterpret_cast<sockaddr*>(&from), length);
    }
  }

  FileDescriptor socket_{::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)};
  std::string replies_;
  std::uint16_t port_ = 0;
  std::thread thread_;
};

struct ProbeCase {
  const char* name;
  std::string replies;
  bool answered;
};

class DNSProbeTest : public ::testing::TestWithParam<ProbeCase> {};

TEST_P(DNSProbeTest, CountsOnlyItsOwnAnswerWithoutAnError) {
  LoopbackResponder responder(GetParam().replies);
  const std::optional<double> probe = probeDNS("127.0.0.1", responder.port(), std::chrono::milliseconds(400));
  EXPECT_EQ(probe.has_value(), GetParam().answered);
  if (probe) {
    EXPECT_GE(*probe, 0.0);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, DNSProbeTest,
                         ::testing::Values(ProbeCase{"no_error", "o", true}, ProbeCase{"no_such_name", "n", true},
                                           ProbeCase{"ignored_replies_then_an_answer", "wfro", true},
                                           ProbeCase{"only_foreign_and_failing", "wfr", false},
                                           ProbeCase{"silence", "", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DNSProbeHostTest, AHostThatIsNotIPv4IsNoAnswer) { EXPECT_EQ(probeDNS("localhost", 53), std::nullopt); }

}  // namespace
}  // namespace corvane
