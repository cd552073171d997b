#include "corvane/app/blocklists/BlocklistCenter.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvane {
namespace {

class BlocklistCenterTest : public ::testing::Test {
 protected:
  BlocklistCenterTest() {
    center.indexSender = [this](const std::filesystem::path& file, const std::string& sha256, std::int64_t count) {
      calls.push_back("index " + file.string() + " " + sha256 + " " + std::to_string(count));
    };
    center.sender = [this](const std::vector<std::string>& domains) {
      calls.push_back("trackers " + std::to_string(domains.size()));
    };
    QObject::connect(&center, &BlocklistCenter::rebuildRequested, [this] { calls.push_back("rebuild"); });
  }

  BlocklistCenter center;
  std::vector<std::string> calls;
};

TEST_F(BlocklistCenterTest, WithNothingMergedAResendStartsARebuildThenSendsTheTrackerList) {
  center.setTrackerDomains({"ads.example", "track.example"});
  center.resendToFilter();
  EXPECT_EQ(calls, (std::vector<std::string>{"rebuild", "trackers 2"}));
  EXPECT_EQ(center.rebuildRequests(), 1u);
}

TEST_F(BlocklistCenterTest, AMergedIndexIsSentOnEveryResendBeforeTheTrackerList) {
  center.setMergedIndex(MergedBlocklistIndex{"/group/blocklist.index", "ab12", 42});
  center.resendToFilter();
  center.resendToFilter();
  EXPECT_EQ(calls, (std::vector<std::string>{"index /group/blocklist.index ab12 42", "trackers 0",
                                             "index /group/blocklist.index ab12 42", "trackers 0"}));
  EXPECT_EQ(center.rebuildRequests(), 0u);
}

TEST_F(BlocklistCenterTest, WithoutSendersAResendStillAsksForARebuild) {
  BlocklistCenter bare;
  bare.resendToFilter();
  EXPECT_EQ(bare.rebuildRequests(), 1u);
}

TEST_F(BlocklistCenterTest, SettersSignalOnlyRealChanges) {
  int indexSignals = 0;
  int domainSignals = 0;
  QObject::connect(&center, &BlocklistCenter::mergedIndexChanged, [&] { ++indexSignals; });
  QObject::connect(&center, &BlocklistCenter::trackerDomainsChanged, [&] { ++domainSignals; });
  const MergedBlocklistIndex index{"/a", "ff", 1};
  center.setMergedIndex(index);
  center.setMergedIndex(index);
  center.setMergedIndex(std::nullopt);
  center.setTrackerDomains({"x.example"});
  center.setTrackerDomains({"x.example"});
  EXPECT_EQ(indexSignals, 2);
  EXPECT_EQ(domainSignals, 1);
  EXPECT_EQ(center.mergedIndex(), std::nullopt);
}

TEST_F(BlocklistCenterTest, AnIndexTakenAsIfRebuiltCarriesItsCountToWhatThePageShows) {
  int countSignals = 0;
  QObject::connect(&center, &BlocklistCenter::mergedCountChanged, [&] { ++countSignals; });
  center.setMergedIndex(MergedBlocklistIndex{"/group/blocklist.index", "ab12", 48213});
  EXPECT_EQ(center.mergedCount(), 48213);
  center.setMergedIndex(MergedBlocklistIndex{"/group/blocklist.index", "cd34", 7});
  EXPECT_EQ(center.mergedCount(), 7);
  center.setMergedIndex(std::nullopt);
  EXPECT_EQ(center.mergedCount(), 0) << "nothing merged reads as none";
  EXPECT_EQ(countSignals, 3);
}

TEST_F(BlocklistCenterTest, ACentreWithoutAStoreShowsTheListsItIsHanded) {
  int rowSignals = 0;
  QObject::connect(&center, &BlocklistCenter::rowsChanged, [&] { ++rowSignals; });
  const std::vector<BlocklistCenter::Row> lists{{BlocklistSource::trackers(), true, 48213, "28 Dec 2026, 09:14"}};
  center.showLists(lists);
  center.showLists(lists);
  EXPECT_EQ(center.rows(), lists);
  EXPECT_EQ(rowSignals, 1);
}

TEST_F(BlocklistCenterTest, ASenderThatChangesTheCentreDoesNotDisturbTheResend) {
  center.setMergedIndex(MergedBlocklistIndex{"/old", "01", 3});
  std::string sentFile;
  center.indexSender = [&](const std::filesystem::path& file, const std::string&, std::int64_t) {
    center.setMergedIndex(MergedBlocklistIndex{"/new", "02", 4});
    sentFile = file.string();
  };
  center.resendToFilter();
  EXPECT_EQ(sentFile, "/old");
}

}  // namespace
}  // namespace corvane
