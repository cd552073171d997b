// The Inspector's contexts offer the configured key exchange groups, the cheap ones first.

#include <gtest/gtest.h>
#include <openssl/ssl.h>

#include <string>
#include <vector>

#include "corvane/filter/inspector/tls/KeyExchangeGroups.hpp"

namespace corvane {
namespace {

constexpr std::uint16_t p256 = 0x17, p384 = 0x18, p521 = 0x19, x25519 = 0x1d, x448 = 0x1e;

struct Context {
  explicit Context(const std::string& groups) : native(SSL_CTX_new(TLS_client_method())) {
    if (SSL_CTX_set1_groups_list(native, groups.c_str()) != 1) ADD_FAILURE() << "groups refused: " << groups;
  }
  ~Context() { SSL_CTX_free(native); }
  SSL_CTX* native;
};

TEST(KeyExchangeGroups, TheHelloOffersTheConfiguredGroupsInTheirOrder) {
  EXPECT_EQ(offeredGroups(Context("P-384:P-521:X25519").native), (std::vector<std::uint16_t>{p384, p521, x25519}));
  EXPECT_EQ(offeredGroups(Context("X448:P-256").native), (std::vector<std::uint16_t>{x448, p256}));
  EXPECT_TRUE(offeredGroups(nullptr).empty());
}

TEST(KeyExchangeGroups, CheapGroupsGoFirstAndNoneIsAddedOrDropped) {
  struct Case {
    std::string configured;
    std::vector<std::uint16_t> offered;
  };
  const std::vector<Case> cases = {
      {"P-384:P-521:P-256:X25519", {x25519, p256, p384, p521}},
      {"P-384:X448:P-256", {p256, p384, x448}},
      {"P-384:P-521", {p384, p521}},
      {"X25519:P-384", {x25519, p384}},
  };
  for (const Case& c : cases) {
    Context context(c.configured);
    EXPECT_TRUE(preferCheapGroups(context.native, offeredGroups(context.native))) << c.configured;
    EXPECT_EQ(offeredGroups(context.native), c.offered) << c.configured;
  }
}

TEST(KeyExchangeGroups, AnUnnamedOrEmptyListLeavesTheContextAsItWas) {
  Context context("P-384:P-256");
  // 0x6399: a group id this code has no name for.
  EXPECT_FALSE(preferCheapGroups(context.native, {p384, 0x6399, x25519}));
  EXPECT_FALSE(preferCheapGroups(context.native, {}));
  EXPECT_EQ(offeredGroups(context.native), (std::vector<std::uint16_t>{p384, p256}));
}

}  // namespace
}  // namespace corvane
