#include "corvane/platform/linux/ResolvConfResolverSource.hpp"
#include "corvane/platform/sim/FixedSystemResolverSource.hpp"
#include "corvane/shared/dns/SystemResolvers.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace corvane {
namespace {

using Set = std::set<std::string>;

const Date start = Date{750'000'000};

TEST(SystemResolvers, NormalisesConfiguredEntries) {
  struct Case {
    const char* what;
    std::vector<std::string> texts;
    Set expected;
  };
  const Case cases[] = {
      {"link-local resolver with a zone", {"fe80::1%en0"}, {"fe80::1"}},
      {"spaces and tabs around an entry", {"  192.0.2.1\t"}, {"192.0.2.1"}},
      {"host names and junk dropped", {"dns.example.test", "", "%", "192.0.2.300"}, {}},
      {"IPv4-mapped written as IPv4", {"::ffff:192.0.2.9"}, {"192.0.2.9"}},
      {"IPv6 in canonical form", {"2001:DB8:0:0::53"}, {"2001:db8::53"}},
      {"same address global and per service, once", {"192.0.2.1", "192.0.2.1", "::ffff:c000:201"}, {"192.0.2.1"}},
  };
  for (const auto& c : cases) EXPECT_EQ(normalizedResolverAddresses(c.texts), c.expected) << c.what;
}

TEST(SystemResolvers, ReusesASetForTwoSeconds) {
  auto source = std::make_shared<FixedSystemResolverSource>(std::vector<std::string>{"192.0.2.1"});
  SystemResolvers resolvers(source);

  EXPECT_EQ(resolvers.addresses(start), Set{"192.0.2.1"});
  EXPECT_EQ(source->readCount(), 1);

  source->setTexts({"192.0.2.2"});
  EXPECT_EQ(resolvers.addresses(start + 1.9), Set{"192.0.2.1"}) << "stored set within two seconds";
  EXPECT_EQ(source->readCount(), 1);

  EXPECT_EQ(resolvers.addresses(start + 2.0), Set{"192.0.2.2"}) << "two seconds after the read";
  EXPECT_EQ(source->readCount(), 2);

  // A clock that went back before the last read forces a read.
  source->setTexts({"192.0.2.3"});
  EXPECT_EQ(resolvers.addresses(start + 1.0), Set{"192.0.2.3"});
  EXPECT_EQ(source->readCount(), 3);
  // ...and that read counts from the earlier time.
  EXPECT_EQ(resolvers.addresses(start + 2.5), Set{"192.0.2.3"});
  EXPECT_EQ(source->readCount(), 3);
}

TEST(SystemResolvers, AnUnreadableConfigurationIsAnEmptySetForTwoSeconds) {
  auto source = std::make_shared<FixedSystemResolverSource>();
  SystemResolvers resolvers(source);
  EXPECT_TRUE(resolvers.addresses(start).empty());
  source->setTexts({"192.0.2.1"});
  EXPECT_TRUE(resolvers.addresses(start + 1.5).empty());
  EXPECT_EQ(resolvers.addresses(start + 2), Set{"192.0.2.1"});
  EXPECT_EQ(source->readCount(), 2);
}

TEST(SystemResolvers, CallersOnManyThreadsSeeWholeSets) {
  // Run under the thread sanitizer build this also checks the stored pair is always locked.
  auto source = std::make_shared<FixedSystemResolverSource>(std::vector<std::string>{"192.0.2.1", "192.0.2.2"});
  SystemResolvers resolvers(source);
  std::vector<std::thread> threads;
  std::vector<int> wrong(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 500; ++i) {
        if (t == 0 && i % 50 == 0)
          source->setTexts(i % 100 == 0 ? std::vector<std::string>{"192.0.2.3"}
                                        : std::vector<std::string>{"192.0.2.1", "192.0.2.2"});
        const auto set = resolvers.addresses(start + i * 0.01 * (t + 1));
        if (set != Set{"192.0.2.1", "192.0.2.2"} && set != Set{"192.0.2.3"}) ++wrong[t];
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong, std::vector<int>(4, 0));
}

TEST(SystemResolvers, ReadsTheSystemdStubAndItsUpstreamsFromFiles) {
  const auto folder = std::filesystem::path(::testing::TempDir()) / ("corvane-resolvers-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "resolv.conf") << "nameserver 127.0.0.53\noptions edns0\n";
  std::ofstream(folder / "upstream.conf") << "nameserver fe80::53%eth0\nnameserver 192.0.2.53\nnameserver 127.0.0.53\n";
  SystemResolvers resolvers(std::make_shared<ResolvConfResolverSource>(
      ResolvConfResolverSource::Files{folder / "resolv.conf", folder / "upstream.conf"}));
  EXPECT_EQ(resolvers.read(), (Set{"127.0.0.53", "192.0.2.53", "fe80::53"}));
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace corvane
