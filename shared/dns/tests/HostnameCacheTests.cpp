// The address-to-name cache fed from DNS answers: which names a response yields, how long they
// live, how programs are kept apart, and which entries make room when a partition is full.

#include "corvane/shared/dns/HostnameCache.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "DNSTestPackets.hpp"

namespace corvane {
namespace {

using test::DNSPacket;
using Mapping = HostnameCache::Mapping;

const Date t0{700000000};

std::string hostAt(std::size_t i) { return "h" + std::to_string(i) + ".example.com"; }
std::string addressAt(std::size_t i) { return "10.1." + std::to_string(i / 256) + "." + std::to_string(i % 256); }

DNSResponse answerA(const std::string& name, const std::string& address, std::uint32_t ttl = 300) {
  return DNSPacket::answer(1, name).a(name, address.c_str(), ttl).parsed();
}

struct MappingCase {
  const char* name;
  DNSResponse response;
  std::vector<Mapping> expected;
};

TEST(HostnameCacheMappings, NamesAddressesByTheAskedNameAlongItsChain) {
  const MappingCase cases[] = {
      {"chain takes the shortest TTL on the way",
       DNSPacket::answer(1, "www.example.com")
           .cname("www.example.com", "edge.cdn.net", 300)
           .cname("edge.cdn.net", "e1.cdn.net", 60)
           .a("e1.cdn.net", "192.0.2.1", 600)
           .parsed(),
       {{"192.0.2.1", "www.example.com", 60}}},
      {"own TTL below the chain's",
       DNSPacket::answer(1, "www.example.com")
           .cname("www.example.com", "e.net", 300)
           .a("e.net", "192.0.2.1", 20)
           .parsed(),
       {{"192.0.2.1", "www.example.com", 20}}},
      {"unreachable owners and a second question are ignored",
       DNSPacket::answer(1, "a.example")
           .question("b.example")
           .a("a.example", "192.0.2.1", 100)
           .a("b.example", "192.0.2.2", 100)
           .a("other.example", "192.0.2.3", 100)
           .parsed(),
       {{"192.0.2.1", "a.example", 100}}},
      {"a CNAME loop stops at the repeat",
       DNSPacket::answer(1, "q.example")
           .cname("q.example", "a.example", 300)
           .cname("a.example", "q.example", 200)
           .a("q.example", "10.0.0.1", 500)
           .a("a.example", "10.0.0.2", 400)
           .parsed(),
       {{"10.0.0.1", "q.example", 500}, {"10.0.0.2", "q.example", 300}}},
      {"a later CNAME of the same owner replaces the earlier",
       DNSPacket::answer(1, "q.example")
           .cname("q.example", "old.example", 300)
           .cname("q.example", "new.example", 300)
           .a("old.example", "192.0.2.1", 300)
           .a("new.example", "192.0.2.2", 300)
           .parsed(),
       {{"192.0.2.2", "q.example", 300}}},
      {"addresses of both families in answer order; other data and classes ignored",
       DNSPacket::answer(1, "q.example", 28)
           .aaaa("q.example", "2001:db8::1", 100)
           .txt("q.example", "v=spf1", 100)
           .a("q.example", "192.0.2.9", 100, 3)
           .a("Q.EXAMPLE", "192.0.2.1", 100)
           .parsed(),
       {{"2001:db8::1", "q.example", 100}, {"192.0.2.1", "q.example", 100}}},
      {"without questions: alias roots and lone owners are asked",
       DNSPacket::response(1)
           .cname("a.example", "b.example", 100)
           .a("b.example", "192.0.2.1", 50)
           .a("c.example", "192.0.2.2", 70)
           .parsed(),
       {{"192.0.2.1", "a.example", 50}, {"192.0.2.2", "c.example", 70}}},
      {"without questions: a name reached from two roots belongs to the first in answer order",
       DNSPacket::response(1)
           .cname("a.example", "c.example", 100)
           .cname("b.example", "c.example", 50)
           .a("c.example", "192.0.2.1", 300)
           .parsed(),
       {{"192.0.2.1", "a.example", 100}}},
      {"a first question beginning with a dot is refused",
       DNSPacket::response(1).questionLabels({".x", "example"}).aLabels({".x", "example"}, "192.0.2.1", 100).parsed(),
       {}},
      {"a first question holding two dots in a row is refused",
       DNSPacket::response(1).questionLabels({"a.", "example"}).aLabels({"a.", "example"}, "192.0.2.1", 100).parsed(),
       {}},
      {"the root name is refused", DNSPacket::answer(1, "").a("", "192.0.2.1", 100).parsed(), {}},
  };
  for (const MappingCase& c : cases) {
    EXPECT_EQ(HostnameCache::mappings(c.response.questions, c.response.answers), c.expected) << c.name;
  }
}

TEST(HostnameCacheMappings, NormalisesNamesItIsGivenDirectly) {
  const std::vector<DNSQuestion> questions{{"WWW.Example.COM..", 1, 1}};
  const std::vector<DNSRecord> answers{
      {"www.EXAMPLE.com.", 5, 1, 300, DNSRecordData::cname("Edge.Example.NET.")},
      {"edge.example.net", 1, 1, 300, DNSRecordData::address("192.0.2.1")},
  };
  EXPECT_EQ(HostnameCache::mappings(questions, answers), (std::vector<Mapping>{{"192.0.2.1", "www.example.com", 300}}));
}

TEST(HostnameCacheMappings, FollowsSixteenNamesOfAChainAndNoMore) {
  DNSPacket packet = DNSPacket::answer(1, "n1.example");
  for (int i = 1; i < 17; ++i) {
    packet.cname("n" + std::to_string(i) + ".example", "n" + std::to_string(i + 1) + ".example", 300);
  }
  packet.a("n16.example", "192.0.2.16", 300).a("n17.example", "192.0.2.17", 300);
  const DNSResponse response = packet.parsed();
  EXPECT_EQ(HostnameCache::mappings(response.questions, response.answers),
            (std::vector<Mapping>{{"192.0.2.16", "n1.example", 300}}));
}

TEST(HostnameCache, EntryLivesForItsTTLHeldBetweenOneMinuteAndOneHour) {
  struct Case {
    std::uint32_t ttl;
    double lifetime;
  } const cases[] = {{0, 60}, {59, 60}, {61, 61}, {600, 600}, {3600, 3600}, {86400, 3600}};
  for (const Case& c : cases) {
    HostnameCache cache(16);
    cache.record(answerA("www.example.com", "192.0.2.1", c.ttl), std::nullopt, t0);
    EXPECT_EQ(cache.hostname("192.0.2.1", std::nullopt, t0 + c.lifetime - 0.5), "www.example.com") << c.ttl;
    // Expiring at exactly now counts as expired, read once or not.
    EXPECT_EQ(cache.hostname("192.0.2.1", std::nullopt, t0 + c.lifetime), std::nullopt) << c.ttl;
  }
  HostnameCache unread(16);
  unread.record(answerA("www.example.com", "192.0.2.1", 100), std::nullopt, t0);
  EXPECT_EQ(unread.hostname("192.0.2.1", std::nullopt, t0 + 100), std::nullopt);
}

// The answer's own end, not the entry's: a name held a minute for a TTL of 5 seconds reads as
// that name all minute, but only its first 5 seconds does the answer vouch for it.
TEST(HostnameCache, NamedGivesTheEndOfTheAnswerThatGaveTheName) {
  struct Case {
    std::uint32_t ttl;
    double answerLasts;
  } const cases[] = {{0, 0}, {5, 5}, {59, 59}, {61, 61}, {3600, 3600}, {86400, 3600}};
  for (const Case& c : cases) {
    HostnameCache cache(16);
    cache.record(answerA("www.example.com", "192.0.2.1", c.ttl), std::nullopt, t0);
    const std::optional<HostnameCache::Named> named = cache.named("192.0.2.1", std::nullopt, t0 + 0.25);
    ASSERT_TRUE(named) << c.ttl;
    EXPECT_EQ(named->hostname, "www.example.com") << c.ttl;
    EXPECT_EQ(named->answerEnds, t0 + c.answerLasts) << c.ttl;
  }
  // A chain's shortest TTL holds, and a later answer's end replaces the earlier one.
  HostnameCache cache(16);
  cache.record(DNSPacket::answer(1, "www.example.com")
                   .cname("www.example.com", "edge.cdn.example", 20)
                   .a("edge.cdn.example", "192.0.2.2", 300)
                   .parsed(),
               std::nullopt, t0);
  EXPECT_EQ(cache.named("192.0.2.2", std::nullopt, t0)->answerEnds, t0 + 20);
  cache.record(answerA("other.example", "192.0.2.2", 40), std::nullopt, t0 + 10);
  const std::optional<HostnameCache::Named> moved = cache.named("192.0.2.2", std::nullopt, t0 + 11);
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->hostname, "other.example");
  EXPECT_EQ(moved->answerEnds, t0 + 50);
  EXPECT_FALSE(cache.named("192.0.2.99", std::nullopt, t0));
}

// Names pushed out early are counted, whether by an answer for a full partition or by a read
// that fills the read half; names that ended, or were replaced by a new answer, are not.
TEST(HostnameCache, CountsTheNamesPushedOutBeforeTheirEnd) {
  const std::string app = "path:/usr/bin/tool";
  HostnameCache cache(16);
  for (std::size_t i = 0; i < 511; ++i) cache.record(answerA(hostAt(i), addressAt(i), 3600), app, t0);
  cache.record(answerA(hostAt(511), addressAt(511), 60), app, t0);
  cache.record(answerA(hostAt(0), addressAt(0), 3600), app, t0);
  EXPECT_EQ(cache.lostNames(), 0u);
  // The one that ended makes room.
  cache.record(answerA(hostAt(512), addressAt(512), 3600), app, t0 + 61);
  EXPECT_EQ(cache.lostNames(), 0u);
  cache.record(answerA(hostAt(513), addressAt(513), 3600), app, t0 + 62);
  EXPECT_EQ(cache.lostNames(), 1u);

  HostnameCache global(4);
  for (std::size_t i = 0; i < 4; ++i) global.record(answerA(hostAt(i), addressAt(i), 3600), std::nullopt, t0);
  ASSERT_TRUE(global.named(addressAt(0), std::nullopt, t0));
  ASSERT_TRUE(global.named(addressAt(1), std::nullopt, t0));
  EXPECT_EQ(global.lostNames(), 0u);
  // The read half holds two: a third read pushes the first read out.
  ASSERT_TRUE(global.named(addressAt(2), std::nullopt, t0));
  EXPECT_EQ(global.lostNames(), 1u);
}

TEST(HostnameCache, RecordsNothingFromAFailedResponse) {
  HostnameCache cache(16);
  cache.record(DNSPacket::answer(1, "www.example.com", 1, 3).a("www.example.com", "192.0.2.1", 300).parsed(),
               std::nullopt, t0);
  cache.record(DNSPacket::answer(1, "www.example.com", 1, 2).a("www.example.com", "192.0.2.2", 300).parsed(),
               "path:/bin/x", t0);
  EXPECT_EQ(cache.hostname("192.0.2.1", std::nullopt, t0), std::nullopt);
  EXPECT_EQ(cache.hostname("192.0.2.2", "path:/bin/x", t0), std::nullopt);
}

TEST(HostnameCache, KeysAddressesByTheirCanonicalText) {
  HostnameCache cache(16);
  cache.record(DNSPacket::answer(1, "mapped.example", 28).aaaa("mapped.example", "::ffff:10.0.0.1", 300).parsed(),
               std::nullopt, t0);
  cache.record(DNSPacket::answer(1, "six.example", 28).aaaa("six.example", "2001:db8::1", 300).parsed(), std::nullopt,
               t0);
  EXPECT_EQ(cache.hostname("10.0.0.1", std::nullopt, t0), "mapped.example");
  EXPECT_EQ(cache.hostname("::ffff:10.0.0.1", std::nullopt, t0), "mapped.example");
  EXPECT_EQ(cache.hostname("2001:DB8:0:0::1", std::nullopt, t0), "six.example");
  EXPECT_EQ(cache.hostname("six.example", std::nullopt, t0), std::nullopt);
  EXPECT_EQ(cache.hostname("", std::nullopt, t0), std::nullopt);
}

TEST(HostnameCache, KeepsProgramsApartAndFallsBackToGlobal) {
  HostnameCache cache(16);
  cache.record(answerA("a.example", "192.0.2.1"), "path:/bin/a", t0);
  cache.record(answerA("shared.example", "192.0.2.2"), std::nullopt, t0);
  cache.record(answerA("own.example", "192.0.2.2"), "path:/bin/a", t0);

  EXPECT_EQ(cache.hostname("192.0.2.1", "path:/bin/a", t0), "a.example");
  EXPECT_EQ(cache.hostname("192.0.2.1", "path:/bin/b", t0), std::nullopt);
  EXPECT_EQ(cache.hostname("192.0.2.1", std::nullopt, t0), std::nullopt);
  // A program's own name wins over the global one; others get the global one.
  EXPECT_EQ(cache.hostname("192.0.2.2", "path:/bin/a", t0), "own.example");
  EXPECT_EQ(cache.hostname("192.0.2.2", "path:/bin/b", t0), "shared.example");
  EXPECT_EQ(cache.hostname("192.0.2.2", std::nullopt, t0), "shared.example");
}

TEST(HostnameCache, LaterAnswerReplacesNameAndExpiry) {
  HostnameCache cache(16);
  cache.record(answerA("old.example", "192.0.2.1", 3600), std::nullopt, t0);
  cache.record(answerA("new.example", "192.0.2.1", 60), std::nullopt, t0 + 10);
  EXPECT_EQ(cache.hostname("192.0.2.1", std::nullopt, t0 + 69), "new.example");
  EXPECT_EQ(cache.hostname("192.0.2.1", std::nullopt, t0 + 70), std::nullopt);
}

TEST(HostnameCache, FullProgramPartitionEvictsTheUnreadEntryStoredLongestAgo) {
  const std::string app = "signed:com.example.app|TEAM";
  HostnameCache cache(16);
  for (std::size_t i = 0; i < 512; ++i) cache.record(answerA(hostAt(i), addressAt(i)), app, t0);
  // Reading the oldest entry protects it: unread entries make room first.
  ASSERT_EQ(cache.hostname(addressAt(0), app, t0 + 1), hostAt(0));
  cache.record(answerA(hostAt(512), addressAt(512)), app, t0 + 2);

  EXPECT_EQ(cache.hostname(addressAt(0), app, t0 + 3), hostAt(0));
  EXPECT_EQ(cache.hostname(addressAt(1), app, t0 + 3), std::nullopt);
  EXPECT_EQ(cache.hostname(addressAt(2), app, t0 + 3), hostAt(2));
  EXPECT_EQ(cache.hostname(addressAt(512), app, t0 + 3), hostAt(512));
}

TEST(HostnameCache, FullPartitionDropsExpiredEntriesBeforeEvictingLiveOnes) {
  const std::string app = "path:/usr/bin/tool";
  HostnameCache cache(16);
  for (std::size_t i = 0; i < 511; ++i) cache.record(answerA(hostAt(i), addressAt(i), 3600), app, t0);
  cache.record(answerA(hostAt(511), addressAt(511), 60), app, t0);
  cache.record(answerA(hostAt(512), addressAt(512), 3600), app, t0 + 61);

  EXPECT_EQ(cache.hostname(addressAt(0), app, t0 + 62), hostAt(0));
  EXPECT_EQ(cache.hostname(addressAt(512), app, t0 + 62), hostAt(512));
  EXPECT_EQ(cache.hostname(addressAt(511), app, t0 + 62), std::nullopt);
}

TEST(HostnameCache, GlobalCapacityIsTheOneGivenAtCreation) {
  HostnameCache cache(3);
  for (std::size_t i = 0; i < 4; ++i) cache.record(answerA(hostAt(i), addressAt(i)), std::nullopt, t0);
  EXPECT_EQ(cache.hostname(addressAt(0), std::nullopt, t0), std::nullopt);
  for (std::size_t i = 1; i < 4; ++i) EXPECT_EQ(cache.hostname(addressAt(i), std::nullopt, t0), hostAt(i));
}

TEST(HostnameCache, ReadEntriesCompeteOnlyAmongThemselvesForHalfThePartition) {
  HostnameCache cache(8);
  for (std::size_t i = 0; i < 5; ++i) cache.record(answerA(hostAt(i), addressAt(i)), std::nullopt, t0);
  // Reading all five promotes them in turn; the fifth pushes the first read out of the four places.
  for (std::size_t i = 0; i < 5; ++i) ASSERT_EQ(cache.hostname(addressAt(i), std::nullopt, t0), hostAt(i));
  EXPECT_EQ(cache.hostname(addressAt(0), std::nullopt, t0), std::nullopt);
  for (std::size_t i = 1; i < 5; ++i) EXPECT_EQ(cache.hostname(addressAt(i), std::nullopt, t0), hostAt(i));
}

TEST(HostnameCache, AnswerForAReadAddressUpdatesItWhereItIs) {
  HostnameCache cache(4);
  cache.record(answerA("one.example", "192.0.2.100"), std::nullopt, t0);
  ASSERT_EQ(cache.hostname("192.0.2.100", std::nullopt, t0), "one.example");
  cache.record(answerA("two.example", "192.0.2.100"), std::nullopt, t0 + 1);
  // Four newer unread answers fill the partition: had the update been stored as a new unread
  // entry it would now be the oldest one and gone.
  for (std::size_t i = 0; i < 4; ++i) cache.record(answerA(hostAt(i), addressAt(i)), std::nullopt, t0 + 2);
  EXPECT_EQ(cache.hostname("192.0.2.100", std::nullopt, t0 + 3), "two.example");
  EXPECT_EQ(cache.hostname(addressAt(0), std::nullopt, t0 + 3), std::nullopt);
  EXPECT_EQ(cache.hostname(addressAt(3), std::nullopt, t0 + 3), hostAt(3));
}

std::string programKey(std::size_t i) { return "path:/opt/program" + std::to_string(i); }

TEST(HostnameCache, SixtyFifthProgramPushesOutTheOneThatRecordedLeastRecently) {
  struct Case {
    const char* name;
    bool reRecordFirst;  // program 0 records again before the 65th arrives
    bool readFirst;      // program 0's name is looked up before the 65th arrives
    std::size_t evicted;
  } const cases[] = {
      {"oldest recording loses", false, false, 0},
      {"looking up is not use", false, true, 0},
      {"recording again is use", true, false, 1},
  };
  for (const Case& c : cases) {
    HostnameCache cache(16);
    for (std::size_t i = 0; i < 64; ++i) cache.record(answerA(hostAt(i), addressAt(i)), programKey(i), t0);
    if (c.reRecordFirst) cache.record(answerA(hostAt(0), addressAt(0)), programKey(0), t0 + 1);
    if (c.readFirst) {
      ASSERT_EQ(cache.hostname(addressAt(0), programKey(0), t0 + 1), hostAt(0));
    }
    cache.record(answerA(hostAt(64), addressAt(64)), programKey(64), t0 + 2);
    for (std::size_t i = 0; i <= 64; ++i) {
      const auto expected = i == c.evicted ? std::nullopt : std::optional<std::string>(hostAt(i));
      EXPECT_EQ(cache.hostname(addressAt(i), programKey(i), t0 + 3), expected) << c.name << ", program " << i;
    }
  }
}

TEST(HostnameCache, RecordsAndLooksUpFromManyThreads) {
  HostnameCache cache(4096);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < 4; ++t) {
    threads.emplace_back([&cache, t] {
      for (std::size_t i = 0; i < 200; ++i) {
        const std::size_t n = t * 200 + i;
        const auto app = t % 2 == 0 ? std::optional<std::string>(programKey(t)) : std::nullopt;
        cache.record(answerA(hostAt(n), addressAt(n)), app, t0);
        cache.hostname(addressAt(n), app, t0);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (std::size_t n = 0; n < 800; ++n) {
    const std::size_t t = n / 200;
    const auto app = t % 2 == 0 ? std::optional<std::string>(programKey(t)) : std::nullopt;
    EXPECT_EQ(cache.hostname(addressAt(n), app, t0), hostAt(n));
  }
}

}  // namespace
}  // namespace corvane
