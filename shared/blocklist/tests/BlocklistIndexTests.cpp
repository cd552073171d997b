// The blocklist index in memory: its hash, header checks, order check, byte layout and lookups.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "corvane/shared/blocklist/BlocklistIndex.hpp"

namespace corvane {
namespace {

std::vector<std::uint8_t> header(std::uint32_t magic, std::uint32_t version, std::uint32_t count,
                                 std::uint32_t reserved = 0) {
  std::vector<std::uint8_t> bytes(16);
  const std::uint32_t fields[] = {magic, version, count, reserved};
  for (int f = 0; f < 4; ++f) {
    for (int b = 0; b < 4; ++b) bytes[f * 4 + b] = static_cast<std::uint8_t>(fields[f] >> (8 * b));
  }
  return bytes;
}

BlocklistIndex indexOf(std::vector<std::string> names) { return BlocklistIndex::compiled(names); }

TEST(BlocklistHash, IsFnv1aWithAsciiCapitalsFolded) {
  EXPECT_EQ(BlocklistIndex::hash(""), 0xcbf29ce484222325ULL);
  EXPECT_EQ(BlocklistIndex::hash("a"), 0xaf63dc4c8601ec8cULL);
  EXPECT_EQ(BlocklistIndex::hash("foobar"), 0x85944171f73967e8ULL);
  EXPECT_EQ(BlocklistIndex::hash("FooBAR"), 0x85944171f73967e8ULL);
  EXPECT_EQ(BlocklistIndex::hash("Tracker.Example.COM"), BlocklistIndex::hash("tracker.example.com"));
  // Only A-Z fold: "É" and "é" are different bytes and stay different.
  EXPECT_NE(BlocklistIndex::hash("\xC3\x89"), BlocklistIndex::hash("\xC3\xA9"));
  EXPECT_NE(BlocklistIndex::hash("["), BlocklistIndex::hash("{"));
}

TEST(BlocklistIndexMake, WritesHeaderThenLittleEndianHashes) {
  const std::vector<std::uint64_t> hashes = {1, 0x0102030405060708ULL};
  const std::vector<std::uint8_t> expected = {'L', 'B', 'V', 'C', 1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0,  //
                                              1,   0,   0,   0,   0, 0, 0, 0,                          //
                                              8,   7,   6,   5,   4, 3, 2, 1};
  EXPECT_EQ(BlocklistIndex::make(hashes), expected);
  EXPECT_EQ(BlocklistIndex::make({}), header(BlocklistIndex::magic, 1, 0));
}

TEST(BlocklistIndexParse, ChecksTheHeaderOnly) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    std::optional<std::size_t> count;
  };
  auto withTable = [](std::vector<std::uint8_t> bytes, std::size_t tableBytes) {
    bytes.resize(bytes.size() + tableBytes, 0xAB);
    return bytes;
  };
  auto shortened = [](std::vector<std::uint8_t> bytes) {
    bytes.pop_back();
    return bytes;
  };
  const std::uint32_t magic = BlocklistIndex::magic;
  const Case cases[] = {
      {"empty", {}, std::nullopt},
      {"fifteen bytes", shortened(header(magic, 1, 0)), std::nullopt},
      {"header alone", header(magic, 1, 0), 0},
      {"wrong magic", header(0x4C425643, 1, 0), std::nullopt},
      {"version 2", header(magic, 2, 0), std::nullopt},
      {"version 0", header(magic, 0, 0), std::nullopt},
      {"table exactly", withTable(header(magic, 1, 3), 24), 3},
      {"table a byte short", withTable(header(magic, 1, 3), 23), std::nullopt},
      {"bytes beyond the table", withTable(header(magic, 1, 3), 32), 3},
      {"reserved not zero", withTable(header(magic, 1, 1, 0xFFFFFFFF), 8), 1},
      {"count near the 32-bit limit", withTable(header(magic, 1, 0xFFFFFFFF), 8), std::nullopt},
  };
  for (const auto& c : cases) {
    const auto parsed = BlocklistIndex::parse(c.bytes);
    ASSERT_EQ(parsed.has_value(), c.count.has_value()) << c.what;
    if (parsed) {
      EXPECT_EQ(parsed->count(), *c.count) << c.what;
      EXPECT_EQ(parsed->data().size(), c.bytes.size()) << c.what;
    }
  }
}

