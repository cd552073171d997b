// The centre with its store: first start, downloads and installs, rebuild generations, errors
// and the search. The main thread is a manual scheduler and the background work a queue the test
// runs, so every overlap is played out in a chosen order.

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "BlocklistTestFolder.hpp"
#include "corvane/app/blocklists/BlocklistCenter.hpp"
#include "corvane/platform/Clock.hpp"
#include "corvane/platform/Scheduler.hpp"
#include "corvane/platform/helpers/Sha256.hpp"
#include "corvane/platform/sim/ManualClock.hpp"
#include "corvane/platform/sim/ManualScheduler.hpp"
#include "corvane/shared/blocklist/BlocklistIndex.hpp"
#include "corvane/shared/blocklist/BlocklistStores.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using testing::readText;
using testing::writeText;

class BlocklistCenterStore : public ::testing::Test {
 protected:
  std::unique_ptr<BlocklistCenter> make() {
    auto feed = std::make_shared<const BlocklistFeed>(
        std::vector<std::string>{"https://feed.test/corvane/blocklist/"}, std::optional<std::string>("a2V5"),
        [this](const FeedRequest& request) {
          fetched.push_back(request.url);
          const auto it = answers.find(request.url);
          return it != answers.end() ? it->second : FeedResponse{std::nullopt, false, 404, {}};
        },
        std::map<std::string, std::vector<std::string>>{{"trackers", {"https://up.test/trackers"}},
                                                        {"malware", {"https://up.test/malware"}},
                                                        {"p2p", {"https://up.test/p2p"}}});
    BlocklistCenter::Setup setup{
        .directory = dir,
        .feed = std::move(feed),
        .mainThread = main,
        .background = [this](std::function<void()> work) { jobs.push_back(std::move(work)); },
        .readAutoUpdate = [this] { return storedAutoUpdate; },
        .storeAutoUpdate = [this](bool on) { storedAutoUpdate = on; },
        .nowText = [] { return std::string("28 Dec 2026, 18:30"); },
    };
    auto center = std::make_unique<BlocklistCenter>(std::move(setup));
    center->indexSender = [this](const fs::path& file, const std::string& sha, std::int64_t count) {
      sentIndexes.push_back({file, sha, count});
    };
    center->sender = [this](const std::vector<std::string>& domains) { sentTrackers.push_back(domains); };
    return center;
  }

  // Runs the background work and the main thread's follow-ups until nothing is left.
  void settle() {
    for (;;) {
      if (!jobs.empty()) {
        auto job = std::move(jobs.front());
        jobs.pop_front();
        job();
        continue;
      }
      if (main->runPending() == 0) return;
    }
  }

  BlocklistIndex sentIndex() const {
    const std::string bytes = readText(sentIndexes.back().file);
    return BlocklistIndex::parse(std::vector<std::uint8_t>(bytes.begin(), bytes.end())).value();
  }
  const BlocklistCenter::Row& rowOf(const BlocklistCenter& center, const std::string& id) const {
    for (const auto& r : center.rows()) {
      if (r.source.id == id) return r;
    }
    throw std::logic_error("no row " + id);
  }

  testing::BlocklistFolder folder;
  fs::path dir = folder.path() / "group";
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  std::shared_ptr<ManualScheduler> main = std::make_shared<ManualScheduler>(clock);
  std::deque<std::function<void()>> jobs;
  std::map<std::string, FeedResponse> answers;
  std::vector<std::string> fetched;
  bool storedAutoUpdate = false;
  std::vector<MergedBlocklistIndex> sentIndexes;
  std::vector<std::vector<std::string>> sentTrackers;
};

