// The catalogue, the list files with their sidecars, blocklist.json, the legacy formats and the cap
// of the tracker list sent to the filter.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "BlocklistTestFolder.hpp"
#include "corvane/platform/helpers/Sha256.hpp"
#include "corvane/shared/blocklist/BlocklistCatalog.hpp"
#include "corvane/shared/blocklist/BlocklistStores.hpp"
#include "corvane/shared/blocklist/BlocklistText.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using testing::BlocklistFolder;
using testing::readText;
using testing::writeText;
using WriteResult = BlocklistCacheStore::WriteResult;

TEST(BlocklistCatalogue, ThreeListsInOrderWithTheirDefaults) {
  const auto lists = BlocklistSource::builtIn();
  ASSERT_EQ(lists.size(), 3u);
  EXPECT_EQ(lists[0], BlocklistSource::trackers());
  EXPECT_EQ(lists[1], BlocklistSource::malware());
  EXPECT_EQ(lists[2], BlocklistSource::p2p());
  EXPECT_EQ(lists[0].id, "trackers");
  EXPECT_TRUE(lists[0].defaultEnabled);
  EXPECT_FALSE(lists[1].defaultEnabled);
  EXPECT_FALSE(lists[2].defaultEnabled);
  EXPECT_EQ(lists[0].remoteURLs.size(), 1u);
  EXPECT_EQ(lists[1].remoteURLs.size(), 2u);
  EXPECT_EQ(lists[2].remoteURLs.size(), 2u);
  for (const auto& source : lists) {
    EXPECT_EQ(kindName(source.kind), source.id);
    EXPECT_EQ(parseKind(source.id), source.kind);
    EXPECT_EQ(BlocklistSource::find(source.id), &source);
    for (const auto& url : source.remoteURLs) EXPECT_TRUE(url.starts_with("https://")) << url;
  }
  EXPECT_EQ(parseKind("Trackers"), std::nullopt);
  EXPECT_EQ(BlocklistSource::find("ads"), nullptr);
}

TEST(BlocklistCatalogue, TheTrackerSeedIs73CleanDistinctNames) {
  const auto seed = trackerSeed();
  EXPECT_EQ(seed.size(), 73u);
  EXPECT_EQ(std::set<std::string>(seed.begin(), seed.end()).size(), 73u);
  for (const auto& name : seed) EXPECT_EQ(blocklist_text::hostname(name), name);
  EXPECT_EQ(BlocklistSource::trackers().seed, std::vector<std::string>(seed.begin(), seed.end()));
  EXPECT_TRUE(BlocklistSource::malware().seed.empty());
}

