#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <vector>

#include <optional>
#include <string>
#include <unordered_set>

#include "corvane/shared/records/IPAddress.hpp"

namespace corvane {
namespace {

TEST(IPAddress, ParsesAndWritesCanonicalText) {
  struct Case {
    std::string text;
    IPAddress expected;
    std::string description;
  } cases[] = {
      {"10.0.0.1", IPAddress::v4(0x0A000001), "10.0.0.1"},
      {"0.0.0.0", IPAddress::v4(0), "0.0.0.0"},
      {"255.255.255.255", IPAddress::v4(0xFFFFFFFF), "255.255.255.255"},
      {"::1", IPAddress::v6(0, 1), "::1"},
      {"::", IPAddress::v6(0, 0), "::"},
      {"2001:DB8:0:0:0:0:0:1", IPAddress::v6(0x20010DB800000000ULL, 1), "2001:db8::1"},
      {"fe80::1:2", IPAddress::v6(0xFE80000000000000ULL, 0x0000000000010002ULL), "fe80::1:2"},
      {"::ffff:1.2.3.4", IPAddress::v6(0, 0x0000FFFF01020304ULL), "::ffff:1.2.3.4"},
      {"::FFFF:0102:0304", IPAddress::v6(0, 0x0000FFFF01020304ULL), "::ffff:1.2.3.4"},
  };
  for (const Case& c : cases) {
    std::optional<IPAddress> parsed = IPAddress::parse(c.text);
    ASSERT_TRUE(parsed) << c.text;
    EXPECT_EQ(*parsed, c.expected) << c.text;
    EXPECT_EQ(parsed->description(), c.description) << c.text;
  }
}

TEST(IPAddress, RefusesWhatIsNotAnAddress) {
  for (std::string text :
       {"", " 10.0.0.1", "10.0.0.1 ", "[::1]", "10.0.0.1:80", "[::1]:443", "fe80::1%en0", "fe80::1%1", "10.0.0",
        "10.0.0.256", "010.0.0.1", "1.2.3.4.5", "example.com", "::g", "1::2::3", "0x0A000001"}) {
    EXPECT_FALSE(IPAddress::parse(text)) << text;
  }
  EXPECT_FALSE(IPAddress::parse(std::string("1.2.3.4\0junk", 12)));
  EXPECT_FALSE(IPAddress::parse(std::string("::1\0", 4)));
}

TEST(IPAddress, MappedAddressStaysV6UntilUnmapped) {
  IPAddress mapped = *IPAddress::parse("::ffff:1.2.3.4");
  IPAddress plain = *IPAddress::parse("1.2.3.4");
  EXPECT_TRUE(mapped.isV6());
  EXPECT_TRUE(mapped.isIPv4Mapped());
  EXPECT_NE(mapped, plain);
  EXPECT_EQ(mapped.unmapped(), plain);
  EXPECT_EQ(mapped.unmapped().description(), "1.2.3.4");
  EXPECT_EQ(plain.mapped(), mapped);

  // Not mapped: the IPv4-compatible form, a wrong marker and a set high half.
  for (const char* text : {"::1.2.3.4", "::fffe:1.2.3.4", "1::ffff:1.2.3.4", "::1:ffff:1.2.3.4"}) {
    IPAddress other = *IPAddress::parse(text);
    EXPECT_FALSE(other.isIPv4Mapped()) << text;
    EXPECT_EQ(other.unmapped(), other) << text;
  }
  EXPECT_EQ(plain.unmapped(), plain);
}

TEST(IPAddress, CanonicalTextUnmaps) {
  EXPECT_EQ(IPAddress::canonicalText("::ffff:10.0.0.1"), "10.0.0.1");
  EXPECT_EQ(IPAddress::canonicalText("2001:0DB8::0001"), "2001:db8::1");
  EXPECT_EQ(IPAddress::canonicalText("10.0.0.1"), "10.0.0.1");
  EXPECT_EQ(IPAddress::canonicalText("host"), std::nullopt);
}

// An IPv4 text is kept as it came only where it is the very text inet_ntop writes for it; every
// other text without a colon is no address.
TEST(IPAddress, CanonicalTextOfADottedQuadIsWhatInetNtopWrites) {
  for (const char* text :
       {"93.184.216.34", "0.0.0.0",  "255.255.255.255", "10.0.0.1", "1.22.133.4",  "010.0.0.1", "10.0.0.01",
        "256.1.1.1",     "1.2.3",    "1.2.3.4.5",       "1.2.3.4.", ".1.2.3",      "1..2.3",    "1.2.3.1000",
        "1.2.3.-4",      "1.2.3.4 ", " 1.2.3.4",        "",         "example.com", "1.2.3.4a"}) {
    std::uint8_t raw[4];
    char written[INET_ADDRSTRLEN] = {};
    const std::optional<std::string> expected =
        ::inet_pton(AF_INET, text, raw) == 1 && ::inet_ntop(AF_INET, raw, written, sizeof written)
            ? std::optional<std::string>(written)
            : std::nullopt;
    EXPECT_EQ(IPAddress::canonicalText(text), expected) << text;
  }
}

TEST(IPAddress, BytesRoundTrip) {
  for (const char* text : {"1.2.3.4", "2001:db8:1:2:3:4:5:6", "::ffff:9.8.7.6"}) {
    IPAddress a = *IPAddress::parse(text);
    std::array<std::uint8_t, 16> raw = a.bytes();
    IPAddress back = a.isV4() ? IPAddress::fromBytes(std::span<const std::uint8_t, 4>(raw.data(), 4))
                              : IPAddress::fromBytes(std::span<const std::uint8_t, 16>(raw.data(), 16));
    EXPECT_EQ(back, a) << text;
  }
  EXPECT_EQ(IPAddress::v4(0x0A000001).bytes()[0], 10);
  EXPECT_EQ(IPAddress::v4(0x0A000001).bytes()[3], 1);
}

TEST(IPAddress, Loopback) {
  for (const char* text : {"127.0.0.1", "127.255.0.9", "::1"})
    EXPECT_TRUE(IPAddress::parse(text)->isLoopback()) << text;
  for (const char* text : {"128.0.0.1", "::", "::ffff:127.0.0.1", "::2"}) {
    EXPECT_FALSE(IPAddress::parse(text)->isLoopback()) << text;
  }
}

TEST(IPAddress, FamiliesNeverEqualAndHashApart) {
  // The same payload word in both families must not meet in a table.
  std::unordered_set<IPAddress> set{IPAddress::v4(1), IPAddress::v6(0, 1), IPAddress::v6(1, 0)};
  EXPECT_EQ(set.size(), 3u);
  EXPECT_TRUE(set.contains(*IPAddress::parse("::1")));
  EXPECT_TRUE(set.contains(*IPAddress::parse("0.0.0.1")));
  EXPECT_NE(std::hash<IPAddress>{}(IPAddress::v6(0, 1)), std::hash<IPAddress>{}(IPAddress::v6(1, 0)));
  EXPECT_LT(IPAddress::v4(0xFFFFFFFF), IPAddress::v6(0, 0));
}

}  // namespace
}  // namespace corvane

