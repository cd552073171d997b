// The 30-day history: its file form both ways, the window of days, pruning, merging, totals, and
// the store that keeps a damaged file aside.

#include "corvane/app/traffic/TrafficHistory.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "TempFolder.hpp"
#include "corvane/app/traffic/TrafficFiles.hpp"
#include "corvane/platform/Clock.hpp"
#include "corvane/platform/sim/ManualClock.hpp"
#include "corvane/testsupport/EnvironmentGuard.hpp"

namespace corvane {
namespace {

using Json = nlohmann::json;

// 2026-03-10 12:00:00 UTC.
constexpr Date noonMarch10 = Date::fromUnix(1773144000);

TrafficHistory sample() {
  TrafficHistory history;
  history.apps["deb.firefox.firefox"] = {"Firefox", "/usr/lib/firefox/firefox"};
  history.days["2026-03-10"]["deb.firefox.firefox"] = {1.5, 2.5};
  history.days["2026-03-10"]["/usr/bin/curl"] = {0.4, 1000};
  history.days["2026-03-09"] = {};
  return history;
}

TEST(TrafficHistoryFile, WritesVersion2WithRowsByKeyAndWholeBytes) {
  const Json written = Json::parse(sample().encoded());
  EXPECT_EQ(written["v"], 2);
  // Sorted by key; a key without a name is written three times.
  EXPECT_EQ(written["apps"], Json::parse(R"([["/usr/bin/curl","/usr/bin/curl","/usr/bin/curl"],
                                            ["deb.firefox.firefox","Firefox","/usr/lib/firefox/firefox"]])"));
  EXPECT_EQ(written["days"]["2026-03-10"], Json::parse(R"({"0":[0,1000],"1":[2,3]})"));
  EXPECT_EQ(written["days"]["2026-03-09"], Json::object());
  EXPECT_EQ(sample().encoded().find(' '), std::string::npos) << "compact";

  const auto back = TrafficHistory::decode(sample().encoded());
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->apps.at("/usr/bin/curl"), (TrafficHistory::AppInfo{"/usr/bin/curl", "/usr/bin/curl"}));
  EXPECT_EQ(back->days.at("2026-03-10").at("/usr/bin/curl"), (TrafficHistory::Usage{0, 1000}));
  EXPECT_FALSE(back->days.contains("2026-03-09")) << "a day without members is not read back";

  const auto empty = TrafficHistory::decode(TrafficHistory{}.encoded());
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(*empty, TrafficHistory{});
  EXPECT_EQ(Json::parse(TrafficHistory{}.encoded()), Json::parse(R"({"v":2,"apps":[],"days":{}})"));
}

TEST(TrafficHistoryFile, ReadsBothLayoutsAndDropsOnlyBadMembers) {
  struct Case {
    const char* what;
    const char* text;
    bool reads;
    std::map<std::string, std::map<std::string, TrafficHistory::Usage>> days;
    std::map<std::string, TrafficHistory::AppInfo> apps;
  };
  const std::vector<Case> cases = {
      {"bad index, non-number index, three numbers, empty key: only those go",
       R"({"v":2,"apps":[["a","A","/a"],[],["b"],["c","C"],["d","D","/d","x"]],
           "days":{"2026-03-10":{"0":[1,2],"7":[1,1],"x":[1,1],"1":[5,5],"2":[1,2,3],"+3":[4,4],"-0":[9,9]},
                   "2026-03-09":{"9":[1,1]}}})",
       true,
       {{"2026-03-10", {{"a", {9, 9}}, {"c", {4, 4}}}}},
       {{"a", {"A", "/a"}}, {"b", {"b", "b"}}, {"c", {"C", "c"}}, {"d", {"D", "/d"}}}},
      {"a key in two rows: the later name wins",
       R"({"v":2,"apps":[["a","Old","/old"],["a","New","/new"]],"days":{"2026-03-10":{"0":[1,1],"1":[2,2]}}})",
       true,
       {{"2026-03-10", {{"a", {2, 2}}}}},
       {{"a", {"New", "/new"}}}},
      {"the older layout, entries carry names",
       R"({"days":{"2026-03-09":{"k":{"name":"K1","path":"/k","up":1,"down":2}},
                   "2026-03-10":{"k":{"name":"K2","path":"/k2","up":3,"down":4}},"2026-03-08":{}},"apps":5})",
       true,
       {{"2026-03-09", {{"k", {1, 2}}}}, {"2026-03-10", {{"k", {3, 4}}}}},
       {{"k", {"K2", "/k2"}}}},
      {"v null is the older layout", R"({"v":null,"days":{}})", true, {}, {}},
      {"v 3 is read as the older layout, and a version 2 body fails it",
       R"({"v":3,"apps":[["a"]],"days":{"2026-03-10":{"0":[1,1]}}})",
       false,
       {},
       {}},
      {"v not whole", R"({"v":2.5,"apps":[],"days":{}})", false, {}, {}},
      {"v a text", R"({"v":"2","apps":[],"days":{}})", false, {}, {}},
      {"apps missing", R"({"v":2,"days":{}})", false, {}, {}},
      {"a row that is not texts", R"({"v":2,"apps":[["a",1]],"days":{}})", false, {}, {}},
      {"a count that is not a number", R"({"v":2,"apps":[["a"]],"days":{"d":{"0":[1,"2"]}}})", false, {}, {}},
      {"an older entry without its path", R"({"days":{"d":{"k":{"name":"K","up":1,"down":2}}}})", false, {}, {}},
      {"not JSON", R"({"v":2,"apps":[)", false, {}, {}},
      {"not an object", R"([1,2])", false, {}, {}},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.what);
    const auto history = TrafficHistory::decode(each.text);
    ASSERT_EQ(history.has_value(), each.reads) << (history ? "" : history.error());
    if (!history) {
      EXPECT_FALSE(history.error().empty());
      EXPECT_EQ(history.error().back(), '.');
      continue;
    }
    EXPECT_EQ(history->days, each.days);
    EXPECT_EQ(history->apps, each.apps);
  }
}