TEST_F(BlocklistCenterStore, FirstStartStoresTheDefaultsAndTheSeedAndSendsItsIndex) {
  auto center = make();
  const auto config = BlocklistConfigStore::load(dir);
  ASSERT_EQ(config.sources.size(), 3u);
  EXPECT_TRUE(config.sources.at("trackers").enabled);
  EXPECT_FALSE(config.sources.at("malware").enabled);
  EXPECT_FALSE(config.sources.at("p2p").enabled);
  EXPECT_TRUE(BlocklistCacheStore::hasList("trackers", dir));
  EXPECT_EQ(rowOf(*center, "trackers").count, 73);
  EXPECT_EQ(rowOf(*center, "malware").count, 0);

  center->start(true);
  settle();
  EXPECT_TRUE(fetched.empty()) << "no download without the launch switch";
  EXPECT_EQ(center->mergedCount(), 73);
  ASSERT_EQ(sentIndexes.size(), 1u);
  EXPECT_EQ(sentIndexes[0].file, dir / "blocklist.index");
  EXPECT_EQ(sentIndexes[0].sha256, *sha256OfFile(dir / "blocklist.index"));
  EXPECT_EQ(sentIndexes[0].hashCount, 73);
  EXPECT_TRUE(sentIndex().contains("www.google-analytics.com"));
  ASSERT_EQ(sentTrackers.size(), 1u);
  EXPECT_EQ(sentTrackers[0].size(), 73u);
  EXPECT_EQ(center->mergedIndex(), sentIndexes[0]);
  EXPECT_EQ(center->lastError(), std::nullopt);

  // A resend hands the same state again, without building.
  center->resendToFilter();
  EXPECT_EQ(sentIndexes.size(), 2u);
  EXPECT_EQ(sentIndexes[1], sentIndexes[0]);
  EXPECT_TRUE(jobs.empty());
}

TEST_F(BlocklistCenterStore, AnOldTrackerFileIsConvertedOnceAndRemoved) {
  fs::create_directories(dir);
  std::string domains;
  for (int i = 0; i < 1000; ++i)
    domains += std::string(domains.empty() ? "" : ",") + "\"Host" + std::to_string(i % 900) + ".Example\"";
  writeText(TrackerListStore::url(dir), R"({"version":"2025.3","domains":[)" + domains + "]}");
  writeText(dir / "blocklist-malware.json", R"({"domains":["evil.example"]})");
  auto center = make();
  EXPECT_TRUE(rowOf(*center, "trackers").enabled);
  EXPECT_EQ(rowOf(*center, "trackers").version, "2025.3");
  EXPECT_EQ(rowOf(*center, "trackers").count, 900);
  const std::string list = readText(BlocklistCacheStore::listURL("trackers", dir));
  EXPECT_NE(list.find("host899.example"), std::string::npos);
  EXPECT_EQ(list.find("Host"), std::string::npos);
  center->start(false);
  settle();
  EXPECT_FALSE(fs::exists(TrackerListStore::url(dir)));
  EXPECT_EQ(readText(BlocklistCacheStore::listURL("malware", dir)), "evil.example");
  EXPECT_FALSE(fs::exists(dir / "blocklist-malware.json"));
}

TEST_F(BlocklistCenterStore, AnIdOutsideTheCatalogueIsNotShownAndGoesAtTheNextSave) {
  ASSERT_TRUE(BlocklistConfigStore::save(
      {{{"trackers", {true, "v", 5}}, {"retired", {true, "v", 9}}}, {"b.example", "a.example"}}, dir));
  auto center = make();
  EXPECT_EQ(center->rows().size(), 3u);
  EXPECT_EQ(center->custom(), (std::vector<std::string>{"a.example", "b.example"}));
  EXPECT_EQ(rowOf(*center, "trackers").count, 5);
  center->removeCustom("none.example");
  const auto config = BlocklistConfigStore::load(dir);
  EXPECT_FALSE(config.sources.contains("retired"));
  EXPECT_EQ(config.custom, (std::vector<std::string>{"a.example", "b.example"}));
  EXPECT_EQ(center->rebuildRequests(), 1u);
}

