#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>

#include "corvane/shared/records/IPNetwork.hpp"

namespace corvane {
namespace {

TEST(IPNetwork, ParsesCidrTable) {
  struct Case {
    std::string text;
    std::optional<std::string> description;  // nothing: refused
  } cases[] = {
      {"10.0.0.0/8", "10.0.0.0/8"},
      {"10.1.2.3/8", "10.1.2.3/8"},
      {"1.2.3.4/032", "1.2.3.4/32"},
      {"1.2.3.4/0", "1.2.3.4/0"},
      {"::/0", "::/0"},
      {"::1/128", "::1/128"},
      {"::ffff:192.168.0.0/112", "192.168.0.0/16"},
      {"::ffff:192.168.0.0/96", "192.168.0.0/0"},
      {"::ffff:192.168.0.0/128", "192.168.0.0/32"},
      {"::ffff:192.168.0.0/80", "::ffff:192.168.0.0/80"},
      {"1.2.3.4/33", std::nullopt},
      {"::1/129", std::nullopt},
      {"1.2.3.4/-1", std::nullopt},
      {"1.2.3.4/+8", std::nullopt},
      {"1.2.3.4/0008", std::nullopt},
      {"1.2.3.4/", std::nullopt},
      {"/24", std::nullopt},
      {"1.2.3.4", std::nullopt},
      {"1.2.3.4//24", std::nullopt},
      {"1.2.3.4/24/8", std::nullopt},
      {"1.2.3.4/ 8", std::nullopt},
      {" 1.2.3.4/8", std::nullopt},
      {"1.2.3.4/8 ", std::nullopt},
      {"host/8", std::nullopt},
  };
  for (const Case& c : cases) {
    std::optional<IPNetwork> network = IPNetwork::parse(c.text);
    ASSERT_EQ(network.has_value(), c.description.has_value()) << c.text;
    if (network) {
      EXPECT_EQ(network->description(), *c.description) << c.text;
    }
  }
}

TEST(IPNetwork, MakeChecksPrefixByFamily) {
  EXPECT_TRUE(IPNetwork::make("1.2.3.4", 32));
  EXPECT_FALSE(IPNetwork::make("1.2.3.4", 33));
  EXPECT_TRUE(IPNetwork::make("::", 128));
  EXPECT_FALSE(IPNetwork::make("::", 129));
  EXPECT_FALSE(IPNetwork::make("::", -1));
  EXPECT_FALSE(IPNetwork::make("1.2.3.4", INT64_MIN));
  EXPECT_FALSE(IPNetwork::make("1.2.3.4", INT64_MAX));
  EXPECT_FALSE(IPNetwork::make("nope", 8));
  IPNetwork mapped = *IPNetwork::make("::ffff:10.0.0.0", 104);
  EXPECT_EQ(mapped.base(), IPAddress::v4(0x0A000000));
  EXPECT_EQ(mapped.prefix(), 8);
}

TEST(IPNetwork, ContainsTable) {
  struct Case {
    const char* network;
    const char* address;
    bool contained;
  } cases[] = {
      {"10.0.0.0/8", "10.255.0.1", true},
      {"10.0.0.0/8", "11.0.0.1", false},
      {"10.1.2.3/8", "10.255.0.1", true},
      {"10.1.2.3/8", "11.0.0.1", false},
      {"10.0.0.0/8", "::ffff:10.0.0.1", false},  // callers unmap first
      {"192.168.1.1/32", "192.168.1.1", true},
      {"192.168.1.1/32", "192.168.1.2", false},
      {"192.168.1.0/31", "192.168.1.1", true},
      {"128.0.0.0/1", "127.255.255.255", false},
      {"128.0.0.0/1", "200.0.0.1", true},
      {"0.0.0.0/0", "0.0.0.0", true},
      {"0.0.0.0/0", "255.255.255.255", true},
      {"0.0.0.0/0", "::", false},
      {"0.0.0.0/0", "::ffff:1.2.3.4", false},
      {"::/0", "2001:db8::1", true},
      {"::/0", "::ffff:1.2.3.4", true},
      {"::/0", "1.2.3.4", false},
      {"::/1", "1.2.3.4", true},
      {"::/1", "255.255.255.255", true},
      {"::/1", "8000::", false},
      {"::ffff:0:0/96", "1.2.3.4", true},  // becomes 0.0.0.0/0
      {"::ffff:0:0/96", "::1", false},
      {"::ffff:0:0/95", "1.2.3.4", true},
      {"::ffff:0:0/95", "::1", false},
      {"2001:db8::/32", "2001:db8:ffff::1", true},
      {"2001:db8::/32", "2001:db9::1", false},
      {"2001:db8::/64", "2001:db8::ffff:ffff:ffff:ffff", true},
      {"2001:db8::/64", "2001:db8:0:1::", false},
      {"2001:db8::/65", "2001:db8::7fff:ffff:ffff:ffff", true},
      {"2001:db8::/65", "2001:db8::8000:0:0:0", false},
      {"2001:db8::1/128", "2001:db8::1", true},
      {"2001:db8::1/128", "2001:db8::2", false},
      {"2001:db8::/127", "2001:db8::1", true},
      {"2001:db8::/127", "2001:db8::2", false},
  };
  for (const Case& c : cases) {
    std::optional<IPNetwork> network = IPNetwork::parse(c.network);
    ASSERT_TRUE(network) << c.network;
    EXPECT_EQ(network->contains(*IPAddress::parse(c.address)), c.contained) << c.network << " " << c.address;
  }
}

TEST(IPNetwork, EqualityKeepsWrittenBase) {
  IPNetwork a = *IPNetwork::parse("10.1.2.3/8");
  IPNetwork b = *IPNetwork::parse("10.0.0.0/8");
  EXPECT_NE(a, b);
  EXPECT_EQ(a, *IPNetwork::make("10.1.2.3", 8));
  EXPECT_NE(*IPNetwork::parse("10.0.0.0/8"), *IPNetwork::parse("10.0.0.0/9"));
  std::unordered_set<IPNetwork> set{a, b, *IPNetwork::parse("10.0.0.0/9"), *IPNetwork::parse("::ffff:10.0.0.0/104")};
  EXPECT_EQ(set.size(), 3u);  // the mapped /104 is 10.0.0.0/8
}

}  // namespace
}  // namespace corvane
