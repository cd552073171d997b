#include "corvane/app/settings/SettingsRows.hpp"

#include <cmath>

namespace corvane {

const SettingsRowSpec* findRow(const std::vector<SettingsGroupSpec>& groups, std::string_view label) {
  for (const SettingsGroupSpec& group : groups) {
    for (const SettingsRowSpec& row : group.rows) {
      if (row.label == label) return &row;
    }
  }
  return nullptr;
}

const SettingsGroupSpec* findGroup(const std::vector<SettingsGroupSpec>& groups, std::string_view title) {
  for (const SettingsGroupSpec& group : groups) {
    if (group.title == title) return &group;
  }
  return nullptr;
}

std::string durationText(double seconds) {
  if (!std::isfinite(seconds)) return "0 seconds";
  const double whole = std::round(seconds);
  if (whole < 60) {
    const auto count = static_cast<long long>(whole);
    return count == 1 ? "1 second" : std::to_string(count) + " seconds";
  }
  const auto minutes = static_cast<long long>(std::round(whole / 60));
  return minutes == 1 ? "1 minute" : std::to_string(minutes) + " minutes";
}

}  // namespace corvane
