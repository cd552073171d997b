// The blocklist index in memory: its hash, header checks, order check, byte layout and lookups.

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>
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
