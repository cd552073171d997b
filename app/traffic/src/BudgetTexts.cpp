#include "corvane/app/traffic/BudgetTexts.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "corvane/platform/helpers/AsciiText.hpp"
#include "corvane/platform/helpers/DecimalPointFormat.hpp"

namespace corvane {
namespace {

const char* statusWord(DataBudgetStatus status) {
  switch (status) {
    case DataBudgetStatus::noBudget: return "No budget";
    case DataBudgetStatus::under: return "On track";
    case DataBudgetStatus::near: return "Near budget";
    case DataBudgetStatus::over: return "Over budget";
  }
  return "No budget";
}

// A budget's bar and status word in every data-budget view, by its state.
Tone barTone(DataBudgetStatus status) {
  switch (status) {
    case DataBudgetStatus::noBudget: return Tone::Secondary;
    case DataBudgetStatus::under: return Tone::Selection;
    case DataBudgetStatus::near: return Tone::AmberMark;
    case DataBudgetStatus::over: return Tone::Red;
  }
  return Tone::Secondary;
}

Tone statusTone(DataBudgetStatus status) {
  switch (status) {
    case DataBudgetStatus::noBudget: return Tone::Secondary;
    case DataBudgetStatus::under: return Tone::Accent;
    case DataBudgetStatus::near: return Tone::Amber;
    case DataBudgetStatus::over: return Tone::Red;
  }
  return Tone::Secondary;
}

std::string plural(int count, const char* word) { return std::to_string(count) + " " + word + (count == 1 ? "" : "s"); }

}  // namespace

std::string budgetPercent(double fraction) {
  char text[48];
  formatWithDecimalPoint(text, sizeof text, "%.0f%%", std::round(fraction * 100));
  return text;
}

namespace {

// What became of the alerts the over-budget counter counts.
std::string overCounterDetail(int over, BudgetAlertReach alerts) {
  if (alerts == BudgetAlertReach::shown) return "you were alerted when each one crossed";
  return over > 0 ? "no alert shown, no notification service" : "alerts need a notification service";
}

}  // namespace

DataBudgetListLook budgetListLook(std::vector<DataBudgetRow> rows, const MonthPosition& month,
                                  BudgetAlertReach alerts) {
  std::stable_sort(rows.begin(), rows.end(), DataBudgetRow::urgencyOrder);
  DataBudgetListLook look;
  double total = 0;
  double heaviest = 0;
  int over = 0;
  int near = 0;
  for (const DataBudgetRow& row : rows) {
    total += row.usedBytes;
    heaviest = std::max(heaviest, row.usedBytes);
    if (row.status == DataBudgetStatus::over) ++over;
    if (row.status == DataBudgetStatus::near) ++near;
  }
  look.counters[0] = {"total", formatByteCount(total), "Measured this month", "all apps, since 1 " + month.label,
                      Tone::Primary};
  look.counters[1] = {"over", std::to_string(over), "Over budget", overCounterDetail(over, alerts),
                      over > 0 ? Tone::Red : Tone::Primary};
  look.counters[2] = {"near", std::to_string(near), "Near budget", "at 80% of the budget or more",
                      near > 0 ? Tone::Amber : Tone::Primary};
  look.empty = rows.empty();
  const std::string day = "day " + std::to_string(month.day) + " of " + std::to_string(month.daysInMonth);
  look.legend = day;
  look.legendAccessible = "Pace marker: " + day;
  const double pace = static_cast<double>(month.day) / static_cast<double>(std::max(1, month.daysInMonth));
  for (const DataBudgetRow& row : rows) {
    BudgetRowLook item;
    item.id = row.id;
    item.name = row.name;
    item.iconPath = row.iconPath;
    item.drawsIcon = !row.iconPath.empty();
    if (row.fraction) {
      item.barFraction = row.fraction;
      item.pace = pace;
      item.barHelp = budgetPercent(*row.fraction) + " of budget";
      item.statusText = std::string(statusWord(row.status)) + ", " + budgetPercent(*row.fraction);
    } else {
      if (heaviest > 0) item.barFraction = row.usedBytes / heaviest;
      item.barHelp = "No budget";
      item.statusText = statusWord(row.status);
    }
    item.barTone = barTone(row.status);
    item.barOpacity = row.status == DataBudgetStatus::noBudget ? 0.5 : 1.0;
    item.usedText = formatByteCount(row.usedBytes);
    item.budgetText = row.budgetBytes ? " of " + formatByteCount(static_cast<double>(*row.budgetBytes)) : " used";
    item.statusTone = statusTone(row.status);
    item.menuTitle = budgetMenuTitle(row.budgetBytes);
    item.hasBudget = row.budgetBytes.has_value();
    item.overStripe = row.status == DataBudgetStatus::over;
    look.rows.push_back(std::move(item));
  }
  return look;
}

std::string budgetMenuTitle(std::optional<std::int64_t> budgetBytes) {
  if (!budgetBytes) return "Set budget";
  return "Budget " + formatByteCount(static_cast<double>(*budgetBytes));
}

BudgetDraft budgetDraftFor(std::optional<std::int64_t> budgetBytes) {
  if (!budgetBytes) return {};
  const bool small = *budgetBytes < 1'000'000'000;
  const DataBudgetUnit unit = small ? DataBudgetUnit::megabytes : DataBudgetUnit::gigabytes;
  const double amount = static_cast<double>(*budgetBytes) / static_cast<double>(bytesPerUnit(unit));
  char text[64];
  if (amount == std::floor(amount)) {
    formatWithDecimalPoint(text, sizeof text, "%.0f", amount);
  } else {
    formatWithDecimalPoint(text, sizeof text, "%.1f", amount);
  }
  return {text, unit};
}

std::optional<double> parseBudgetAmount(std::string_view text) {
  std::string dotted(text);
  std::replace(dotted.begin(), dotted.end(), ',', '.');
  // Out of range is a number too large (or too small) for a double: refused.
  return plainDecimal(dotted);
}

std::optional<std::int64_t> budgetBytesFor(std::string_view text, DataBudgetUnit unit) {
  const std::optional<double> amount = parseBudgetAmount(text);
  if (!amount || !(*amount > 0)) return std::nullopt;
  const double bytes = std::round(*amount * static_cast<double>(bytesPerUnit(unit)));
  // 2^63 and above does not fit: such an amount is refused, never converted unchecked.
  if (!std::isfinite(bytes) || bytes >= 9223372036854775808.0) return std::nullopt;
  return static_cast<std::int64_t>(bytes);
}

bool budgetAmountAccepted(std::string_view text, DataBudgetUnit unit) { return budgetBytesFor(text, unit).has_value(); }

std::string budgetSectionSummary(bool measuring, int budgets, int over, int near) {
  if (!measuring || budgets == 0) return {};
  std::string text = plural(budgets, "budget");
  if (over > 0) text += ", " + std::to_string(over) + " over";
  if (near > 0) text += ", " + std::to_string(near) + " near";
  return text;
}

std::string budgetSectionMonthText(const MonthPosition& month) {
  return month.label + ", " + dataBudgetResetText(month.day, month.daysInMonth);
}

std::vector<BudgetSummaryPart> budgetSummaryParts(int budgets, int over, int near) {
  if (budgets < 1) return {{"No budgets set yet", Tone::Primary}};
  std::vector<BudgetSummaryPart> parts{{plural(budgets, "budget"), Tone::Primary}};
  if (over >= 1) {
    parts.push_back({", ", Tone::Primary});
    parts.push_back({std::to_string(over) + " over", Tone::Red});
  }
  if (near >= 1) {
    parts.push_back({", ", Tone::Primary});
    parts.push_back({std::to_string(near) + " near", Tone::Amber});
  }
  return parts;
}

}  // namespace corvane
