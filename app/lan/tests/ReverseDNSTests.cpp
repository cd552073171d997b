#include "corvane/app/lan/ReverseDNS.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>

namespace corvane {
namespace {

using Bytes = std::vector<std::uint8_t>;

void name(Bytes& out, std::initializer_list<std::string_view> labels) {
  for (std::string_view label : labels) {
    out.push_back(static_cast<std::uint8_t>(label.size()));
    out.insert(out.end(), label.begin(), label.end());
  }
  out.push_back(0);
}

// A response to the query for 42.1.168.192.in-addr.arpa with `answers` appended after the question.
Bytes response(std::uint16_t id, std::uint8_t flags2, std::uint8_t flags3, std::uint16_t count, const Bytes& answers) {
  Bytes out = *buildPTRQuery("192.168.1.42", id);
  out[2] = flags2;
  out[3] = flags3;
  out[7] = static_cast<std::uint8_t>(count);
  out.insert(out.end(), answers.begin(), answers.end());
  return out;
}

Bytes record(std::uint16_t type, const Bytes& data) {
  Bytes out{0xc0, 0x0c, 0, static_cast<std::uint8_t>(type),       0, 1, 0, 0,
            0x0e, 0x10, 0, static_cast<std::uint8_t>(data.size())};
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

TEST(ReverseDNS, TheQueryAsksForThePTRRecordOfTheReversedAddress) {
  const auto query = buildPTRQuery("192.168.1.42", 0x1234);
  ASSERT_TRUE(query.has_value());
  Bytes expected{0x12, 0x34, 0x01, 0x00, 0, 1, 0, 0, 0, 0, 0, 0};
  name(expected, {"42", "1", "168", "192", "in-addr", "arpa"});
  expected.insert(expected.end(), {0, 12, 0, 1});
  EXPECT_EQ(*query, expected);
  EXPECT_EQ(buildPTRQuery("1..2.3.4", 1)->size(), buildPTRQuery("1.2.3.4", 1)->size());
  for (const char* bad : {"192.168.1", "192.168.1.256", "a.b.c.d", "", "1.2.3.4.5"}) {
    EXPECT_FALSE(buildPTRQuery(bad, 1).has_value()) << bad;
  }
}

TEST(ReverseDNS, OnlyAnAnswerToThisQueryWithAPTRRecordGivesAName) {
  Bytes printer;
  name(printer, {"Printer", "lan"});
  const Bytes ok = response(7, 0x81, 0x80, 1, record(12, printer));
  EXPECT_EQ(parsePTRAnswer(ok, 7), "printer.lan");
  EXPECT_EQ(parsePTRAnswer(ok, 8), std::nullopt) << "another id";
  EXPECT_EQ(parsePTRAnswer(response(7, 0x01, 0x80, 1, record(12, printer)), 7), std::nullopt) << "no response bit";
  EXPECT_EQ(parsePTRAnswer(response(7, 0x81, 0x83, 1, record(12, printer)), 7), std::nullopt) << "an error code";
  EXPECT_EQ(parsePTRAnswer(response(7, 0x81, 0x80, 1, record(1, {10, 0, 0, 1})), 7), std::nullopt) << "no PTR";
  // A CNAME first, then the PTR: the first PTR counts.
  Bytes both = record(5, printer);
  const Bytes ptr = record(12, printer);
  both.insert(both.end(), ptr.begin(), ptr.end());
  EXPECT_EQ(parsePTRAnswer(response(7, 0x81, 0x80, 2, both), 7), "printer.lan");
  // A name pointing back into the question.
  EXPECT_EQ(parsePTRAnswer(response(7, 0x81, 0x80, 1, record(12, {0xc0, 0x0c})), 7), "42.1.168.192.in-addr.arpa");
  // A pointer to itself never ends: refused.
  const Bytes loop = response(7, 0x81, 0x80, 1, record(12, {}));
  Bytes looping = loop;
  const auto at = static_cast<std::uint8_t>(looping.size());
  looping.back() = 2;
  looping.insert(looping.end(), {0xc0, at});
  EXPECT_EQ(parsePTRAnswer(looping, 7), std::nullopt);
  // Cut anywhere, nothing is read past the end.
  for (std::size_t cut = 0; cut < ok.size(); ++cut) {
    EXPECT_EQ(parsePTRAnswer(std::span(ok).first(cut), 7), std::nullopt) << cut;
  }
}

TEST(ReverseDNS, ANameThatOnlyRepeatsTheAddressIsNone) {
  struct Case {
    const char* name;
    std::optional<std::string> kept;
  };
  const Case cases[] = {
      {"printer.lan.", "printer"},
      {"  nas.home.arpa  ", "nas"},
      {"host-192-168-1-42.provider.example", std::nullopt},
      {"42.1.168.192.in-addr.arpa", std::nullopt},
      {"192.168.1.42", std::nullopt},
      {"...", std::nullopt},
      {"", std::nullopt},
      {"host-192-168-1-4.example", "host-192-168-1-4"},
      {"box42", "box42"},
  };
  for (const Case& c : cases) EXPECT_EQ(acceptablePTRName(c.name, "192.168.1.42"), c.kept) << c.name;
}

TEST(ReverseDNS, TheCacheAsksOnceInTenMinutesFoundOrNotAndNothingWithoutAServer) {
  std::mutex mutex;
  std::multiset<std::string> asked;
  ReverseDNSCache cache([&](const std::string& address, const std::string& server) -> std::optional<std::string> {
    EXPECT_EQ(server, "10.0.0.1");
    const std::lock_guard lock(mutex);
    asked.insert(address);
    if (address == "10.0.0.3") return std::nullopt;
    return "name-of-" + address;
  });
  const std::vector<std::string> three{"10.0.0.2", "10.0.0.3", "10.0.0.4", "10.0.0.2"};
  EXPECT_TRUE(cache.names(three, std::nullopt, Date{1000}).empty());
  EXPECT_TRUE(asked.empty());
  const std::map<std::string, std::string> expected{{"10.0.0.2", "name-of-10.0.0.2"}, {"10.0.0.4", "name-of-10.0.0.4"}};
  EXPECT_EQ(cache.names(three, "10.0.0.1", Date{1000}), expected);
  EXPECT_EQ(asked.size(), 3u);
  EXPECT_EQ(cache.names(three, "10.0.0.1", Date{1599}), expected);
  EXPECT_EQ(asked.size(), 3u) << "fresh entries, the failure too, ask nothing";
  EXPECT_EQ(cache.names(three, "10.0.0.1", Date{900}), expected) << "an entry from the future is fresh";
  EXPECT_EQ(asked.size(), 3u);
  EXPECT_EQ(cache.names(three, "10.0.0.1", Date{1600}), expected);
  EXPECT_EQ(asked.size(), 6u);
  EXPECT_EQ(asked.count("10.0.0.3"), 2u);
}

TEST(ReverseDNS, ALargeNetworkIsAskedByAFewLookUpsAtATime) {
  // Each look-up holds its place until every address has been asked or a short wait ends: with a
  // thread per address all of them would stand at once.
  constexpr std::size_t total = 2 * ReverseDNSCache::maxParallelLookUps + 1;
  std::mutex mutex;
  std::condition_variable moved;
  std::size_t running = 0, peak = 0, started = 0;
  ReverseDNSCache cache([&](const std::string& address, const std::string&) -> std::optional<std::string> {
    std::unique_lock lock(mutex);
    peak = std::max(peak, ++running);
    ++started;
    moved.notify_all();
    moved.wait_for(lock, std::chrono::milliseconds(50), [&] { return started == total; });
    --running;
    return "host-" + address.substr(address.rfind('.') + 1);
  });
  std::vector<std::string> addresses;
  for (std::size_t i = 0; i < total; ++i) addresses.push_back("10.0.1." + std::to_string(i + 1));
  const std::map<std::string, std::string> names = cache.names(addresses, "10.0.0.1", Date{1000});
  EXPECT_EQ(names.size(), total) << "every address is asked and answered";
  EXPECT_EQ(names.at("10.0.1.33"), "host-33");
  EXPECT_LE(peak, ReverseDNSCache::maxParallelLookUps) << "no more at once than the pool holds";
  EXPECT_GE(peak, 2u) << "still side by side";
}

}  // namespace
}  // namespace corvane
