// Merging the lists into the index: reuse by the build manifest, folding of overlapping requests,
// failures to write, and the short tracker list.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "BlocklistTestFolder.hpp"
#include "corvane/platform/helpers/Sha256.hpp"
#include "corvane/shared/blocklist/BlocklistCatalog.hpp"
#include "corvane/shared/blocklist/BlocklistIndex.hpp"
#include "corvane/shared/blocklist/BlocklistRebuilder.hpp"
#include "corvane/shared/blocklist/BlocklistStores.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using testing::BlocklistFolder;
using testing::readText;
using testing::writeText;

class BlocklistRebuilderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(BlocklistCacheStore::save("trackers", {"ads.example", "metrics.example"}, folder.path()));
    ASSERT_TRUE(BlocklistCacheStore::save("malware", {"evil.example"}, folder.path()));
  }

  BlocklistBuildInputs::Source source(const std::string& id) const {
    return {id, BlocklistCacheStore::listURL(id, folder.path()), BlocklistCacheStore::digestURL(id, folder.path())};
  }
  BlocklistBuildInputs inputs(std::int64_t generation, std::vector<std::string> ids,
                              std::vector<std::string> custom = {}) const {
    BlocklistBuildInputs in{.generation = generation, .custom = std::move(custom)};
    for (const auto& id : ids) in.sources.push_back(source(id));
    return in;
  }
  static struct timespec modified(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mtim;
  }
  static bool same(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
  }

  BlocklistFolder folder;
  fs::path index = folder.path() / "out" / "blocklist.index";
  std::vector<std::int64_t> built;
  BlocklistRebuilder rebuilder{index, [this](const BlocklistBuildInputs& in) { built.push_back(in.generation); }};
};

TEST_F(BlocklistRebuilderTest, BuildsTheIndexAndItsManifestThenReusesThem) {
  const auto first = rebuilder.rebuild(inputs(1, {"trackers", "malware"}, {"Custom.Example"}));
  ASSERT_TRUE(first);
  EXPECT_FALSE(first->reused);
  EXPECT_EQ(first->count, 4);
  EXPECT_EQ(first->counts, (std::map<std::string, std::int64_t>{{"trackers", 2}, {"malware", 1}}));
  EXPECT_TRUE(first->unreadable.empty());
  EXPECT_EQ(first->indexURL, index);
  ASSERT_TRUE(first->indexDigest);
  EXPECT_EQ(*first->indexDigest, *sha256OfFile(index));
  const auto mapped = BlocklistIndex::parse([&] {
    const std::string bytes = readText(index);
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
  }());
  ASSERT_TRUE(mapped);
  EXPECT_TRUE(mapped->contains("www.custom.example"));
  EXPECT_TRUE(mapped->contains("evil.example"));
  EXPECT_EQ(rebuilder.manifestURL(), folder.path() / "out" / "blocklist.index.manifest.json");
  const auto manifest = BlocklistBuildManifest::decode(readText(rebuilder.manifestURL()));
  ASSERT_TRUE(manifest);
  EXPECT_EQ(manifest->indexDigest, *first->indexDigest);
  EXPECT_EQ(manifest->key, BlocklistBuildManifest::Key::of(inputs(1, {"trackers", "malware"}, {"Custom.Example"})));

  const auto indexTime = modified(index);
  const auto manifestTime = modified(rebuilder.manifestURL());
  const auto again = rebuilder.rebuild(inputs(7, {"trackers", "malware"}, {"Custom.Example"}));
  ASSERT_TRUE(again);
  BlocklistBuildOutcome expected = *first;
  expected.generation = 7;
  expected.reused = true;
  EXPECT_EQ(*again, expected);
  EXPECT_EQ(built, (std::vector<std::int64_t>{1}));
  EXPECT_TRUE(same(modified(index), indexTime));
  EXPECT_TRUE(same(modified(rebuilder.manifestURL()), manifestTime));
}

TEST_F(BlocklistRebuilderTest, AnyChangeOfTheInputsBuildsAgain) {
  struct Case {
    const char* what;
    BlocklistBuildInputs next;
  };
  const BlocklistBuildInputs base = inputs(0, {"trackers", "malware"}, {"a.example", "b.example"});
  const Case cases[] = {
      {"custom domains in another order", inputs(0, {"trackers", "malware"}, {"b.example", "a.example"})},
      {"one list less", inputs(0, {"trackers"}, {"a.example", "b.example"})},
      {"one list more", inputs(0, {"trackers", "malware", "p2p"}, {"a.example", "b.example"})},
      {"the lists in another order", inputs(0, {"malware", "trackers"}, {"a.example", "b.example"})},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(rebuilder.rebuild(base));
    built.clear();
    const auto outcome = rebuilder.rebuild(c.next);
    ASSERT_TRUE(outcome) << c.what;
    EXPECT_FALSE(outcome->reused) << c.what;
    EXPECT_EQ(built.size(), 1u) << c.what;
  }
}