TEST(BlocklistIndexIsSorted, RequiresStrictlyAscendingUnsignedHashes) {
  struct Case {
    const char* what;
    std::vector<std::uint64_t> hashes;
    bool sorted;
  };
  const Case cases[] = {
      {"no hashes", {}, true},
      {"one hash", {42}, true},
      {"ascending", {1, 2, 3}, true},
      {"equal neighbours", {1, 2, 2, 3}, false},
      {"descending pair at the end", {1, 3, 2}, false},
      {"compared unsigned", {1, 0x8000000000000000ULL, std::numeric_limits<std::uint64_t>::max()}, true},
      {"top bit first", {0x8000000000000000ULL, 1}, false},
  };
  for (const auto& c : cases) {
    const auto bytes = BlocklistIndex::make(c.hashes);
    EXPECT_EQ(BlocklistIndex::isSorted(bytes, c.hashes.size()), c.sorted) << c.what;
  }
  // Only the first `count` hashes are examined, and bytes too short for them are never sorted.
  const auto bytes = BlocklistIndex::make(std::vector<std::uint64_t>{5, 9, 1});
  EXPECT_TRUE(BlocklistIndex::isSorted(bytes, 2));
  EXPECT_FALSE(BlocklistIndex::isSorted(bytes, 4));
}

TEST(BlocklistIndexLookup, FindsEveryHashAndNothingBetween) {
  std::mt19937_64 random(7);
  for (std::size_t size : {1u, 2u, 3u, 7u, 8u, 9u, 15u, 16u, 17u, 64u, 65u, 129u, 1000u, 4097u, 100000u}) {
    std::vector<std::uint64_t> hashes;
    while (hashes.size() < size) hashes.push_back(random() & ~std::uint64_t{1});  // even only
    if (size > 2) {
      hashes[0] = 0;
      hashes[1] = std::numeric_limits<std::uint64_t>::max() - 1;
    }
    const auto index = BlocklistIndex::fromHashes(hashes);
    ASSERT_TRUE(BlocklistIndex::isSorted(index.data(), index.count()));
    for (std::uint64_t h : hashes) {
      EXPECT_TRUE(index.containsHash(h)) << size;
      EXPECT_FALSE(index.containsHash(h + 1)) << size;
    }
  }
  EXPECT_FALSE(BlocklistIndex{}.containsHash(BlocklistIndex::hash("")));
  EXPECT_FALSE(BlocklistIndex::fromHashes({}).containsHash(0));
}

