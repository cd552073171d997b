#pragma once
// What the blocklist module's page says, from the centre's state: the header count, each list's
// detail line, the search verdict and the matches shown, and whether a typed domain can be added.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "corvane/app/blocklists/BlocklistCenter.hpp"

namespace corvane::blocklist_detail {

inline constexpr std::size_t shownMatches = 8;

// "No blocklist yet" below 1; otherwise "12,345 domains blocked" (no singular form).
std::string headerText(std::int64_t mergedCount);

// "12,345 domains · updated 28 Dec 2026, 18:30 · MIT": the count (or "downloading...", "not
// downloaded yet", "off" without one), the version when there is one, the licence.
std::string rowDetailLine(const BlocklistCenter::Row& row);

struct Verdict {
  std::string text;
  bool blocked = false;  // red when blocked, secondary otherwise
  bool operator==(const Verdict&) const = default;
};
// "Blocked by Trackers & Telemetry, Custom" or "Not on any enabled list".
Verdict verdict(const BlocklistCenter::SearchResult& result);

// The first eight matches.
std::vector<BlocklistCenter::SearchResult::Match> visibleMatches(const BlocklistCenter::SearchResult& result);

// Whether the draft normalises to a host name (the Add button's state).
bool canAdd(const std::string& draft);

// The lists' attribution lines, enabled lists only, in row order.
std::vector<std::string> attributions(const std::vector<BlocklistCenter::Row>& rows);

// Whether any list is downloading (the header shows progress instead of "Update all").
bool anyUpdating(const std::vector<BlocklistCenter::Row>& rows);

std::string groupedCount(std::int64_t n);

}  // namespace corvane::blocklist_detail
