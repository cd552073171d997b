// The default interfaces as the kernel's route lookup gives them: replies read by table, then the
// kernel's own answers inside network namespaces of the test's own with a plain default route, a
// tunnel's two /1 routes and a firewall-mark rule as wg-quick sets it (root only).

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <libmnl/libmnl.h>
#include <linux/rtnetlink.h>

#include <vector>

#include "corvane/platform/interfaces/DefaultRoutes.hpp"
#include "corvane/testsupport/NetworkNamespace.hpp"

namespace corvane {
namespace {

// A reply as the kernel writes one: the route message with the attributes asked for.
std::vector<std::uint8_t> reply(std::uint16_t type, int family, std::optional<std::uint32_t> interface,
                                std::optional<std::string> gateway) {
  std::vector<std::uint8_t> buffer(512);
  nlmsghdr* message = mnl_nlmsg_put_header(buffer.data());
  message->nlmsg_type = type;
  auto* route = static_cast<rtmsg*>(mnl_nlmsg_put_extra_header(message, sizeof(rtmsg)));
  route->rtm_family = static_cast<unsigned char>(family);
  route->rtm_table = RT_TABLE_MAIN;
  std::uint8_t destination[16] = {1, 1, 1, 1};
  mnl_attr_put(message, RTA_DST, family == AF_INET ? 4 : 16, destination);
  if (interface) mnl_attr_put_u32(message, RTA_OIF, *interface);
  if (gateway) {
    std::uint8_t address[16];
    ::inet_pton(family, gateway->c_str(), address);
    mnl_attr_put(message, RTA_GATEWAY, family == AF_INET ? 4 : 16, address);
  }
  buffer.resize(message->nlmsg_len);
  return buffer;
}

TEST(DefaultRoutes, RepliesReadByTable) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> message;
    std::optional<DefaultRoute> expected;
  };
  std::vector<Case> cases{
      {"a route through a gateway", reply(RTM_NEWROUTE, AF_INET, 4, "10.0.0.1"), DefaultRoute{4, "", "10.0.0.1"}},
      {"a route onto a tunnel", reply(RTM_NEWROUTE, AF_INET, 9, std::nullopt), DefaultRoute{9, "", std::nullopt}},
      {"IPv6", reply(RTM_NEWROUTE, AF_INET6, 2, "fe80::1"), DefaultRoute{2, "", "fe80::1"}},
      {"no interface", reply(RTM_NEWROUTE, AF_INET, std::nullopt, "10.0.0.1"), std::nullopt},
      {"an error instead of a route", reply(NLMSG_ERROR, AF_INET, 4, std::nullopt), std::nullopt},
      {"nothing", {}, std::nullopt},
  };
  std::vector<std::uint8_t> cut = reply(RTM_NEWROUTE, AF_INET, 4, "10.0.0.1");
  cut.resize(cut.size() - 3);
  cases.push_back({"cut short", cut, std::nullopt});
  for (const Case& c : cases) EXPECT_EQ(DefaultRoutes::parseReply(c.message), c.expected) << c.what;
}

class DefaultRoutesInNamespaces : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto why = testing::networkNamespacesUnavailable()) GTEST_SKIP() << *why;
    pair_.emplace("10.203.19.1", "10.203.19.2");
    ASSERT_TRUE(pair_->ok()) << pair_->error();
    const std::string made = pair_->client.shell(
        "ip route add default via 10.203.19.2 && ip tuntap add dev cvtun0 mode tun && "
        "ip addr add 10.203.20.1 peer 10.203.20.2 dev cvtun0 && ip link set cvtun0 up && echo ok");
    ASSERT_NE(made.find("ok"), std::string::npos) << made;
  }
  // The reading in the client's namespace, as "name gateway" per family ("-" for none).
  std::string reading() {
    const auto text = pair_->client.run([] {
      const DefaultRoutes routes = DefaultRoutes::read();
      auto describe = [](const std::optional<DefaultRoute>& route) {
        return route ? route->interfaceName + " " + route->gateway.value_or("-") : std::string("none");
      };
      return describe(routes.v4) + " / " + describe(routes.v6);
    });
    return text.value_or("no answer");
  }
  std::optional<testing::LinkedNamespaces> pair_;
};

TEST_F(DefaultRoutesInNamespaces, TheKernelsChoiceFollowsTunnelsAndPolicyRules) {
  EXPECT_EQ(reading(), "cvveth 10.203.19.2 / none") << "the plain default route; no IPv6 route at all";

  // OpenVPN's way: two /1 routes over the tunnel beat the default route.
  ASSERT_NE(pair_->client.shell("ip route add 0.0.0.0/1 dev cvtun0 && ip route add 128.0.0.0/1 dev cvtun0 && echo ok")
                .find("ok"),
            std::string::npos);
  EXPECT_EQ(reading(), "cvtun0 - / none");
  ASSERT_NE(pair_->client.shell("ip route del 0.0.0.0/1 && ip route del 128.0.0.0/1 && echo ok").find("ok"),
            std::string::npos);
  EXPECT_EQ(reading(), "cvveth 10.203.19.2 / none");

  // wg-quick's way: the main table keeps its default route; a rule sends unmarked packets to a
  // table of the tunnel's.
  ASSERT_NE(pair_->client
                .shell("ip route add default dev cvtun0 table 51820 && "
                       "ip rule add not fwmark 51820 table 51820 && echo ok")
                .find("ok"),
            std::string::npos);
  EXPECT_EQ(reading(), "cvtun0 - / none");
}

}  // namespace
}  // namespace corvane