// Hashes that crowd into a few lines of the look-up table, which must then search on through the
// lines their neighbours overflowed into, and runs from zero, so that the value standing for a
// free slot is not zero.
TEST(BlocklistIndexLookup, FindsHashesCrowdedPastTheirLine) {
  struct Case {
    const char* what;
    std::vector<std::uint64_t> hashes;
  };
  auto run = [](std::uint64_t from, std::size_t n, std::uint64_t step) {
    std::vector<std::uint64_t> hashes;
    for (std::size_t i = 0; i < n; ++i) hashes.push_back(from + i * step);
    return hashes;
  };
  auto joined = [](std::vector<std::uint64_t> a, const std::vector<std::uint64_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const std::uint64_t top = std::numeric_limits<std::uint64_t>::max();
  const Case cases[] = {
      {"from zero", run(0, 50, 2)},
      {"zero to forty, every value", run(0, 41, 1)},
      {"all in one line", run(0x8000000000000000ULL, 200, 2)},
      {"the top values", run(top - 2 * 99, 100, 2)},
      {"two crowds and a spread", joined(joined(run(0, 30, 2), run(0x4000000000000000ULL, 60, 2)),
                                         run(0x1000000000000001ULL, 40, 0x0300000000000000ULL))},
  };
  for (const auto& c : cases) {
    const auto index = BlocklistIndex::fromHashes(c.hashes);
    const std::set<std::uint64_t> listed(c.hashes.begin(), c.hashes.end());
    for (std::uint64_t h : c.hashes) {
      EXPECT_TRUE(index.containsHash(h)) << c.what << ": " << h;
      EXPECT_EQ(index.containsHash(h + 1), listed.contains(h + 1)) << c.what << ": " << h + 1;
      EXPECT_EQ(index.containsHash(h - 1), listed.contains(h - 1)) << c.what << ": " << h - 1;
    }
  }
  const auto consecutive = BlocklistIndex::fromHashes(run(0, 41, 1));
  EXPECT_FALSE(consecutive.containsHash(41));
  EXPECT_FALSE(consecutive.containsHash(top));
}

// The bytes' order is not checked when they are read, so a table out of order must still answer
// within its bytes, and never with a hash that is not in it.
TEST(BlocklistIndexLookup, AnUnsortedTableFindsNothingItDoesNotHold) {
  std::mt19937_64 random(3);
  std::vector<std::uint64_t> hashes;
  for (int i = 0; i < 2000; ++i) hashes.push_back(random() | 1);  // odd only
  hashes.push_back(0);
  std::sort(hashes.rbegin(), hashes.rend());
  std::vector<std::uint8_t> bytes = header(BlocklistIndex::magic, 1, static_cast<std::uint32_t>(hashes.size()));
  for (std::uint64_t h : hashes) {
    for (int b = 0; b < 8; ++b) bytes.push_back(static_cast<std::uint8_t>(h >> (8 * b)));
  }
  const auto index = BlocklistIndex::parse(bytes);
  ASSERT_TRUE(index);
  for (std::uint64_t h : hashes) {
    index->containsHash(h);  // any answer, but within the table's memory
    EXPECT_FALSE(index->containsHash(h + 1)) << h + 1;
  }
}

// Hosts of up to twenty labels, more names than one batch holds, against each name's hash looked
// up by itself: the names' hashes, made side by side, must be the ones made one by one.
TEST(BlocklistIndexContains, AgreesWithLookingUpEachNameAlone) {
  std::mt19937 random(5);
  const std::string labels[] = {"a", "Ads", "x1", "cdn", "tracker", "EXAMPLE", "com", "net", "b-c", "", "Z", "q9"};
  std::vector<std::string> hosts;
  for (int i = 0; i < 3000; ++i) {
    std::string host;
    const int count = 1 + static_cast<int>(random() % 20);
    for (int l = 0; l < count; ++l) host += std::string(l == 0 ? "" : ".") + labels[random() % std::size(labels)];
    if (random() % 4 == 0) host += ".";
    hosts.push_back(host);
  }
  // Some of the hosts' names are listed, deep and shallow ones alike.
  std::vector<std::uint64_t> listed;
  for (std::size_t i = 0; i < hosts.size(); i += 3) {
    std::string_view name = hosts[i];
    for (std::size_t skip = random() % 12; skip > 0 && name.find('.') != std::string_view::npos; --skip) {
      name.remove_prefix(name.find('.') + 1);
    }
    listed.push_back(BlocklistIndex::hash(name));
  }
  const auto index = BlocklistIndex::fromHashes(listed);
  const std::set<std::uint64_t> set(listed.begin(), listed.end());
  auto aloneContains = [&](std::string_view name) {
    if (name.size() >= 2 && name.back() == '.') name.remove_suffix(1);
    if (set.contains(BlocklistIndex::hash(name))) return true;
    std::size_t dot = name.find('.');
    while (dot != std::string_view::npos && name.find('.', dot + 1) != std::string_view::npos) {
      if (set.contains(BlocklistIndex::hash(name.substr(dot + 1)))) return true;
      dot = name.find('.', dot + 1);
    }
    return false;
  };
  int found = 0;
  for (const auto& host : hosts) {
    const bool expected = aloneContains(host);
    found += expected;
    EXPECT_EQ(index.contains(host), expected) << host;
  }
  EXPECT_GT(found, 1000);
  EXPECT_LT(found, 3000);
}

TEST(BlocklistIndexFromHashes, SortsAndDropsDuplicates) {
  const auto index = BlocklistIndex::fromHashes({9, 3, 9, 0x8000000000000000ULL, 3});
  EXPECT_EQ(index.count(), 3u);
  EXPECT_EQ(index.data().size(), 16u + 24u);
  EXPECT_TRUE(BlocklistIndex::isSorted(index.data(), index.count()));
}

TEST(BlocklistIndexContains, TriesTheNameAndParentsOfTwoOrMoreLabels) {
  struct Case {
    const char* listed;
    const char* host;
    bool found;
  };
  const Case cases[] = {
      {"example.com", "example.com", true},
      {"example.com", "www.example.com", true},
      {"example.com", "a.b.c.example.com", true},
      {"example.com", "EXAMPLE.COM.", true},
      {"example.com", "Ads.Example.Com.", true},
      {"example.com", "com", false},
      {"example.com", "notexample.com", false},
      {"example.com", "example.com.evil", false},
      {"example.com", "example.com..", false},  // only one trailing dot is dropped
      {"example.com", "", false},
      {"example.com", ".", false},
      {"a.b.c.d", "a.b.c.d", true},
      {"b.c.d", "a.b.c.d", true},
      {"c.d", "a.b.c.d", true},
      {"d", "a.b.c.d", false},  // the last label alone is never looked up
      {"com", ".com", false},
      {"com", "com", true},
      {"com", "COM.", true},
      {"", "", true},  // the empty name looks up the offset basis
      {"", "x", false},
      {".", ".", true},   // a lone dot is hashed as it is
      {".", "..", true},  // one dot dropped, leaving the lone dot
      {"com.", "example.com..", true},
  };
  for (const auto& c : cases) {
    const auto index = BlocklistIndex::fromHashes({BlocklistIndex::hash(c.listed)});
    EXPECT_EQ(index.contains(c.host), c.found) << "listed \"" << c.listed << "\", host \"" << c.host << "\"";
  }
  EXPECT_FALSE(BlocklistIndex{}.contains(""));
  EXPECT_FALSE(BlocklistIndex{}.contains("example.com"));
}

TEST(BlocklistIndexContains, ReadsTheNameInPlaceWithinItsView) {
  const auto index = indexOf({"tracker.net"});
  const std::string text = "ads.tracker.net.example.org";
  EXPECT_TRUE(index.contains(std::string_view(text).substr(0, 15)));
  EXPECT_FALSE(index.contains(std::string_view(text).substr(4, 10)));
}

TEST(BlocklistIndexCompiled, HashesNonEmptyNamesOnce) {
  const auto index = indexOf({"tracker.net", "TRACKER.NET", "", "ads.example.org", "tracker.net"});
  EXPECT_EQ(index.count(), 2u);
  EXPECT_TRUE(index.contains("x.tracker.net"));
  EXPECT_TRUE(index.contains("ads.example.org"));
  EXPECT_FALSE(index.contains("example.org"));
  EXPECT_FALSE(index.contains(""));  // the empty name was skipped, not hashed
}

TEST(BlocklistIndexCopies, ShareTheirBytes) {
  std::optional<BlocklistIndex> copy;
  const std::uint8_t* bytes = nullptr;
  {
    auto original = indexOf({"tracker.net"});
    bytes = original.data().data();
    copy = original;
  }
  EXPECT_EQ(copy->data().data(), bytes);
  EXPECT_TRUE(copy->contains("tracker.net"));
}

}  // namespace
}  // namespace corvane