TEST_F(BlocklistRebuilderTest, ANewModificationTimeOrAMissingIndexBuildsAgain) {
  const auto first = rebuilder.rebuild(inputs(1, {"trackers"}));
  ASSERT_TRUE(first);
  // The same bytes written anew: the fingerprint changes, the index does not.
  const fs::path list = BlocklistCacheStore::listURL("trackers", folder.path());
  const std::string bytes = readText(list);
  writeText(list, bytes);
  struct timespec times[2] = {{0, UTIME_OMIT}, {1'700'000'000, 0}};  // surely not the first write's time
  ASSERT_EQ(::utimensat(AT_FDCWD, list.c_str(), times, 0), 0);
  const auto second = rebuilder.rebuild(inputs(2, {"trackers"}));
  ASSERT_TRUE(second);
  EXPECT_FALSE(second->reused);
  EXPECT_EQ(second->indexDigest, first->indexDigest);

  fs::remove(index);
  const auto third = rebuilder.rebuild(inputs(3, {"trackers"}));
  ASSERT_TRUE(third);
  EXPECT_FALSE(third->reused);
  EXPECT_TRUE(fs::exists(index));
  EXPECT_EQ(built, (std::vector<std::int64_t>{1, 2, 3}));

  // A manifest that lacks a key does not decode: a full build.
  writeText(rebuilder.manifestURL(), R"({"key":{"format":1,"sources":[],"customDigest":""},"count":0})");
  EXPECT_FALSE(rebuilder.rebuild(inputs(4, {"trackers"}))->reused);
}

TEST_F(BlocklistRebuilderTest, RequestsDuringABuildFoldIntoOneBuildOfTheNewest) {
  std::vector<std::optional<BlocklistBuildOutcome>> nested;
  BlocklistRebuilder folding{index, [&](const BlocklistBuildInputs& in) {
                               built.push_back(in.generation);
                               if (in.generation == 1) {
                                 nested.push_back(folding.rebuild(inputs(2, {"malware"})));
                                 nested.push_back(folding.rebuild(inputs(3, {"trackers"}, {"late.example"})));
                               }
                             }};
  const auto outcome = folding.rebuild(inputs(1, {"trackers", "malware"}));
  EXPECT_EQ(nested, (std::vector<std::optional<BlocklistBuildOutcome>>{std::nullopt, std::nullopt}));
  EXPECT_EQ(built, (std::vector<std::int64_t>{1, 3}));
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->generation, 3);
  EXPECT_EQ(outcome->counts, (std::map<std::string, std::int64_t>{{"trackers", 2}}));
  EXPECT_EQ(outcome->count, 3);
  EXPECT_EQ(BlocklistBuildManifest::decode(readText(folding.manifestURL()))->key,
            BlocklistBuildManifest::Key::of(inputs(3, {"trackers"}, {"late.example"})));
}

TEST_F(BlocklistRebuilderTest, AnIndexThatCannotBeWrittenLeavesNoManifest) {
  fs::create_directories(index);  // a folder where the file should go: the rename over it fails
  writeText(rebuilder.manifestURL(), "{}");
  writeText(folder.path() / "unreadable-list", "");
  const auto outcome = rebuilder.rebuild(inputs(5, {"trackers"}, {"x.example"}));
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->indexDigest, std::nullopt);
  EXPECT_EQ(outcome->count, 3);
  EXPECT_EQ(outcome->counts, (std::map<std::string, std::int64_t>{{"trackers", 2}}));
  EXPECT_FALSE(fs::exists(rebuilder.manifestURL()));
}

TEST_F(BlocklistRebuilderTest, NoInputsGiveTheBareHeaderAndAMissingOrUnreadableListIsTold) {
  const auto empty = rebuilder.rebuild(inputs(1, {}));
  ASSERT_TRUE(empty);
  EXPECT_EQ(fs::file_size(index), 16u);
  EXPECT_EQ(empty->count, 0);
  EXPECT_TRUE(empty->counts.empty());
  EXPECT_TRUE(empty->unreadable.empty());
  EXPECT_TRUE(fs::exists(rebuilder.manifestURL()));

  auto in = inputs(2, {"trackers", "p2p"});
  in.sources.push_back({"odd", folder.path(), folder.path() / "none.sha256"});  // a folder: unreadable
  const auto outcome = rebuilder.rebuild(in);
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->counts, (std::map<std::string, std::int64_t>{{"trackers", 2}}));
  EXPECT_EQ(outcome->unreadable, (std::vector<std::string>{"odd"}));
  EXPECT_EQ(BlocklistBuildManifest::decode(readText(rebuilder.manifestURL()))->unreadable,
            (std::vector<std::string>{"odd"}));
}