TEST_F(BlocklistCenterStore, CustomDomainsAreNormalisedKeptSortedAndBlocked) {
  auto center = make();
  center->start(false);
  settle();
  struct Case {
    const char* typed;
    bool added;
  };
  const Case cases[] = {{"HTTPS://Zeta.Example:8443/path?q", true},
                        {"zeta.example", false},
                        {"alpha.example", true},
                        {"localhost", false},
                        {"bad_name.example", false}};
  for (const Case& c : cases) EXPECT_EQ(center->addCustom(c.typed), c.added) << c.typed;
  EXPECT_EQ(center->custom(), (std::vector<std::string>{"alpha.example", "zeta.example"}));
  EXPECT_EQ(BlocklistConfigStore::load(dir).custom, center->custom());
  settle();
  // Two requests before either was built: only the newest outcome was applied and sent.
  ASSERT_EQ(sentIndexes.size(), 2u);
  EXPECT_EQ(sentIndexes[1].hashCount, 75);
  EXPECT_TRUE(sentIndex().contains("a.zeta.example"));
  center->removeCustom("zeta.example");
  settle();
  EXPECT_FALSE(sentIndex().contains("zeta.example"));
  EXPECT_EQ(center->mergedCount(), 74);
}

TEST_F(BlocklistCenterStore, OnlyTheNewestRebuildsOutcomeIsApplied) {
  auto center = make();
  center->start(false);
  // The first build runs (and finishes) before the second request is made, but its outcome is
  // handed back only after the second request: it is dropped.
  ASSERT_EQ(jobs.size(), 2u);  // the clean-up and the first build
  jobs[0]();
  jobs[1]();
  jobs.erase(jobs.begin(), jobs.begin() + 2);
  center->addCustom("late.example");
  settle();
  ASSERT_EQ(sentIndexes.size(), 1u);
  EXPECT_EQ(sentIndexes[0].hashCount, 74);
  EXPECT_EQ(sentTrackers.size(), 1u);
}

TEST_F(BlocklistCenterStore, AnUpdateInstallsTheListAndSaysWhatWentWrong) {
  auto center = make();
  center->start(false);
  settle();
  answers["https://up.test/trackers"] = {std::nullopt, false, 200,
                                         "0.0.0.0 Ads.Example\n# note\n0.0.0.0 more.example\n"};
  center->update("trackers");
  EXPECT_TRUE(rowOf(*center, "trackers").updating);
  center->update("trackers");  // already downloading: nothing more
  settle();
  EXPECT_EQ(std::count(fetched.begin(), fetched.end(), "https://up.test/trackers"), 1);
  EXPECT_FALSE(rowOf(*center, "trackers").updating);
  EXPECT_EQ(rowOf(*center, "trackers").version, "28 Dec 2026, 18:30");
  EXPECT_EQ(rowOf(*center, "trackers").count, 75);
  EXPECT_EQ(BlocklistConfigStore::load(dir).sources.at("trackers"),
            (BlocklistConfigStore::Entry{true, "28 Dec 2026, 18:30", 75}));
  EXPECT_TRUE(sentIndex().contains("ads.example"));
  EXPECT_EQ(center->mergedCount(), 75);

  // The same text again changes no file, so no rebuild is asked for.
  const auto requests = center->rebuildRequests();
  center->update("trackers");
  settle();
  EXPECT_EQ(center->rebuildRequests(), requests);

  answers["https://up.test/trackers"] = {"The download from https://up.test/trackers failed: timed out.", false, 0, {}};
  center->update("trackers");
  settle();
  EXPECT_EQ(center->lastError(), "The download from https://up.test/trackers failed: timed out.");
  EXPECT_EQ(rowOf(*center, "trackers").count, 75);
  EXPECT_FALSE(center->usesInstalledData());

  answers["https://feed.test/corvane/blocklist/manifest.json"] = {std::nullopt, false, 403, {}};
  center->update("trackers");
  settle();
  EXPECT_TRUE(center->usesInstalledData());
  EXPECT_EQ(center->lastError(), std::nullopt);  // each update clears it first
  EXPECT_TRUE(sentIndex().contains("ads.example"));
}

