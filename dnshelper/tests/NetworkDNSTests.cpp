// Setting servers on several services all or none, on the recording stand-in.

#include <gtest/gtest.h>

#include "RecordingNetworkDNS.hpp"
#include "corvane/dnshelper/NetworkDNS.hpp"

namespace corvane {
namespace {

using Servers = std::vector<std::string>;

struct AllOrNoneCase {
  const char* name;
  std::vector<std::string> services;
  std::set<std::string, std::less<>> missing;
  std::set<std::string, std::less<>> refusing;
  std::set<std::string, std::less<>> refusingAfterOne;
  // Expected: nullopt when it succeeds, else the error's kind and message.
  std::optional<NetworkDNSError> error;
  std::vector<std::string> sets;
  std::map<std::string, Servers, std::less<>> after;
};

const Servers local{"127.0.0.1"};

class SetDNSServersTest : public ::testing::TestWithParam<AllOrNoneCase> {};

TEST_P(SetDNSServersTest, ChangesAllOrPutsBackTheOnesAlreadyChanged) {
  const AllOrNoneCase& c = GetParam();
  testing::RecordingNetworkDNS dns;
  dns.servers = {{"wired", {"192.0.2.1"}}, {"wifi", {}}, {"vpn", {"198.51.100.7", "2001:db8::53"}}};
  dns.missing = c.missing;
  dns.refusing = c.refusing;
  dns.refusingAfterOne = c.refusingAfterOne;

  auto result = setDNSServers(dns, local, c.services);

  if (c.error) {
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), *c.error);
  } else {
    EXPECT_TRUE(result) << result.error().message;
  }
  EXPECT_EQ(dns.sets, c.sets);
  for (const auto& [service, servers] : c.after) EXPECT_EQ(dns.servers[service], servers) << service;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SetDNSServersTest,
    ::testing::Values(
        AllOrNoneCase{"every_service_changes",
                      {"wired", "wifi", "vpn"},
                      {},
                      {},
                      {},
                      std::nullopt,
                      {"wired=127.0.0.1", "wifi=127.0.0.1", "vpn=127.0.0.1"},
                      {{"wired", local}, {"wifi", local}, {"vpn", local}}},
        AllOrNoneCase{"no_services_change_nothing", {}, {}, {}, {}, std::nullopt, {}, {{"wired", {"192.0.2.1"}}}},
        AllOrNoneCase{"a_failure_midway_puts_the_earlier_ones_back_in_reverse_order",
                      {"wired", "wifi", "vpn"},
                      {},
                      {"vpn"},
                      {},
                      NetworkDNSError{NetworkDNSError::Kind::failed, "vpn refused its DNS servers."},
                      {"wired=127.0.0.1", "wifi=127.0.0.1", "wifi=", "wired=192.0.2.1"},
                      {{"wired", {"192.0.2.1"}}, {"wifi", {}}, {"vpn", {"198.51.100.7", "2001:db8::53"}}}},
        AllOrNoneCase{"an_unknown_service_keeps_its_kind_and_stops_the_rest",
                      {"wired", "gone", "vpn"},
                      {"gone"},
                      {},
                      {},
                      NetworkDNSError{NetworkDNSError::Kind::unknownService, "No network service gone."},
                      {"wired=127.0.0.1", "wired=192.0.2.1"},
                      {{"wired", {"192.0.2.1"}}, {"vpn", {"198.51.100.7", "2001:db8::53"}}}},
        AllOrNoneCase{"a_first_failure_changes_nothing",
                      {"vpn", "wired"},
                      {},
                      {"vpn"},
                      {},
                      NetworkDNSError{NetworkDNSError::Kind::failed, "vpn refused its DNS servers."},
                      {},
                      {{"wired", {"192.0.2.1"}}}},
        AllOrNoneCase{"services_that_cannot_be_put_back_are_named",
                      {"wired", "wifi", "vpn", "gone"},
                      {"gone"},
                      {},
                      {"wired", "vpn"},
                      NetworkDNSError{NetworkDNSError::Kind::unknownService,
                                      "No network service gone. The earlier DNS servers of wired and vpn could not be "
                                      "put back."},
                      {"wired=127.0.0.1", "wifi=127.0.0.1", "vpn=127.0.0.1", "wifi="},
                      {{"wifi", {}}}},
        AllOrNoneCase{"a_service_named_twice_gets_its_first_servers_back",
                      {"wired", "wired", "vpn"},
                      {},
                      {"vpn"},
                      {},
                      NetworkDNSError{NetworkDNSError::Kind::failed, "vpn refused its DNS servers."},
                      {"wired=127.0.0.1", "wired=127.0.0.1", "wired=192.0.2.1"},
                      {{"wired", {"192.0.2.1"}}}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace corvane