TEST(TrafficHistoryDays, WindowPruneMergeAndTotals) {
  testing::EnvironmentGuard zone("TZ", "UTC");
  EXPECT_EQ(TrafficHistory::dayKey(noonMarch10), "2026-03-10");
  EXPECT_EQ(TrafficHistory::dayKeys(noonMarch10, 0), (std::set<std::string>{"2026-03-10"}));
  EXPECT_EQ(TrafficHistory::dayKeys(noonMarch10, 1), (std::set<std::string>{"2026-03-10"}));
  EXPECT_EQ(TrafficHistory::dayKeys(noonMarch10, 3), (std::set<std::string>{"2026-03-08", "2026-03-09", "2026-03-10"}));

  TrafficHistory history;
  for (int day = 0; day < 35; ++day) {
    history.days[TrafficHistory::dayKey(noonMarch10 - 86400.0 * day)]["old" + std::to_string(day)] = {1, 1};
  }
  history.days["2026-03-11"]["future"] = {1, 1};
  for (const auto& [day, usage] : history.days) {
    for (const auto& [key, bytes] : usage) history.apps[key] = {key, key};
  }
  history.prune(noonMarch10, 30);
  EXPECT_EQ(history.days.size(), 30u);
  EXPECT_TRUE(history.days.contains("2026-03-10"));
  EXPECT_TRUE(history.days.contains("2026-02-09"));
  EXPECT_FALSE(history.days.contains("2026-02-08"));
  EXPECT_FALSE(history.days.contains("2026-03-11")) << "a day after now goes too";
  EXPECT_EQ(history.apps.size(), 30u) << "names of programs no kept day uses go";

  TrafficHistory mine;
  mine.apps["a"] = {"Old", "/old"};
  mine.days["2026-03-10"]["a"] = {1, 2};
  mine.days["2026-03-09"]["b"] = {5, 5};
  const TrafficHistory before = mine;
  mine.merge(TrafficHistory{});
  EXPECT_EQ(mine, before);
  TrafficHistory other;
  other.apps["a"] = {"New", "/new"};
  other.days["2026-03-10"]["a"] = {10, 20};
  other.days["2026-03-10"]["c"] = {1, 0};
  mine.merge(other);
  EXPECT_EQ(mine.days["2026-03-10"]["a"], (TrafficHistory::Usage{11, 22}));
  EXPECT_EQ(mine.days["2026-03-10"]["c"], (TrafficHistory::Usage{1, 0}));
  EXPECT_EQ(mine.days["2026-03-09"]["b"], (TrafficHistory::Usage{5, 5}));
  EXPECT_EQ(mine.apps["a"].name, "New");

  const auto totals = mine.appTotals(noonMarch10, 30);
  ASSERT_EQ(totals.size(), 3u);
  EXPECT_EQ(totals[0], (AppDataTotal{"a", "New", "/new", 11, 22}));
  EXPECT_EQ(totals[1], (AppDataTotal{"b", "b", "b", 5, 5})) << "a key without a name stands for both";
  EXPECT_EQ(totals[2].id, "c");
  EXPECT_EQ(mine.appTotals(noonMarch10, 1).size(), 2u) << "only today's programs in a one-day window";
}