namespace corvane {
namespace {

// The dotted-quad fast path must accept exactly what inet_pton(AF_INET) accepts.
TEST(IPAddressFastPath, AgreesWithInetPton) {
  const char* pieces[] = {"0", "1", "01", "00", "9", "10", "99", "255", "256", "000", "1000", "", "a", " ", "-1", "+1"};
  std::vector<std::string> texts = {"1.2.3.4.", ".1.2.3.4", "1..2.3", "1.2.3", "1.2.3.4.5", "1.2.3.4 ", "0x1.2.3.4"};
  for (const char* a : pieces) {
    for (const char* b : pieces) {
      texts.push_back(std::string(a) + "." + b + ".3.4");
      texts.push_back(std::string("1.2.") + a + "." + b);
    }
  }
  for (const std::string& text : texts) {
    in_addr expected{};
    const bool valid = inet_pton(AF_INET, text.c_str(), &expected) == 1;
    std::optional<IPAddress> parsed = IPAddress::parse(text);
    const bool parsedV4 = parsed && parsed->isV4();
    EXPECT_EQ(parsedV4, valid) << "\"" << text << "\"";
    if (valid && parsedV4) {
      EXPECT_EQ(parsed->v4Value(), ntohl(expected.s_addr)) << text;
    }
  }
}

}  // namespace
}  // namespace corvane