TEST_F(BlocklistCenterStore, UpdateAllDownloadsTheSwitchedOnListsOneAfterAnother) {
  auto center = make();
  center->start(false);
  settle();
  for (const char* id : {"malware", "p2p"}) center->setEnabled(id, true);
  settle();
  center->setEnabled("p2p", false);
  settle();
  answers["https://up.test/trackers"] = {"The download from https://up.test/trackers failed: timed out.", false, 0, {}};
  answers["https://up.test/malware"] = {std::nullopt, false, 200, "evil.example\n"};
  answers["https://up.test/p2p"] = {std::nullopt, false, 200, "share.example\n"};
  fetched.clear();

  center->updateAll();
  // Played one step at a time: never two lists downloading at once, each started only when the
  // one before has finished, a failure not stopping the rest.
  std::vector<std::string> started;
  const auto note = [&] {
    std::size_t updating = 0;
    for (const auto& r : center->rows()) {
      if (!r.updating) continue;
      ++updating;
      if (started.empty() || started.back() != r.source.id) started.push_back(r.source.id);
    }
    EXPECT_LE(updating, 1u);
  };
  note();
  for (;;) {
    if (!jobs.empty()) {
      auto job = std::move(jobs.front());
      jobs.pop_front();
      job();
    } else if (main->runPending() == 0) {
      break;
    }
    note();
  }
  std::vector<std::string> upstream;
  for (const auto& url : fetched) {
    if (url.starts_with("https://up.test/")) upstream.push_back(url.substr(16));
  }
  std::vector<std::string> enabledInOrder;
  for (const auto& r : center->rows()) {
    if (r.enabled) enabledInOrder.push_back(r.source.id);
  }
  EXPECT_EQ(enabledInOrder.size(), 2u);
  EXPECT_EQ(started, enabledInOrder);
  EXPECT_EQ(upstream, enabledInOrder) << "the switched-off list is not downloaded";
  for (const auto& r : center->rows()) EXPECT_FALSE(r.updating) << r.source.id;
  EXPECT_EQ(rowOf(*center, "malware").version, "28 Dec 2026, 18:30");
  EXPECT_TRUE(sentIndex().contains("evil.example"));
  EXPECT_FALSE(sentIndex().contains("share.example"));
}

TEST_F(BlocklistCenterStore, SwitchingOnANewListDownloadsItAndSwitchingOffLeavesItOut) {
  auto center = make();
  center->start(false);
  settle();
  answers["https://up.test/malware"] = {std::nullopt, false, 200, "evil.example\n"};
  center->setEnabled("malware", true);
  EXPECT_TRUE(BlocklistConfigStore::load(dir).sources.at("malware").enabled);
  main->runPending();  // the download starts
  center->setEnabled("malware", false);
  settle();
  EXPECT_EQ(std::count(fetched.begin(), fetched.end(), "https://up.test/malware"), 1);
  EXPECT_EQ(readText(BlocklistCacheStore::listURL("malware", dir)), "evil.example");
  EXPECT_FALSE(sentIndex().contains("evil.example"));
  center->setEnabled("malware", true);
  settle();
  EXPECT_TRUE(sentIndex().contains("evil.example"));
  EXPECT_EQ(std::count(fetched.begin(), fetched.end(), "https://up.test/malware"), 1)
      << "a stored list needs no download";
  center->setEnabled("unknown", true);
  EXPECT_EQ(center->rows().size(), 3u);
}

