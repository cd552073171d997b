#include "corvane/app/traffic/DataBudget.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace corvane {
namespace {

const BudgetCalendar utc = fixedOffsetBudgetCalendar(0);

Date at(const char* iso) { return *parseIso8601(iso); }

TEST(DataBudgetText, FormatByteCountUsesDecimalUnitsWithOneDecimalBelowAHundred) {
  const struct {
    double count;
    const char* text;
  } cases[] = {
      {0, "0 B"},
      {512, "512 B"},
      {999.5, "1000 B"},
      {1000, "1.0 KB"},
      {12'000, "12.0 KB"},
      {99'960, "100.0 KB"},
      {999'999, "1000 KB"},
      {250'000'000, "250 MB"},
      {1'500'000'000, "1.5 GB"},
      {2'000'000'000, "2.0 GB"},
      {-5, "0 B"},
      {std::nan(""), "0 B"},
  };
  for (const auto& c : cases) EXPECT_EQ(formatByteCount(c.count), c.text) << c.count;
}

TEST(DataBudgetText, MonthKeyPositionAndResetFollowTheCalendar) {
  EXPECT_EQ(makeMonthKey(at("2026-03-05T10:00:00Z"), utc), "2026-03");
  // Late on the last day of February in UTC is already March two hours east.
  EXPECT_EQ(makeMonthKey(at("2026-02-28T23:00:00Z"), fixedOffsetBudgetCalendar(7200)), "2026-03");
  EXPECT_EQ(monthPosition(at("2026-12-18T12:00:00Z"), utc), (MonthPosition{"December", 18, 31}));
  EXPECT_EQ(monthPosition(at("2024-02-10T12:00:00Z"), utc), (MonthPosition{"February", 10, 29}));
  EXPECT_EQ(dataBudgetResetText(18, 31), "resets in 14 days");
  EXPECT_EQ(dataBudgetResetText(31, 31), "resets tomorrow");
  EXPECT_EQ(dataBudgetResetText(30, 31), "resets in 2 days");
  EXPECT_EQ(dataBudgetResetText(1, 31), "resets in 31 days");
}

TEST(DataBudgetState, StatusAndFractionAtTheThresholds) {
  DataBudgetState state;
  state.period.usage["a"] = {"A", 1000};
  const struct {
    std::int64_t budget;
    DataBudgetStatus status;
  } cases[] = {
      {1000, DataBudgetStatus::over},   {999, DataBudgetStatus::over},   {1250, DataBudgetStatus::near},
      {1249, DataBudgetStatus::near},   {1251, DataBudgetStatus::under}, {0, DataBudgetStatus::noBudget},
      {-4, DataBudgetStatus::noBudget},
  };
  for (const auto& c : cases) {
    state.budgets["a"] = c.budget;
    EXPECT_EQ(state.budgetStatus("a"), c.status) << c.budget;
    EXPECT_EQ(state.fractionUsed("a").has_value(), c.budget > 0) << c.budget;
  }
  // A budget without usage: nothing used yet.
  state.budgets["b"] = 500;
  EXPECT_EQ(state.fractionUsed("b"), 0.0);
  EXPECT_EQ(state.budgetStatus("b"), DataBudgetStatus::under);
}

TEST(DataBudgetState, RecordSamplesCountsFromTheSecondSampleAndCapsLongGaps) {
  DataBudgetState state;
  const Date start = at("2026-03-05T10:00:00Z");
  const std::vector<AppTrafficSample> firefox{{"org.mozilla.firefox", "firefox", 1000}};
  state.recordSamples(firefox, start, utc);
  EXPECT_EQ(state.period.monthKey, "2026-03");
  EXPECT_TRUE(state.period.usage.empty()) << "the first sample of a period counts nothing";
  state.recordSamples(firefox, start + 75, utc);
  EXPECT_DOUBLE_EQ(state.usedBytes("org.mozilla.firefox"), 30'000) << "75 s apart counts 30 s";
  state.recordSamples(firefox, start + 80, utc);
  EXPECT_DOUBLE_EQ(state.usedBytes("org.mozilla.firefox"), 35'000);
  // A repeated or earlier time counts nothing but moves the sample time.
  state.recordSamples(firefox, start + 80, utc);
  state.recordSamples(firefox, start + 70, utc);
  EXPECT_DOUBLE_EQ(state.usedBytes("org.mozilla.firefox"), 35'000);
  EXPECT_EQ(state.period.lastSampleAt, start + 70);
}

TEST(DataBudgetState, SilentRatesCreateNoEntryButRenameOne) {
  DataBudgetState state;
  const Date start = at("2026-03-05T10:00:00Z");
  state.recordSamples({}, start, utc);
  state.recordSamples({{"/usr/bin/curl", "curl", 100}}, start + 1, utc);
  for (const double rate : {0.0, -3.0, std::nan(""), -std::numeric_limits<double>::infinity()}) {
    state.recordSamples({{"/usr/bin/curl", "curl (renamed)", rate}, {"/usr/bin/wget", "wget", rate}}, start + 2, utc);
    state.recordSamples({}, start + 1, utc);  // back, so the next round has a step again
  }
  EXPECT_FALSE(state.period.usage.contains("/usr/bin/wget"));
  EXPECT_EQ(state.period.usage.at("/usr/bin/curl"), (AppDataUsage{"curl (renamed)", 100}));
}

TEST(DataBudgetState, ANewMonthDropsUsageAndMarksButKeepsBudgets) {
  DataBudgetState state;
  state.budgets["spotify"] = 10;
  state.recordSamples({}, at("2026-02-10T10:00:00Z"), utc);
  state.recordSamples({{"spotify", "Spotify", 100}}, at("2026-02-10T10:00:10Z"), utc);
  ASSERT_EQ(state.takeCrossings().size(), 1u);
  state.recordSamples({{"spotify", "Spotify", 100}}, at("2026-03-01T00:00:01Z"), utc);
  EXPECT_EQ(state.period.monthKey, "2026-03");
  EXPECT_TRUE(state.period.usage.empty());
  EXPECT_TRUE(state.period.alerted.empty());
  EXPECT_EQ(state.budgets.at("spotify"), 10);
  // A time in an earlier month starts a fresh period too.
  state.recordSamples({}, at("2026-02-27T00:00:00Z"), utc);
  EXPECT_EQ(state.period.monthKey, "2026-02");
  EXPECT_EQ(state.period.lastSampleAt, at("2026-02-27T00:00:00Z"));
}

TEST(DataBudgetState, CrossingsComeOncePerBudgetAndSortByName) {
  DataBudgetState state;
  state.period.usage["b"] = {"thunderbird", 500};
  state.period.usage["a"] = {"Firefox", 2000};
  state.period.usage["c"] = {"curl", 10};
  state.budgets = {{"a", 2000}, {"b", 400}, {"c", 100}, {"d", 1}};
  const std::vector<DataBudgetCrossing> first = state.takeCrossings();
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first[0], (DataBudgetCrossing{"a", "Firefox", 2000, 2000}));
  EXPECT_EQ(first[1].name, "thunderbird");
  EXPECT_TRUE(state.takeCrossings().empty()) << "a second call reports nothing";

  // Lowering further below the usage does not alert again; raising above it re-arms.
  state.setBudget("a", 1000);
  EXPECT_TRUE(state.takeCrossings().empty());
  state.setBudget("a", 3000);
  EXPECT_FALSE(state.period.alerted.contains("a"));
  state.period.usage["a"].bytes = 3000;
  EXPECT_EQ(state.takeCrossings().size(), 1u);
  // Removing takes the budget and the mark.
  state.setBudget("b", 0);
  EXPECT_FALSE(state.budgets.contains("b"));
  EXPECT_FALSE(state.period.alerted.contains("b"));
  EXPECT_EQ(state.budgetStatus("b"), DataBudgetStatus::noBudget);
}

TEST(DataBudgetFile, RoundTripsAndLeavesOutAMissingSampleTime) {
  DataBudgetState state;
  state.budgets = {{"org.mozilla.firefox", 5'000'000'000}, {"/usr/bin/curl", 250'000'000}};
  state.period.monthKey = "2026-03";
  state.period.usage["org.mozilla.firefox"] = {"firefox", 1234.5};
  state.period.alerted = {"/usr/bin/curl"};
  const json::Value written = encodeDataBudgetState(state);
  EXPECT_FALSE(written["period"].contains("lastSampleAt"));
  EXPECT_EQ(decodeDataBudgetState(json::write(written)), state);
  state.period.lastSampleAt = Date{794'000'000.5};
  const json::Value stamped = encodeDataBudgetState(state);
  EXPECT_EQ(stamped["period"]["lastSampleAt"], 794'000'000.5);
  EXPECT_EQ(decodeDataBudgetState(json::write(stamped)), state);
}

TEST(DataBudgetFile, RefusesMissingKeysAndWrongTypes) {
  const char* good =
      R"({"budgets":{"a":5},"period":{"monthKey":"2026-03","usage":{"a":{"name":"A","bytes":1}},"alerted":[]}})";
  ASSERT_TRUE(decodeDataBudgetState(good).has_value());
  const char* bad[] = {
      R"({"period":{"monthKey":"2026-03","usage":{},"alerted":[]}})",
      R"({"budgets":{},"period":{"usage":{},"alerted":[]}})",
      R"({"budgets":{},"period":{"monthKey":"2026-03","usage":{}}})",
      R"({"budgets":{},"period":{"monthKey":"2026-03","alerted":[]}})",
      R"({"budgets":{"a":1.5},"period":{"monthKey":"2026-03","usage":{},"alerted":[]}})",
      R"({"budgets":{"a":"5"},"period":{"monthKey":"2026-03","usage":{},"alerted":[]}})",
      R"({"budgets":{},"period":{"monthKey":"2026-03","usage":{"a":{"name":"A"}},"alerted":[]}})",
      R"({"budgets":{},"period":{"monthKey":"2026-03","usage":{},"alerted":[3]}})",
      R"({"budgets":{},"period":{"monthKey":"2026-03","usage":{},"alerted":[],"lastSampleAt":"x"}})",
      R"([1,2])",
      R"({"budgets":)",
  };
  for (const char* text : bad) {
    const auto decoded = decodeDataBudgetState(text);
    ASSERT_FALSE(decoded.has_value()) << text;
    EXPECT_FALSE(decoded.error().message.empty());
  }
}

}  // namespace
}  // namespace corvane
