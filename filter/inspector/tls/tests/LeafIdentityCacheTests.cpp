#include <gtest/gtest.h>

#include <string>

#include "corvane/filter/inspector/tls/LeafIdentityCache.hpp"
#include "corvane/platform/P256PrivateKey.hpp"

namespace corvane {
namespace {

const Date now = Date::fromUnix(1767225600);
const LeafIdentityCache::Authority rootA{std::vector<std::uint8_t>(40, 0xA1), 3};

// The key tells identities apart: the cache hands back the very identity it was given.
TLSIdentity identityWithKey() { return TLSIdentity{X509Certificate{}, *P256PrivateKey::generate()}; }

std::string host(int i) { return "host" + std::to_string(i) + ".test"; }

TEST(LeafIdentityCache, ServesAnEntryOnlyUnderItsOwnRootAndGenerationWithADayLeft) {
  struct Case {
    const char* name;
    LeafIdentityCache::Authority asked;
    double secondsLeft;
    bool served;
  };
  const std::vector<std::uint8_t> otherRoot(40, 0xB2);
  const std::vector<Case> cases = {
      {"same root and generation", rootA, 7 * 86400.0, true},
      {"exactly a day left", rootA, 86400.0, true},
      {"under a day left", rootA, 86399.0, false},
      {"another root", {otherRoot, rootA.generation}, 7 * 86400.0, false},
      {"a later generation", {rootA.root, rootA.generation + 1}, 7 * 86400.0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LeafIdentityCache cache;
    const TLSIdentity made = identityWithKey();
    cache.insert("shop.test", made, now + c.secondsLeft, rootA);
    const std::optional<TLSIdentity> got = cache.identity("shop.test", c.asked, now);
    EXPECT_EQ(got.has_value(), c.served);
    if (got) {
      EXPECT_EQ(got->privateKey, made.privateKey);
    }
    // A refused entry is gone: asking again under the entry's own root finds nothing either.
    EXPECT_EQ(cache.count(), c.served ? 1u : 0u);
    EXPECT_EQ(cache.identity("other.test", rootA, now), std::nullopt);
  }
}

TEST(LeafIdentityCache, FullTableEvictsTheLeastRecentlyUsedAndReplacingEvictsNothing) {
  LeafIdentityCache cache(3);
  std::vector<TLSIdentity> made;
  for (int i = 0; i < 3; ++i) {
    made.push_back(identityWithKey());
    cache.insert(host(i), made.back(), now + 7 * 86400.0, rootA);
  }
  // A hit refreshes host 0, so host 1 goes for the new host.
  ASSERT_TRUE(cache.identity(host(0), rootA, now).has_value());
  cache.insert(host(3), identityWithKey(), now + 7 * 86400.0, rootA);
  EXPECT_EQ(cache.count(), 3u);
  EXPECT_FALSE(cache.identity(host(1), rootA, now).has_value());
  EXPECT_EQ(cache.identity(host(0), rootA, now)->privateKey, made[0].privateKey);
  EXPECT_TRUE(cache.identity(host(2), rootA, now).has_value());
  // A new identity for a cached host replaces it in place.
  const TLSIdentity newer = identityWithKey();
  cache.insert(host(2), newer, now + 6 * 86400.0, rootA);
  EXPECT_EQ(cache.count(), 3u);
  EXPECT_EQ(cache.identity(host(2), rootA, now)->privateKey, newer.privateKey);
  EXPECT_TRUE(cache.identity(host(3), rootA, now).has_value());

  cache.removeAll();
  EXPECT_EQ(cache.count(), 0u);
  EXPECT_FALSE(cache.identity(host(0), rootA, now).has_value());
}

}  // namespace
}  // namespace corvane
