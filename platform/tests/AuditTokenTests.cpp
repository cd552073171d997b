#include "corvane/platform/AuditToken.hpp"

#include <gtest/gtest.h>

#include <unordered_set>
#include <vector>

namespace corvane {
namespace {

TEST(AuditToken, BytesCarryThePidWhereEveryTokenReaderLooks) {
  const AuditToken token{0x01020304, 0x1112131415161718ULL, 0x2122232425262728ULL, 0x3132333435363738ULL};
  const AuditToken::Bytes bytes = token.bytes();
  const std::vector<std::uint8_t> expected = {
      0x38, 0x37, 0x36, 0x35, 0x34, 0x33, 0x32, 0x31,  // inode
      0x28, 0x27, 0x26, 0x25, 0x24, 0x23, 0x22, 0x21,  // device
      0x00, 0x00, 0x00, 0x00,                          // unused
      0x04, 0x03, 0x02, 0x01,                          // pid
      0x18, 0x17, 0x16, 0x15, 0x14, 0x13, 0x12, 0x11,  // start time
  };
  EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), expected);
  EXPECT_EQ(AuditToken::fromBytes(bytes), token);
}

TEST(AuditToken, OnlyThirtyTwoBytesAreAToken) {
  const AuditToken::Bytes full = AuditToken{77, 1, 2, 3}.bytes();
  EXPECT_FALSE(AuditToken::fromBytes(std::span(full.data(), 31)));
  EXPECT_FALSE(AuditToken::fromBytes({}));
  const std::vector<std::uint8_t> longer(33, 0);
  EXPECT_FALSE(AuditToken::fromBytes(longer));

  // A pid past 2^31 in the bytes reads as the negative number it is as a signed pid.
  AuditToken::Bytes high{};
  high[23] = 0x80;
  EXPECT_EQ(AuditToken::fromBytes(high)->pid, INT32_MIN);
}

TEST(AuditToken, EveryFieldTellsTokensApart) {
  const AuditToken base{10, 20, 30, 40};
  const std::vector<AuditToken> others = {{11, 20, 30, 40}, {10, 21, 30, 40}, {10, 20, 31, 40}, {10, 20, 30, 41}};
  std::unordered_set<AuditToken> seen{base};
  for (const AuditToken& other : others) {
    EXPECT_NE(other, base);
    EXPECT_NE(other.bytes(), base.bytes());
    seen.insert(other);
  }
  EXPECT_EQ(seen.size(), 5u);
}

}  // namespace
}  // namespace corvane
