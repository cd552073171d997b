#include "corvane/app/blocklists/BlocklistDetailTexts.hpp"

#include <algorithm>

#include "corvane/shared/blocklist/BlocklistText.hpp"

namespace corvane::blocklist_detail {

std::string groupedCount(std::int64_t n) {
  const bool negative = n < 0;
  std::string digits = std::to_string(negative ? -n : n);
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<std::size_t>(at), ",");
  return negative ? "-" + digits : digits;
}

std::string headerText(std::int64_t mergedCount) {
  if (mergedCount < 1) return "No blocklist yet";
  return groupedCount(mergedCount) + " domains blocked";
}

std::string rowDetailLine(const BlocklistCenter::Row& row) {
  std::string line;
  if (row.count >= 1) {
    line = groupedCount(row.count) + " domains";
  } else if (!row.enabled) {
    line = "off";
  } else {
    line = row.updating ? "downloading..." : "not downloaded yet";
  }
  if (!row.version.empty()) line += " \u00b7 updated " + row.version;
  line += " \u00b7 " + row.source.licenseName;
  return line;
}

Verdict verdict(const BlocklistCenter::SearchResult& result) {
  if (result.blockedBy.empty()) return {"Not on any enabled list", false};
  std::string names;
  for (const std::string& name : result.blockedBy) names += (names.empty() ? "" : ", ") + name;
  return {"Blocked by " + names, true};
}

std::vector<BlocklistCenter::SearchResult::Match> visibleMatches(const BlocklistCenter::SearchResult& result) {
  const auto n = std::min(result.matches.size(), shownMatches);
  return {result.matches.begin(), result.matches.begin() + static_cast<std::ptrdiff_t>(n)};
}

bool canAdd(const std::string& draft) { return blocklist_text::hostname(draft).has_value(); }

std::vector<std::string> attributions(const std::vector<BlocklistCenter::Row>& rows) {
  std::vector<std::string> lines;
  for (const auto& row : rows) {
    if (row.enabled) lines.push_back(row.source.attribution);
  }
  return lines;
}

bool anyUpdating(const std::vector<BlocklistCenter::Row>& rows) {
  return std::any_of(rows.begin(), rows.end(), [](const auto& row) { return row.updating; });
}

}  // namespace corvane::blocklist_detail