TEST(BlocklistCacheStoreTest, WritesTheListBeforeItsSidecarAndSkipsTheSameBytes) {
  BlocklistFolder folder;
  const fs::path dir = folder.path() / "made" / "here";
  const std::string bytes = "a.example\nb.example";
  writeText(folder.path() / "stale", "");
  ASSERT_TRUE(fs::create_directories(dir));
  writeText(BlocklistCacheStore::legacyURL("trackers", dir), R"({"domains":["old.example"]})");

  EXPECT_EQ(BlocklistCacheStore::write("trackers", bytes, dir), WriteResult::written);
  EXPECT_EQ(readText(dir / "blocklist-trackers.txt"), bytes);
  EXPECT_EQ(readText(dir / "blocklist-trackers.sha256"), sha256Hex(Sha256::of(bytes)));
  EXPECT_FALSE(fs::exists(dir / "blocklist-trackers.json"));
  EXPECT_TRUE(BlocklistCacheStore::hasList("trackers", dir));

  // The same bytes again touch neither file.
  const auto listTime = fs::last_write_time(dir / "blocklist-trackers.txt");
  ::chmod((dir / "blocklist-trackers.txt").c_str(), 0400);
  EXPECT_EQ(BlocklistCacheStore::write("trackers", bytes, dir), WriteResult::unchanged);
  EXPECT_EQ(fs::last_write_time(dir / "blocklist-trackers.txt"), listTime);
  struct stat st {};
  ASSERT_EQ(::stat((dir / "blocklist-trackers.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0400u);

  // Without its sidecar, the same bytes are written again, sidecar and all.
  fs::remove(dir / "blocklist-trackers.sha256");
  EXPECT_EQ(BlocklistCacheStore::write("trackers", bytes, dir), WriteResult::written);
  EXPECT_EQ(readText(dir / "blocklist-trackers.sha256"), sha256Hex(Sha256::of(bytes)));
  // A sidecar that differs only in a line end is not the digest.
  writeText(dir / "blocklist-trackers.sha256", sha256Hex(Sha256::of(bytes)) + "\n");
  EXPECT_EQ(BlocklistCacheStore::write("trackers", bytes, dir), WriteResult::written);
}

TEST(BlocklistCacheStoreTest, AFailedWriteKeepsThePreviousList) {
  BlocklistFolder folder;
  ASSERT_EQ(BlocklistCacheStore::write("malware", "old.example", folder.path()), WriteResult::written);
  // A folder where the new list's temporary file would go cannot be written.
  writeText(folder.path() / "blocker", "");
  EXPECT_EQ(BlocklistCacheStore::write("malware", "x.example", folder.path() / "blocker"), WriteResult::failed);
  if (::geteuid() != 0) {
    ::chmod(folder.path().c_str(), 0500);
    EXPECT_EQ(BlocklistCacheStore::write("malware", "new.example", folder.path()), WriteResult::failed);
    ::chmod(folder.path().c_str(), 0700);
  }
  EXPECT_EQ(readText(BlocklistCacheStore::listURL("malware", folder.path())), "old.example");
  EXPECT_EQ(readText(BlocklistCacheStore::digestURL("malware", folder.path())),
            sha256Hex(Sha256::of(std::string_view("old.example"))));
}

TEST(BlocklistCacheStoreTest, SaveSortsAndAnEmptyListIsAnEmptyFileThatHoldsNoList) {
  BlocklistFolder folder;
  EXPECT_TRUE(BlocklistCacheStore::save("p2p", {"c.example", "a.example", "c.example"}, folder.path()));
  EXPECT_EQ(readText(folder.path() / "blocklist-p2p.txt"), "a.example\nc.example\nc.example");
  EXPECT_TRUE(BlocklistCacheStore::save("p2p", {}, folder.path()));
  EXPECT_TRUE(fs::exists(folder.path() / "blocklist-p2p.txt"));
  EXPECT_EQ(fs::file_size(folder.path() / "blocklist-p2p.txt"), 0u);
  EXPECT_FALSE(BlocklistCacheStore::hasList("p2p", folder.path()));
  EXPECT_FALSE(BlocklistCacheStore::hasList("malware", folder.path()));
}

TEST(BlocklistCacheStoreTest, LegacyFilesAreConvertedOnceOrDeleted) {
  BlocklistFolder folder;
  const fs::path& dir = folder.path();
  struct Case {
    const char* id;
    const char* legacy;
    const char* existingList;  // nullptr: none
    const char* expectedList;  // nullptr: no list file afterwards
    bool legacyLeft;
  };
  const Case cases[] = {
      {"one", R"({"domains":["b.example","a.example"]})", nullptr, "a.example\nb.example", false},
      {"two", R"({"domains":[]})", nullptr, nullptr, false},
      {"three", R"({"other":1})", nullptr, nullptr, false},
      {"four", "not json", nullptr, nullptr, false},
      {"five", R"({"domains":["new.example"]})", "kept.example", "kept.example", true},
  };
  for (const Case& c : cases) {
    writeText(BlocklistCacheStore::legacyURL(c.id, dir), c.legacy);
    if (c.existingList) writeText(BlocklistCacheStore::listURL(c.id, dir), c.existingList);
    BlocklistCacheStore::migrateLegacy(c.id, dir);
    if (c.expectedList) {
      EXPECT_EQ(readText(BlocklistCacheStore::listURL(c.id, dir)), c.expectedList) << c.id;
    } else {
      EXPECT_FALSE(fs::exists(BlocklistCacheStore::listURL(c.id, dir))) << c.id;
    }
    EXPECT_EQ(fs::exists(BlocklistCacheStore::legacyURL(c.id, dir)), c.legacyLeft) << c.id;
  }
  BlocklistCacheStore::migrateLegacy("none", dir);  // neither file: nothing happens
  EXPECT_FALSE(fs::exists(BlocklistCacheStore::listURL("none", dir)));
}

TEST(BlocklistConfigStoreTest, RoundTripsAndRefusesAFileMissingAKey) {
  BlocklistFolder folder;
  const fs::path dir = folder.path() / "new";
  const BlocklistConfigStore::Config config{{{"trackers", {true, "2026-12-01", 81234}}, {"malware", {false, "", 0}}},
                                            {"b.example", "a.example"}};
  ASSERT_TRUE(BlocklistConfigStore::save(config, dir));
  EXPECT_EQ(BlocklistConfigStore::load(dir), config);
  const std::string text = readText(dir / "blocklist.json");
  EXPECT_EQ(text.find('\n'), std::string::npos);

  const std::string unreadable[] = {
      R"({"sources":{"trackers":{"enabled":true,"version":"1"}},"custom":[]})",
      R"({"sources":{},"custom":"a.example"})",
      R"({"custom":[]})",
      R"({"sources":{"trackers":{"enabled":"yes","version":"1","count":1}},"custom":[]})",
      R"({"sources":{"trackers":{"enabled":true,"version":"1","count":1.5}},"custom":[]})",
      "[]",
      "",
  };
  for (const std::string& bad : unreadable) EXPECT_EQ(BlocklistConfigStore::decode(bad), std::nullopt) << bad;
  writeText(dir / "blocklist.json", unreadable[0]);
  EXPECT_EQ(BlocklistConfigStore::load(dir), BlocklistConfigStore::Config{});
  EXPECT_EQ(BlocklistConfigStore::load(folder.path() / "absent"), BlocklistConfigStore::Config{});
  // Unknown keys are ignored.
  EXPECT_EQ(BlocklistConfigStore::decode(
                R"({"x":1,"sources":{"p2p":{"enabled":true,"version":"v","count":3,"y":2}},"custom":["c.example"]})"),
            (BlocklistConfigStore::Config{{{"p2p", {true, "v", 3}}}, {"c.example"}}));
}

TEST(TrackerListStoreTest, ReadsAndRemovesTheLegacyFile) {
  BlocklistFolder folder;
  writeText(TrackerListStore::url(folder.path()), R"({"version":"7","domains":["A.example","b.example"]})");
  const auto payload = TrackerListStore::read(folder.path());
  ASSERT_TRUE(payload);
  EXPECT_EQ(payload->version, "7");
  EXPECT_EQ(payload->domains, (std::vector<std::string>{"A.example", "b.example"}));
  TrackerListStore::remove(folder.path());
  EXPECT_FALSE(fs::exists(TrackerListStore::url(folder.path())));
  TrackerListStore::remove(folder.path());  // a missing file is no error
  writeText(TrackerListStore::url(folder.path()), R"({"domains":[]})");
  EXPECT_FALSE(TrackerListStore::read(folder.path()));
}

TEST(TrackerListStoreTest, CapKeepsTheFirstThousandAndTheSeedAmongTheRest) {
  std::set<std::string> exactly;
  for (int i = 0; i < 1000; ++i) exactly.insert("host" + std::to_string(10000 + i) + ".example");
  EXPECT_EQ(TrackerListStore::capped(exactly), exactly);

  std::set<std::string> more = exactly;
  more.insert("zzz.example");                  // sorts last: cut
  more.insert(std::string(trackerSeed()[0]));  // a seed name sorting after "host…": kept
  more.insert(std::string(trackerSeed()[1]));
  more.insert("aaa.example");  // sorts first: pushes the last "host…" name out
  const auto capped = TrackerListStore::capped(more);
  std::set<std::string> expected;
  auto it = more.begin();
  for (int i = 0; i < 1000; ++i) expected.insert(*it++);
  expected.insert(std::string(trackerSeed()[0]));
  expected.insert(std::string(trackerSeed()[1]));
  EXPECT_EQ(capped, expected);
  EXPECT_TRUE(capped.contains("aaa.example"));
  EXPECT_FALSE(capped.contains("zzz.example"));
  EXPECT_FALSE(capped.contains("host10999.example"));
}

TEST(BlocklistCacheStoreTest, TheDirectoryIsTheApplicationsGroupFolderNeverASharedOne) {
  BlocklistFolder folder;
  const char* old = ::getenv("XDG_DATA_HOME");
  const std::string saved = old ? old : "";
  ::setenv("XDG_DATA_HOME", folder.path().c_str(), 1);
  const auto dir = BlocklistCacheStore::directory();
  if (old) {
    ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
  } else {
    ::unsetenv("XDG_DATA_HOME");
  }
  ASSERT_TRUE(dir);
  EXPECT_EQ(*dir, folder.path() / "corvane" / "group");
  EXPECT_FALSE(fs::exists(*dir));  // reading the address creates nothing
}

}  // namespace
}  // namespace corvane
