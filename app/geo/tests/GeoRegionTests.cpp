#include "corvane/app/geo/GeoRegion.hpp"

#include <gtest/gtest.h>

#include "corvane/app/geo/VerdictCounts.hpp"

namespace corvane {
namespace {

using enum GeoRegion;

TEST(GeoRegion, AddressesFallInTheirRegistriesRegions) {
  struct Case {
    const char* address;
    GeoRegion region;
  };
  const Case cases[] = {
      // Private, loopback, shared and link-local space is the local network.
      {"10.1.2.3", local},
      {"127.0.0.1", local},
      {"100.64.0.1", local},
      {"100.127.255.255", local},
      {"100.63.0.1", northAmerica},
      {"100.128.0.1", northAmerica},
      {"169.254.9.9", local},
      {"169.253.9.9", northAmerica},
      {"172.16.0.1", local},
      {"172.31.255.1", local},
      {"172.32.0.1", northAmerica},
      {"172.15.0.1", northAmerica},
      {"192.168.1.1", local},
      {"192.169.1.1", northAmerica},
      // The registries' blocks, and legacy space by its holders.
      {"8.8.8.8", northAmerica},
      {"17.253.144.10", northAmerica},
      {"23.1.1.1", northAmerica},
      {"2.16.0.1", europe},
      {"5.255.255.5", europe},
      {"85.214.132.117", europe},
      {"193.0.6.139", europe},
      {"217.160.0.1", europe},
      {"1.1.1.1", asiaPacific},
      {"133.1.1.1", asiaPacific},
      {"203.0.114.1", asiaPacific},
      {"223.5.5.5", asiaPacific},
      {"200.160.2.3", latinAmerica},
      {"177.1.1.1", latinAmerica},
      {"191.1.1.1", latinAmerica},
      {"41.1.1.1", africa},
      {"196.1.1.1", africa},
      {"105.1.1.1", africa},
      // A first number without a block of its own is North America; 0 and above 223 are nowhere.
      {"4.2.2.2", northAmerica},
      {"0.1.2.3", unknown},
      {"224.0.0.1", unknown},
      {"255.255.255.255", unknown},
      // Not four numbers from 0 to 255.
      {"1.2.3", unknown},
      {"1.2.3.4.5", unknown},
      {"256.1.1.1", unknown},
      {"1.2.3.-4", unknown},
      {"", unknown},
      {"example.com", unknown},
      // Parts that are not whole numbers are passed over before counting.
      {"85.x.214.132.117", europe},
      {"8.8.8.8.", northAmerica},
      {"1.2.3.4a", unknown},
      // IPv6.
      {"::1", local},
      {"fe80::1", local},
      {"FE80::abcd", local},
      {"fc00::1", local},
      {"fd12:3456::1", local},
      {"2a00:1450:4001:80b::200e", europe},
      {"2a1f::1", europe},
      {"2a20::1", unknown},
      {"2003:de::1", europe},
      {"2400:cb00::1", asiaPacific},
      {"2600:1f18::1", northAmerica},
      {"2620:0:862:ed1a::1", northAmerica},
      {"2640::1", unknown},
      {"2800:3f0:4001::1", latinAmerica},
      {"2c0f:fb50::1", africa},
      {"2001:4860:4860::8888", northAmerica},
      {"2001:67c:2e8:22::c100:68b", europe},
      {"2001:200::1", asiaPacific},
      {"2001:1288::1", latinAmerica},
      {"2001:4200::1", africa},
      {"2001:db8::1", unknown},
      {"2001::1", unknown},
      {"3000::1", unknown},
      {"::ffff:8.8.8.8", unknown},
      {"zz::1", unknown},
      {"12345::1", unknown},
  };
  for (const Case& c : cases) EXPECT_EQ(geoRegion(c.address), c.region) << c.address;
}

TEST(GeoRegion, NamesInRegionOrder) {
  std::string raw, shown;
  for (GeoRegion region : allGeoRegions) {
    raw += std::string(rawValue(region)) + ",";
    shown += std::string(displayName(region)) + ",";
  }
  EXPECT_EQ(raw, "northAmerica,europe,asiaPacific,latinAmerica,africa,local,unknown,");
  EXPECT_EQ(shown, "North America,Europe,Asia Pacific,Latin America,Africa,Local network,Unknown,");
  EXPECT_LT(GeoRegion::northAmerica, GeoRegion::europe);
  EXPECT_LT(GeoRegion::local, GeoRegion::unknown);
}

TEST(VerdictCounts, SumsByVerdict) {
  VerdictCounts counts;
  counts.add(Verdict::allow, 3);
  counts.add(Verdict::deny);
  counts.add(Verdict::ask, 2);
  EXPECT_EQ(counts, (VerdictCounts{.allow = 3, .ask = 2, .deny = 1}));
  EXPECT_EQ(counts.total(), 6);
}

}  // namespace
}  // namespace corvane
