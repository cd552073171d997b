#include "corvane/app/traffic/DataBudgetStore.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "TempFolder.hpp"
#include "corvane/app/traffic/DataBudgetCenter.hpp"
#include "corvane/platform/helpers/AtomicFile.hpp"
#include "corvane/platform/sim/ManualClock.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;

std::vector<fs::path> asideFiles(const fs::path& folder) {
  std::vector<fs::path> found;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().filename().string().starts_with("data-budget.json.unreadable-")) found.push_back(entry.path());
  return found;
}

std::string contentOf(const fs::path& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class DataBudgetStoreTest : public ::testing::Test {
 protected:
  testing::TempFolder folder;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(*parseIso8601("2026-03-05T10:00:00Z"));
  fs::path file = folder / "group" / "data-budget.json";
};

TEST_F(DataBudgetStoreTest, AMissingFileIsTheEmptyStateAndASaveCreatesTheFolder) {
  DataBudgetStore store(clock, file);
  EXPECT_EQ(store.load(), DataBudgetState::empty());
  DataBudgetState state;
  state.budgets["org.mozilla.firefox"] = 5'000'000'000;
  state.period.monthKey = "2026-03";
  ASSERT_TRUE(store.save(state));
  EXPECT_EQ(DataBudgetStore(clock, file).load(), state);
}

TEST_F(DataBudgetStoreTest, ADamagedFileIsMovedAsideLoggedAndNeverOverwritten) {
  const std::string damaged = R"({"budgets":{"org.mozilla.firefox":5000000000},"period":{"monthKey":"2026-03"}})";
  ASSERT_TRUE(createDirectories(file.parent_path()));
  ASSERT_TRUE(writeFileAtomically(file, damaged));
  ScopedLogCapture log;
  DataBudgetStore store(clock, file);
  EXPECT_EQ(store.load(), DataBudgetState::empty());
  const std::vector<fs::path> aside = asideFiles(file.parent_path());
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(aside[0].filename(), "data-budget.json.unreadable-20260305-100000");
  EXPECT_EQ(contentOf(aside[0]), damaged);
  EXPECT_TRUE(log.sink().contains("data-budget.json")) << "the move is logged";
  EXPECT_FALSE(fs::exists(file));

  // The empty state written in its place goes beside the kept file.
  ASSERT_TRUE(store.save(DataBudgetState::empty()));
  EXPECT_TRUE(decodeDataBudgetState(contentOf(file)).has_value());
  EXPECT_EQ(contentOf(aside[0]), damaged);
}

TEST_F(DataBudgetStoreTest, ACentreStartingOnADamagedFileKeepsItAndWritesTheCurrentMonthBeside) {
  ASSERT_TRUE(createDirectories(file.parent_path()));
  ASSERT_TRUE(writeFileAtomically(file, "{not json"));
  ScopedLogCapture log;
  auto store = std::make_shared<DataBudgetStore>(clock, file);
  TrafficFeed feed;
  DataBudgetCenter::Parts parts;
  parts.feed = &feed;
  parts.clock = clock;
  parts.calendar = fixedOffsetBudgetCalendar(0);
  parts.read = [store] { return store->load(); };
  parts.write = [store](const DataBudgetState& state) { return store->save(state); };
  DataBudgetCenter center(std::move(parts));
  const std::vector<fs::path> aside = asideFiles(file.parent_path());
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(contentOf(aside[0]), "{not json");
  const auto written = decodeDataBudgetState(contentOf(file));
  ASSERT_TRUE(written.has_value());
  EXPECT_EQ(written->period.monthKey, "2026-03");
  EXPECT_TRUE(written->budgets.empty());
}

TEST_F(DataBudgetStoreTest, TheDefaultPlaceIsTheApplicationsGroupFolder) {
  const char* before = ::getenv("XDG_DATA_HOME");
  const std::optional<std::string> saved = before ? std::optional<std::string>(before) : std::nullopt;
  ASSERT_EQ(::setenv("XDG_DATA_HOME", folder.path().c_str(), 1), 0);
  EXPECT_EQ(DataBudgetStore::defaultPath(), folder / "corvane" / "group" / "data-budget.json");
  DataBudgetStore store(clock);
  ASSERT_TRUE(store.save(DataBudgetState::empty()));
  EXPECT_TRUE(fs::exists(folder / "corvane" / "group" / "data-budget.json"));
  if (saved) {
    ::setenv("XDG_DATA_HOME", saved->c_str(), 1);
  } else {
    ::unsetenv("XDG_DATA_HOME");
  }
}

}  // namespace
}  // namespace corvane