TEST_F(BlocklistCenterStore, UnreadableListsAndAnUnwritableIndexAreTold) {
  auto center = make();
  center->start(false);
  settle();
  const auto earlier = sentIndexes.back();
  ASSERT_TRUE(BlocklistConfigStore::save(
      {{{"trackers", {true, "", 0}}, {"malware", {true, "", 4}}, {"p2p", {true, "", 6}}}, {}}, dir));
  fs::create_directories(BlocklistCacheStore::listURL("malware", dir));
  fs::create_directories(BlocklistCacheStore::listURL("p2p", dir));
  auto second = make();
  second->start(false);
  settle();
  EXPECT_EQ(second->lastError(),
            "Could not read the Malware, P2P & Torrent list. It is left out until it is updated again.");
  EXPECT_EQ(rowOf(*second, "malware").count, 4);
  EXPECT_EQ(rowOf(*second, "trackers").count, 73);

  fs::remove(dir / "blocklist.index");
  fs::create_directories(dir / "blocklist.index");
  second->addCustom("x.example");
  sentIndexes.clear();
  sentTrackers.clear();
  settle();
  EXPECT_EQ(second->lastError(), "Could not save the blocklist index.");
  EXPECT_TRUE(sentIndexes.empty());
  EXPECT_EQ(sentTrackers.size(), 1u);
  second->resendToFilter();
  ASSERT_EQ(sentIndexes.size(), 1u);
  EXPECT_EQ(sentIndexes[0], earlier);
}

TEST_F(BlocklistCenterStore, TheTrackerListFollowsTheTrackersSwitch) {
  auto center = make();
  center->start(false);
  settle();
  center->setEnabled("trackers", false);
  settle();
  ASSERT_FALSE(sentTrackers.empty());
  EXPECT_TRUE(sentTrackers.back().empty());
  EXPECT_EQ(center->mergedCount(), 0);
}

TEST_F(BlocklistCenterStore, TheLaunchSwitchIsStoredAndUpdatesOnlyAnEnabledModule) {
  auto center = make();
  center->start(false);
  settle();
  center->setAutoUpdate(true);
  settle();
  EXPECT_TRUE(storedAutoUpdate);
  EXPECT_TRUE(fetched.empty());
  auto next = make();
  EXPECT_TRUE(next->autoUpdate());
  next->start(true);
  settle();
  EXPECT_EQ(std::count(fetched.begin(), fetched.end(), "https://up.test/trackers"), 1);
}

TEST_F(BlocklistCenterStore, OnlyTheSearchForTheWholeWordPublishesAfterThePause) {
  ASSERT_TRUE(BlocklistConfigStore::save({{{"trackers", {true, "", 0}}}, {"ads.mine.example"}}, dir));
  auto center = make();
  center->start(false);
  settle();
  int published = 0;
  QObject::connect(center.get(), &BlocklistCenter::searchResultChanged, [&] { ++published; });
  center->setQuery(" a ");
  EXPECT_EQ(center->searchResult(), std::nullopt);
  center->setQuery("Go");
  center->setQuery("Goo");
  center->setQuery("google-analytics.com");
  settle();
  EXPECT_EQ(published, 0) << "nothing before the pause";
  main->advance(std::chrono::milliseconds(220));
  settle();
  EXPECT_EQ(published, 1);
  ASSERT_TRUE(center->searchResult());
  EXPECT_EQ(center->searchResult()->blockedBy, (std::vector<std::string>{"Trackers & Telemetry"}));
  EXPECT_EQ(center->searchResult()->matches,
            (std::vector<BlocklistCenter::SearchResult::Match>{{"Trackers & Telemetry", "google-analytics.com"},
                                                               {"Trackers & Telemetry", "ssl.google-analytics.com"}}));

  // A result that arrives after the query changed again is dropped.
  center->setQuery("ads");
  main->advance(std::chrono::milliseconds(220));  // the scan is queued, not run
  center->setQuery("ads.mine");
  settle();
  EXPECT_EQ(center->searchResult()->matches.size(), 2u) << "the stale scan published nothing";
  main->advance(std::chrono::milliseconds(220));
  settle();
  EXPECT_EQ(center->searchResult()->blockedBy, (std::vector<std::string>{}));
  EXPECT_EQ(center->searchResult()->matches,
            (std::vector<BlocklistCenter::SearchResult::Match>{{"Custom", "ads.mine.example"}}));
  center->setQuery("x");
  EXPECT_EQ(center->searchResult(), std::nullopt);
}

}  // namespace
}  // namespace corvane