TEST(TrafficHistoryDays, DayKeysFollowTheSystemTimeZone) {
  testing::EnvironmentGuard zone("TZ", "Pacific/Auckland");
  // 12:00 UTC is past midnight in Auckland.
  EXPECT_EQ(TrafficHistory::dayKey(noonMarch10), "2026-03-11");
  zone.set("TZ", "America/Los_Angeles");
  EXPECT_EQ(TrafficHistory::dayKey(noonMarch10), "2026-03-10");
}

TEST(TrafficHistoryStore, ADamagedFileIsKeptAsideLoggedAndNeverOverwritten) {
  testing::TempFolder folder;
  const auto file = folder.path() / "group" / "traffic-history.json";
  auto clock = std::make_shared<ManualClock>(noonMarch10);
  TrafficHistoryStore store(file, clock);
  EXPECT_EQ(store.load(), TrafficHistory{}) << "no file is an empty history";
  EXPECT_FALSE(std::filesystem::exists(file.parent_path()));

  ASSERT_TRUE(store.save(sample()));
  EXPECT_EQ(store.load().days, TrafficHistory::decode(sample().encoded())->days);

  const std::string damaged = R"({"v":2,"apps":[["deb.firefox.firefox")";
  { std::ofstream(file) << damaged; }
  EXPECT_EQ(store.load(), TrafficHistory{});
  std::vector<std::filesystem::path> aside;
  for (const auto& entry : std::filesystem::directory_iterator(file.parent_path())) {
    if (entry.path().filename().string().starts_with("traffic-history.json.unreadable-")) aside.push_back(entry.path());
  }
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(aside[0].filename().string(), "traffic-history.json.unreadable-20260310-120000");
  std::ifstream kept(aside[0]);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), damaged);

  TrafficHistory fresh;
  fresh.days["2026-03-10"]["k"] = {7, 8};
  ASSERT_TRUE(store.save(fresh));
  EXPECT_EQ(store.load().days, fresh.days);
  std::ifstream still(aside[0]);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(still), {}), damaged) << "the damaged copy stays";
}

TEST(WidgetSnapshotFile, RoundTripsExactlyAndReadsDamageAsEmpty) {
  testing::TempFolder folder;
  const auto file = folder.path() / "traffic.json";
  TrafficSnapshot snapshot;
  snapshot.generatedAt = Date{788918400.25};
  snapshot.upBytesPerSecond = 1234.5678901234;
  snapshot.downBytesPerSecond = 0.1;
  snapshot.totalUpBytes = (std::uint64_t{1} << 53) + 1;
  snapshot.totalDownBytes = 18446744073709551615u;
  snapshot.topApps = {{"curl", std::nullopt, "/usr/bin/curl", 1, 2},
                      {"Firefox", "deb.firefox.firefox", "/usr/lib/firefox/firefox", 3.25, 4}};
  ASSERT_TRUE(writeWidgetSnapshot(file, snapshot));
  EXPECT_EQ(readWidgetSnapshot(file), snapshot);
  std::ifstream in(file);
  const std::string text(std::istreambuf_iterator<char>(in), {});
  const Json written = Json::parse(text);
  EXPECT_FALSE(written["topApps"][0].contains("signingIdentifier"));
  EXPECT_EQ(written["totalDownBytes"].get<std::uint64_t>(), 18446744073709551615u);
  EXPECT_EQ(text.find('\n'), std::string::npos);

  ASSERT_TRUE(writeWidgetSnapshot(file, TrafficSnapshot::empty()));
  EXPECT_EQ(readWidgetSnapshot(file), TrafficSnapshot::empty());

  { std::ofstream(file) << text.substr(0, text.size() / 2); }
  EXPECT_EQ(readWidgetSnapshot(file), TrafficSnapshot::empty());
  {
    std::ofstream(file) << " {\n \"topApps\" : [], \"totalDownBytes\": 5, \"totalUpBytes\": 6, "
                           "\"downBytesPerSecond\": 0, \"upBytesPerSecond\": 1, \"generatedAt\": 10 } ";
  }
  EXPECT_EQ(readWidgetSnapshot(file).totalUpBytes, 6u) << "any order and spacing reads";

  // No folder: nothing written, no error, and the widget reads the empty snapshot.
  const auto nowhere = folder.path() / "missing" / "traffic.json";
  EXPECT_FALSE(writeWidgetSnapshot(nowhere, snapshot));
  EXPECT_FALSE(std::filesystem::exists(nowhere.parent_path()));
  EXPECT_EQ(readWidgetSnapshot(nowhere), TrafficSnapshot::empty());
}

}  // namespace
}  // namespace corvane
