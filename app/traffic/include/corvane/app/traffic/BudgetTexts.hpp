#pragma once
// The data-budget views' texts, tones and numbers, decided here so the QML only lays them out:
// the budget list with its counters and bars, the budget menu and the monthly limit editor, the
// Data Budget section's header, and the module panel's summary. Plain C++ (no Qt).

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/app/kit/Tone.hpp"
#include "corvane/app/traffic/DataBudget.hpp"
#include "corvane/app/traffic/DataBudgetCenter.hpp"

namespace corvane {

struct BudgetCounter {
  std::string id;
  std::string value;
  std::string title;
  std::string detail;
  Tone tone = Tone::Primary;
  bool operator==(const BudgetCounter&) const = default;
};

// One row of the budget list as drawn.
struct BudgetRowLook {
  std::string id;
  std::string name;
  // The executable whose icon the row draws (DataBudgetRow::iconPath); none known: the row draws
  // its name's letter tile instead.
  std::string iconPath;
  bool drawsIcon = false;
  // The bar: its fill (none: an empty track), tint and opacity, the pace marker, the hover text.
  std::optional<double> barFraction;
  Tone barTone = Tone::Secondary;
  double barOpacity = 1;
  std::optional<double> pace;
  std::string barHelp;
  // "2.4 GB" then, in the tertiary style, " of 5.0 GB" or " used".
  std::string usedText;
  std::string budgetText;
  std::string statusText;
  Tone statusTone = Tone::Secondary;
  std::string menuTitle;
  bool hasBudget = false;
  // The red stripe down the leading edge of an over-budget row.
  bool overStripe = false;
  bool operator==(const BudgetRowLook&) const = default;
};

struct DataBudgetListLook {
  std::array<BudgetCounter, 3> counters;
  // No rows: the plate with emptyText replaces the header and rows.
  bool empty = true;
  std::string legend;
  std::string legendAccessible;
  std::vector<BudgetRowLook> rows;
};

inline constexpr std::string_view budgetListEmptyText =
    "No app traffic yet this month. Usage appears here as apps send and receive data.";

// Whether a budget alert reaches the user: not while the desktop has no notification service (the
// section's banner says so), and the over-budget counter then says that no alert was shown.
enum class BudgetAlertReach { shown, noService };

// The list for `rows` (sorted here, most urgent first) on the day `month` gives.
DataBudgetListLook budgetListLook(std::vector<DataBudgetRow> rows, const MonthPosition& month,
                                  BudgetAlertReach alerts = BudgetAlertReach::shown);

// "42%": the fraction as a whole percentage, halves away from zero.
std::string budgetPercent(double fraction);

// The budget menu's fixed sizes, in order.
struct BudgetPreset {
  std::string_view label;
  std::int64_t bytes;
};
inline constexpr std::array<BudgetPreset, 7> budgetPresets{{{"250 MB", 250'000'000},
                                                            {"500 MB", 500'000'000},
                                                            {"1 GB", 1'000'000'000},
                                                            {"2 GB", 2'000'000'000},
                                                            {"5 GB", 5'000'000'000},
                                                            {"10 GB", 10'000'000'000},
                                                            {"20 GB", 20'000'000'000}}};
// "Set budget" without a budget, else "Budget 250 MB".
std::string budgetMenuTitle(std::optional<std::int64_t> budgetBytes);

// The limit editor's draft for a row: its budget in MB below 1 GB, else in GB; none: GB, empty.
struct BudgetDraft {
  std::string amount;
  DataBudgetUnit unit = DataBudgetUnit::gigabytes;
  bool operator==(const BudgetDraft&) const = default;
};
BudgetDraft budgetDraftFor(std::optional<std::int64_t> budgetBytes);
// The typed amount: a comma is the decimal point; the whole text one number, no spaces.
std::optional<double> parseBudgetAmount(std::string_view text);
// Whether Set is enabled: the amount parses above 0 and its byte count fits.
bool budgetAmountAccepted(std::string_view text, DataBudgetUnit unit);
// The byte count to store, rounded half away from zero; none when the amount is refused (not a
// number above 0, or too large for a 64-bit count).
std::optional<std::int64_t> budgetBytesFor(std::string_view text, DataBudgetUnit unit);

// The section's header: "3 budgets, 1 over, 2 near" (empty when not measuring or no budget), and
// "December, resets in 14 days".
std::string budgetSectionSummary(bool measuring, int budgets, int over, int near);
std::string budgetSectionMonthText(const MonthPosition& month);

// The module panel's summary line in parts, each with its own tone (primary keeps the text's).
struct BudgetSummaryPart {
  std::string text;
  Tone tone = Tone::Primary;
  bool operator==(const BudgetSummaryPart&) const = default;
};
std::vector<BudgetSummaryPart> budgetSummaryParts(int budgets, int over, int near);

}  // namespace corvane
