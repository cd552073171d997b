// What weakens the inbound blocks and the tracker list: anything that blocks less while blocking
// is on, judged by what answers (the index while it holds hashes, else the plain list).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "TempFolder.hpp"
#include "corvane/filter/FlowGate.hpp"
#include "corvane/filter/ProtectionWeakening.hpp"
#include "corvane/platform/helpers/Sha256.hpp"

namespace corvane {
namespace {

const Date now{800'000'000};

using Entry = InboundBlockList::Entry;

Entry block(std::uint16_t port, TransportProtocol proto = TransportProtocol::tcp,
            std::optional<double> secondsLeft = std::nullopt) {
  return Entry{port, proto, secondsLeft ? std::optional<Date>(now + *secondsLeft) : std::nullopt};
}

TEST(InboundBlocksWeakening, BlockingLessWhileOnWeakensAndNothingWhileOff) {
  const InboundBlockList inForce{{block(22), block(5353, TransportProtocol::udp, 600), block(0)}};
  struct Case {
    const char* name;
    std::vector<Entry> proposed;
    bool weakens;
  };
  const Case cases[] = {
      {"the same blocks", inForce.entries, false},
      {"reordered", {block(0), block(5353, TransportProtocol::udp, 600), block(22)}, false},
      {"one more block", {block(22), block(5353, TransportProtocol::udp, 600), block(8080)}, false},
      {"a timed block made lasting", {block(22), block(5353, TransportProtocol::udp)}, false},
      {"a timed block made longer", {block(22), block(5353, TransportProtocol::udp, 6000)}, false},
      {"emptied", {}, true},
      {"one block removed", {block(22)}, true},
      {"a lasting block made timed",
       {block(22, TransportProtocol::tcp, 60), block(5353, TransportProtocol::udp, 600)},
       true},
      {"a timed block made shorter", {block(22), block(5353, TransportProtocol::udp, 60)}, true},
      {"a block moved to the other transport",
       {block(22, TransportProtocol::udp), block(5353, TransportProtocol::udp)},
       true},
      // Only the first entry of a port and transport counts.
      {"a lasting block behind a short one",
       {block(22, TransportProtocol::tcp, 1), block(22), block(5353, TransportProtocol::udp, 600)},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const InboundBlockList proposed{c.proposed};
    EXPECT_EQ(inboundBlocksWeakening(true, inForce, proposed, now).has_value(), c.weakens);
    // Off, the blocks block nothing: no list weakens them.
    EXPECT_EQ(inboundBlocksWeakening(false, inForce, proposed, now), std::nullopt);
  }
  // A block whose end has passed blocks nothing already.
  const InboundBlockList ended{{block(22), block(8080, TransportProtocol::tcp, -5)}};
  EXPECT_EQ(inboundBlocksWeakening(true, ended, InboundBlockList{{block(22)}}, now), std::nullopt);
}

std::vector<std::string> manyNames(std::size_t count, const std::string& suffix = "tracker.example") {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < count; ++i) names.push_back("t" + std::to_string(i) + "." + suffix);
  return names;
}

TEST(TrackerListWeakening, AListThatBlocksLessWeakensWhileBlockingIsOn) {
  const std::size_t longList = FlowGate::trackerListCap + 50;
  const TrackerBlocklist plain = FlowGate::withTrackerList({}, {"ads.example", "pixel.example"});
  std::vector<std::string> longNames = manyNames(longList);
  const TrackerBlocklist indexed = FlowGate::withTrackerList({}, longNames);
  ASSERT_GT(indexed.index.count(), 0u);
  std::vector<std::string> longer = longNames;
  longer.push_back("one-more.example");
  std::vector<std::string> shorter(longNames.begin(), longNames.end() - 1);
  struct Case {
    const char* name;
    const TrackerBlocklist* inForce;
    std::vector<std::string> proposed;
    bool weakens;
  };
  const Case cases[] = {
      {"the same plain list", &plain, {"pixel.example", "ads.example"}, false},
      {"a plain list with one more", &plain, {"ads.example", "pixel.example", "beacon.example"}, false},
      {"the same names in capitals", &plain, {"ADS.example", "Pixel.Example"}, false},
      {"a plain list shortened", &plain, {"ads.example"}, true},
      {"a plain list emptied", &plain, {}, true},
      {"a plain list replaced", &plain, {"other.example", "more.example"}, true},
      {"a long list made longer", &indexed, longer, false},
      {"a long list shortened", &indexed, shorter, true},
      {"a long list replaced by another long one", &indexed, manyNames(longList, "elsewhere.example"), true},
      // The index in force still answers beside a short plain list, so that list weakens nothing.
      {"a short list beside the index", &indexed, {"x.example"}, false},
      {"a long list where a plain one was", &plain, manyNames(longList), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TrackerBlocklist proposed = FlowGate::withTrackerList(*c.inForce, c.proposed);
    EXPECT_EQ(trackerListWeakening(true, *c.inForce, proposed).has_value(), c.weakens);
    EXPECT_EQ(trackerListWeakening(false, *c.inForce, proposed), std::nullopt);
  }
}

class BlocklistIndexWeakeningTest : public ::testing::Test {
 protected:
  // An index file of `names` and its digest; the descriptor stays open for the test.
  std::pair<int, std::string> indexFile(const std::vector<std::string>& names) {
    const BlocklistIndex index = BlocklistIndex::compiled(names);
    return bytesFile(std::vector<std::uint8_t>(index.data().begin(), index.data().end()));
  }
  std::pair<int, std::string> bytesFile(const std::vector<std::uint8_t>& bytes) {
    const std::filesystem::path path = folder / ("index-" + std::to_string(files.size()));
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    files.push_back(fd);
    return {fd, sha256Hex(Sha256::of(std::span<const std::uint8_t>(bytes)))};
  }
  void TearDown() override {
    for (int fd : files) ::close(fd);
  }

  testing::TempFolder folder;
  std::vector<int> files;
};

TEST_F(BlocklistIndexWeakeningTest, AnIndexThatBlocksLessWeakensAndOneThatIsNotItsDigestIsUnusable) {
  const std::vector<std::string> names = manyNames(40);
  TrackerBlocklist inForce;
  inForce.index = BlocklistIndex::compiled(names);
  std::vector<std::string> more = names;
  more.push_back("new.example");
  const std::vector<std::string> fewer(names.begin() + 1, names.end());

  struct Case {
    const char* name;
    std::vector<std::string> proposed;
    bool weakens;
  };
  const Case cases[] = {
      {"the same index", names, false},
      {"an index with one more", more, false},
      {"an index with one fewer", fewer, true},
      {"an index of other names", manyNames(40, "other.example"), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto [fd, digest] = indexFile(c.proposed);
    const ProposedIndexJudgement on = blocklistIndexWeakening(true, inForce, fd, digest);
    EXPECT_FALSE(on.unusable);
    EXPECT_EQ(on.weakening.has_value(), c.weakens);
    EXPECT_EQ(blocklistIndexWeakening(false, inForce, fd, digest).weakening, std::nullopt);
  }

  // An empty index leaves the plain list to answer: it weakens unless that list holds as much.
  const auto [empty, emptyDigest] = indexFile({});
  EXPECT_TRUE(blocklistIndexWeakening(true, inForce, empty, emptyDigest).weakening.has_value());
  TrackerBlocklist plainBeside = inForce;
  plainBeside.capped = TrackerList::fromReceived(names);
  EXPECT_EQ(blocklistIndexWeakening(true, plainBeside, empty, emptyDigest).weakening, std::nullopt);
  // Where only a plain list was in force, an index must hold each of its names.
  const TrackerBlocklist plainOnly = FlowGate::withTrackerList({}, {"ads.example"});
  const auto [withAds, withAdsDigest] = indexFile({"ads.example", "more.example"});
  EXPECT_EQ(blocklistIndexWeakening(true, plainOnly, withAds, withAdsDigest).weakening, std::nullopt);
  const auto [withoutAds, withoutAdsDigest] = indexFile({"more.example"});
  EXPECT_TRUE(blocklistIndexWeakening(true, plainOnly, withoutAds, withoutAdsDigest).weakening.has_value());

  // Bytes the digest does not name, or that are no index, are never judged as an index.
  const auto [fd, digest] = indexFile(more);
  EXPECT_TRUE(blocklistIndexWeakening(true, inForce, fd, std::string(64, 'a')).unusable);
  const auto [junk, junkDigest] = bytesFile({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17});
  EXPECT_TRUE(blocklistIndexWeakening(true, inForce, junk, junkDigest).unusable);
  BlocklistIndex descending = BlocklistIndex::compiled(more);
  std::vector<std::uint8_t> swapped(descending.data().begin(), descending.data().end());
  std::swap_ranges(swapped.begin() + 16, swapped.begin() + 24, swapped.begin() + 24);
  const auto [unsorted, unsortedDigest] = bytesFile(swapped);
  EXPECT_TRUE(blocklistIndexWeakening(true, inForce, unsorted, unsortedDigest).unusable);
}

}  // namespace
}  // namespace corvane
