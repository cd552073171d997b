#include "corvane/app/traffic/BudgetTexts.hpp"

#include <gtest/gtest.h>

namespace corvane {
namespace {

using S = DataBudgetStatus;

const MonthPosition december18{"December", 18, 31};

DataBudgetRow row(const char* id, const char* name, double used, std::optional<std::int64_t> budget) {
  DataBudgetRow r{id, name, used, budget, S::noBudget, std::nullopt};
  if (budget) {
    r.fraction = used / static_cast<double>(*budget);
    r.status = *r.fraction >= 1 ? S::over : *r.fraction >= 0.8 ? S::near : S::under;
  }
  return r;
}

TEST(BudgetListLook, NoRowsShowZeroCountersInThePrimaryColourAndTheEmptyPlate) {
  const DataBudgetListLook look = budgetListLook({}, december18);
  EXPECT_TRUE(look.empty);
  EXPECT_EQ(look.counters[0],
            (BudgetCounter{"total", "0 B", "Measured this month", "all apps, since 1 December", Tone::Primary}));
  EXPECT_EQ(look.counters[1],
            (BudgetCounter{"over", "0", "Over budget", "you were alerted when each one crossed", Tone::Primary}));
  EXPECT_EQ(look.counters[2],
            (BudgetCounter{"near", "0", "Near budget", "at 80% of the budget or more", Tone::Primary}));
}

TEST(BudgetListLook, TheOverCounterSaysWhetherAnAlertCouldShow) {
  struct Case {
    std::vector<DataBudgetRow> rows;
    BudgetAlertReach alerts;
    std::string detail;
  } cases[] = {
      {{row("sp", "Spotify", 6'500'000'000, 5'000'000'000)},
       BudgetAlertReach::shown,
       "you were alerted when each one crossed"},
      {{row("sp", "Spotify", 6'500'000'000, 5'000'000'000)},
       BudgetAlertReach::noService,
       "no alert shown, no notification service"},
      {{row("tb", "thunderbird", 850'000'000, 1'000'000'000)},
       BudgetAlertReach::noService,
       "alerts need a notification service"},
      {{}, BudgetAlertReach::noService, "alerts need a notification service"},
  };
  for (const Case& c : cases) {
    const DataBudgetListLook look = budgetListLook(c.rows, december18, c.alerts);
    EXPECT_EQ(look.counters[1].detail, c.detail) << c.rows.size() << " rows";
    EXPECT_EQ(look.counters[1].title, "Over budget");
  }
}

TEST(BudgetListLook, RowsCarryTheirBarsTextsAndTonesByStatus) {
  const DataBudgetListLook look =
      budgetListLook({row("curl", "curl", 0, 1'000'000'000), row("ff", "firefox", 2'000'000'000, std::nullopt),
                      row("sp", "Spotify", 6'500'000'000, 5'000'000'000),
                      row("tb", "thunderbird", 850'000'000, 1'000'000'000), row("ap", "apt", 1'000'000, 1'000'000'000)},
                     december18);
  ASSERT_EQ(look.rows.size(), 5u);
  EXPECT_EQ(look.legend, "day 18 of 31");
  EXPECT_EQ(look.legendAccessible, "Pace marker: day 18 of 31");
  EXPECT_EQ(look.counters[0].value, "9.4 GB");
  EXPECT_EQ(look.counters[1].value, "1");
  EXPECT_EQ(look.counters[1].tone, Tone::Red);
  EXPECT_EQ(look.counters[2].tone, Tone::Amber);
  // Over, near, under by bytes, then the unbudgeted.
  std::vector<std::string> order;
  for (const BudgetRowLook& r : look.rows) order.push_back(r.id);
  EXPECT_EQ(order, (std::vector<std::string>{"sp", "tb", "ap", "curl", "ff"}));

  const BudgetRowLook& over = look.rows[0];
  EXPECT_DOUBLE_EQ(*over.barFraction, 1.3);
  EXPECT_EQ(over.barTone, Tone::Red);
  EXPECT_EQ(over.statusText, "Over budget, 130%");
  EXPECT_EQ(over.statusTone, Tone::Red);
  EXPECT_TRUE(over.overStripe);
  EXPECT_EQ(over.usedText + over.budgetText, "6.5 GB of 5.0 GB");
  EXPECT_EQ(over.menuTitle, "Budget 5.0 GB");
  EXPECT_DOUBLE_EQ(*over.pace, 18.0 / 31.0);

  EXPECT_EQ(look.rows[1].barTone, Tone::AmberMark);
  EXPECT_EQ(look.rows[1].statusTone, Tone::Amber);
  EXPECT_EQ(look.rows[1].barHelp, "85% of budget");

  const BudgetRowLook& nothingUsed = look.rows[3];
  EXPECT_EQ(nothingUsed.barFraction, 0.0);
  EXPECT_TRUE(nothingUsed.pace.has_value());
  EXPECT_EQ(nothingUsed.statusText, "On track, 0%");
  EXPECT_EQ(nothingUsed.barTone, Tone::Selection);
  EXPECT_EQ(nothingUsed.statusTone, Tone::Accent);

  const BudgetRowLook& unbudgeted = look.rows[4];
  EXPECT_DOUBLE_EQ(*unbudgeted.barFraction, 2.0 / 6.5) << "relative to the heaviest program";
  EXPECT_EQ(unbudgeted.barOpacity, 0.5);
  EXPECT_EQ(unbudgeted.barTone, Tone::Secondary);
  EXPECT_FALSE(unbudgeted.pace.has_value());
  EXPECT_EQ(unbudgeted.barHelp, "No budget");
  EXPECT_EQ(unbudgeted.statusText, "No budget");
  EXPECT_EQ(unbudgeted.usedText + unbudgeted.budgetText, "2.0 GB used");
  EXPECT_EQ(unbudgeted.menuTitle, "Set budget");
  EXPECT_FALSE(unbudgeted.hasBudget);
}

TEST(BudgetListLook, AllUsageZeroLeavesUnbudgetedTracksEmptyAndTheLastDayPacesToTheEnd) {
  const DataBudgetListLook look =
      budgetListLook({row("a", "a", 0, std::nullopt), row("b", "b", 0, 100)}, MonthPosition{"January", 31, 31});
  EXPECT_FALSE(look.rows[1].barFraction.has_value());
  EXPECT_EQ(look.rows[0].pace, 1.0);
  EXPECT_EQ(look.legend, "day 31 of 31");
}

TEST(BudgetEditorTexts, DraftFromABudget) {
  const struct {
    std::optional<std::int64_t> budget;
    BudgetDraft draft;
  } cases[] = {
      {250'000'000, {"250", DataBudgetUnit::megabytes}},   {2'000'000'000, {"2", DataBudgetUnit::gigabytes}},
      {1'500'000'000, {"1.5", DataBudgetUnit::gigabytes}}, {999'500'000, {"999.5", DataBudgetUnit::megabytes}},
      {std::nullopt, {"", DataBudgetUnit::gigabytes}},
  };
  for (const auto& c : cases) EXPECT_EQ(budgetDraftFor(c.budget), c.draft) << c.budget.value_or(-1);
}

TEST(BudgetEditorTexts, AmountsAreParsedStrictlyAndRoundedToBytes) {
  using U = DataBudgetUnit;
  const struct {
    const char* text;
    U unit;
    std::optional<std::int64_t> bytes;
  } cases[] = {
      {"1,5", U::gigabytes, 1'500'000'000},
      {"1,000", U::megabytes, 1'000'000},
      {"250", U::megabytes, 250'000'000},
      {"2e1", U::gigabytes, 20'000'000'000},
      {".5", U::gigabytes, 500'000'000},
      {"+3", U::megabytes, 3'000'000},
      {"0.0000001", U::megabytes, 0},  // rounds to nothing: removes the budget
      {"0", U::gigabytes, std::nullopt},
      {"-3", U::gigabytes, std::nullopt},
      {"abc", U::gigabytes, std::nullopt},
      {"", U::gigabytes, std::nullopt},
      {" 5", U::gigabytes, std::nullopt},
      {"5 ", U::gigabytes, std::nullopt},
      {"1.2.3", U::gigabytes, std::nullopt},
      {"inf", U::gigabytes, std::nullopt},
      {"nan", U::gigabytes, std::nullopt},
      {"1e", U::gigabytes, std::nullopt},
      {"1e20", U::gigabytes, std::nullopt},  // past a 64-bit count
      {"9223372037", U::gigabytes, std::nullopt},
      {"9000000000", U::gigabytes, 9'000'000'000'000'000'000},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(budgetBytesFor(c.text, c.unit), c.bytes) << '"' << c.text << '"';
    EXPECT_EQ(budgetAmountAccepted(c.text, c.unit), c.bytes.has_value()) << '"' << c.text << '"';
  }
}

TEST(BudgetSectionTexts, SummaryMonthAndModulePanel) {
  EXPECT_EQ(budgetSectionSummary(false, 3, 1, 2), "");
  EXPECT_EQ(budgetSectionSummary(true, 0, 0, 0), "");
  EXPECT_EQ(budgetSectionSummary(true, 1, 0, 0), "1 budget");
  EXPECT_EQ(budgetSectionSummary(true, 2, 0, 2), "2 budgets, 2 near");
  EXPECT_EQ(budgetSectionSummary(true, 3, 1, 2), "3 budgets, 1 over, 2 near");
  EXPECT_EQ(budgetSectionMonthText(december18), "December, resets in 14 days");
  EXPECT_EQ(budgetSectionMonthText(MonthPosition{"June", 30, 30}), "June, resets tomorrow");

  EXPECT_EQ(budgetSummaryParts(0, 0, 0), (std::vector<BudgetSummaryPart>{{"No budgets set yet", Tone::Primary}}));
  EXPECT_EQ(
      budgetSummaryParts(1, 1, 0),
      (std::vector<BudgetSummaryPart>{{"1 budget", Tone::Primary}, {", ", Tone::Primary}, {"1 over", Tone::Red}}));
  EXPECT_EQ(
      budgetSummaryParts(3, 0, 2),
      (std::vector<BudgetSummaryPart>{{"3 budgets", Tone::Primary}, {", ", Tone::Primary}, {"2 near", Tone::Amber}}));
  EXPECT_EQ(budgetMenuTitle(250'000'000), "Budget 250 MB");
  EXPECT_EQ(budgetMenuTitle(2'000'000'000), "Budget 2.0 GB");
}

}  // namespace
}  // namespace corvane
