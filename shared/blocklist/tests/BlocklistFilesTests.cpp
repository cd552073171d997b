// Building the filter's index from the stored list files, and searching the lists for a domain.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <stop_token>
#include <string>
#include <vector>

#include "BlocklistTestFolder.hpp"
#include "corvane/shared/blocklist/BlocklistFiles.hpp"
#include "corvane/shared/blocklist/BlocklistIndex.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using testing::BlocklistFolder;
using testing::writeText;
using Status = BlocklistFiles::FileStatus;

TEST(BlocklistFilesBuild, HashesEveryEntryOfEachFileAndTheCleanCustomDomains) {
  BlocklistFolder folder;
  const fs::path a = folder.path() / "a.txt";
  const fs::path b = folder.path() / "b.txt";
  writeText(a, "ads.example\r\nTRACK.example\n\n  metrics.example  \nads.example");
  writeText(b, "ads.example\n0.0.0.0 hosts-line.example\nlast.example");
  const fs::path dir = folder.path() / "unreadable";
  fs::create_directory(dir);  // exists but is no regular file
  const auto result = BlocklistFiles::build({a, folder.path() / "missing.txt", b, dir},
                                            {"  HTTPS://Custom.Example/x", "not a host_", "localhost"});
  EXPECT_EQ(result.files, (std::vector<Status>{BlocklistFiles::Read{4}, BlocklistFiles::Missing{},
                                               BlocklistFiles::Read{3}, BlocklistFiles::Unreadable{}}));
  // ads, track, metrics, "0.0.0.0 hosts-line.example" (hashed whole), last, custom.example.
  EXPECT_EQ(result.count, 6u);
  ASSERT_EQ(result.data.size(), BlocklistIndex::headerSize + 8 * result.count);
  const auto index = BlocklistIndex::parse(result.data);
  ASSERT_TRUE(index);
  EXPECT_TRUE(BlocklistIndex::isSorted(result.data, index->count()));
  for (const char* host : {"ads.example", "www.track.example", "metrics.example", "last.example", "custom.example",
                           "a.b.custom.example"}) {
    EXPECT_TRUE(index->contains(host)) << host;
  }
  for (const char* host : {"hosts-line.example", "localhost", "example", "not a host_"}) {
    EXPECT_FALSE(index->contains(host)) << host;
  }
  EXPECT_EQ(result.data, BlocklistIndex::make(std::vector<std::uint64_t>(
                             reinterpret_cast<const std::uint64_t*>(result.data.data() + 16),
                             reinterpret_cast<const std::uint64_t*>(result.data.data() + 16) + result.count)));
}

TEST(BlocklistFilesBuild, NothingToReadGivesTheBareHeader) {
  const auto result = BlocklistFiles::build({}, {});
  EXPECT_EQ(result.count, 0u);
  EXPECT_EQ(result.data, BlocklistIndex::make({}));
  EXPECT_EQ(result.data.size(), 16u);
}

TEST(BlocklistFilesBuild, AFileThatCannotBeOpenedIsUnreadable) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads files whatever their mode; the unreadable folder case covers it";
  BlocklistFolder folder;
  const fs::path locked = folder.path() / "locked.txt";
  writeText(locked, "a.example");
  ::chmod(locked.c_str(), 0);
  EXPECT_EQ(BlocklistFiles::build({locked}, {}).files, (std::vector<Status>{BlocklistFiles::Unreadable{}}));
}

class BlocklistFilesSearch : public ::testing::Test {
 protected:
  void SetUp() override {
    writeText(trackers, "ads.example.com\ncdn.ads.example.com\nmetrics.example.net\nexample.org");
    writeText(malware,
              "Bad.Example.com\nads.example.com\nevil.example\n\xff"
              "ads.example.com");
  }
  BlocklistFolder folder;
  fs::path trackers = folder.path() / "t.txt";
  fs::path malware = folder.path() / "m.txt";
  std::vector<BlocklistFiles::Labelled> lists() const {
    return {{"Trackers", trackers}, {"Missing", folder.path() / "none.txt"}, {"Malware", malware}};
  }
};

TEST_F(BlocklistFilesSearch, NamesTheBlockingListsAndGathersMatchesInScanOrder) {
  const auto result =
      BlocklistFiles::search(lists(), {"  mine.example.com\t", ""}, "WWW.Ads.Example.COM", "example.com", 10);
  EXPECT_EQ(result.blockedBy, (std::vector<std::string>{"Trackers", "Malware"}));
  EXPECT_EQ(result.matches, (std::vector<BlocklistFiles::Match>{{"Custom", "mine.example.com"},
                                                                {"Trackers", "ads.example.com"},
                                                                {"Trackers", "cdn.ads.example.com"},
                                                                {"Malware", "bad.example.com"},
                                                                {"Malware", "ads.example.com"}}));
}

TEST_F(BlocklistFilesSearch, ACustomDomainBlocksAndTheLimitBoundsMatchesButNotLists) {
  const auto result = BlocklistFiles::search(lists(), {"Evil.Example"}, "x.evil.example", "e", 2);
  EXPECT_EQ(result.blockedBy, (std::vector<std::string>{"Custom", "Malware"}));
  EXPECT_EQ(result.matches,
            (std::vector<BlocklistFiles::Match>{{"Custom", "evil.example"}, {"Trackers", "ads.example.com"}}));
  // A host whose last label alone is listed is not blocked by it; an empty text gathers nothing.
  const auto none = BlocklistFiles::search(lists(), {"example"}, "a.example", "", 10);
  EXPECT_TRUE(none.blockedBy.empty());
  EXPECT_TRUE(none.matches.empty());
}

TEST_F(BlocklistFilesSearch, ACancelledSearchStopsAtTheNextCheckpoint) {
  std::string big;
  for (std::size_t i = 0; i < 3 * BlocklistFiles::cancelStride; ++i) big += "host" + std::to_string(i) + ".example\n";
  writeText(trackers, big);
  std::stop_source stop;
  stop.request_stop();
  const auto result = BlocklistFiles::search(lists(), {}, "host1.example", "host", 1'000'000, stop.get_token());
  // The first checkpoint comes after 16,384 entries: those were read, nothing after them.
  EXPECT_EQ(result.matches.size(), BlocklistFiles::cancelStride - 1);
  EXPECT_EQ(result.blockedBy, (std::vector<std::string>{"Trackers"}));
  const auto whole = BlocklistFiles::search(lists(), {}, "host1.example", "host", 1'000'000);
  EXPECT_EQ(whole.matches.size(), 3 * BlocklistFiles::cancelStride);
}

}  // namespace
}  // namespace corvane