TEST_F(BlocklistRebuilderTest, TheTrackerListFollowsThePreviewFileOnBuildsAndReuses) {
  auto in = inputs(1, {"trackers"});
  in.previewFile = BlocklistCacheStore::listURL("trackers", folder.path());
  const auto first = rebuilder.rebuild(in);
  ASSERT_TRUE(first);
  EXPECT_EQ(std::set<std::string>(first->capped.begin(), first->capped.end()),
            (std::set<std::string>{"ads.example", "metrics.example"}));
  const auto reused = rebuilder.rebuild(in);
  ASSERT_TRUE(reused && reused->reused);
  EXPECT_EQ(reused->capped, first->capped);
  ASSERT_TRUE(BlocklistCacheStore::save("trackers", {"other.example"}, folder.path()));
  const auto changed = rebuilder.rebuild(in);
  ASSERT_TRUE(changed);
  EXPECT_EQ(changed->capped, (std::vector<std::string>{"other.example"}));
  in.previewFile.reset();
  EXPECT_TRUE(rebuilder.rebuild(in)->capped.empty());
}

TEST(BlocklistRebuilderCappedList, KeepsTheFirstThousandAndTheSeedTheListHolds) {
  BlocklistFolder folder;
  const auto seed = trackerSeed();
  std::vector<std::string> domains;
  for (int i = 0; i < 5000; ++i) domains.push_back("host" + std::to_string(10000 + i) + ".example");
  domains.push_back(seed[3]);
  domains.push_back(seed[1]);
  domains.push_back(domains.front());  // duplicates count once
  ASSERT_TRUE(BlocklistCacheStore::save("trackers", domains, folder.path()));
  const auto capped = BlocklistRebuilder::cappedList(BlocklistCacheStore::listURL("trackers", folder.path()));
  // One seed name sorts before the hosts and takes one of the thousand places; the other sorts
  // after them and is kept beyond the thousand.
  ASSERT_LT(std::string(seed[3]), "host");
  ASSERT_GT(std::string(seed[1]), "host");
  std::set<std::string> expected{seed[3], seed[1]};
  for (int i = 0; i < 999; ++i) expected.insert("host" + std::to_string(10000 + i) + ".example");
  EXPECT_EQ(capped.size(), expected.size());
  EXPECT_EQ(std::set<std::string>(capped.begin(), capped.end()), expected);

  ASSERT_TRUE(BlocklistCacheStore::save("small", {domains.begin(), domains.begin() + 800}, folder.path()));
  const auto whole = BlocklistRebuilder::cappedList(BlocklistCacheStore::listURL("small", folder.path()));
  EXPECT_EQ(std::set<std::string>(whole.begin(), whole.end()),
            std::set<std::string>(domains.begin(), domains.begin() + 800));
  EXPECT_TRUE(BlocklistRebuilder::cappedList(std::nullopt).empty());
  EXPECT_TRUE(BlocklistRebuilder::cappedList(folder.path() / "none.txt").empty());
}

TEST(BlocklistBuildManifestCoding, RoundTripsAndRefusesMissingKeys) {
  const BlocklistBuildManifest manifest{
      {1, {{"trackers", std::string(64, 'a'), 1234, 1766900000.123456789}, {"p2p", "", -1, 0}}, std::string(64, 'b')},
      9,
      {{"trackers", 10}},
      {"malware"},
      std::string(64, 'c')};
  EXPECT_EQ(BlocklistBuildManifest::decode(manifest.encode()), manifest);
  for (const char* key : {"\"key\"", "\"count\"", "\"counts\"", "\"unreadable\"", "\"indexDigest\"", "\"modified\"",
                          "\"customDigest\"", "\"format\""}) {
    std::string text = manifest.encode();
    const auto at = text.find(key);
    ASSERT_NE(at, std::string::npos) << key;
    text.replace(at, std::string(key).size(), "\"renamed\"");
    EXPECT_EQ(BlocklistBuildManifest::decode(text), std::nullopt) << key;
  }
}

}  // namespace
}  // namespace corvane
