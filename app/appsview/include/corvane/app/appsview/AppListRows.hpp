#pragma once
// What the Apps section's program list shows and how it moves: one row per program, the search
// over display names and signing identifiers, the arrow keys and the first selection. Pure.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/app/connections/AppSummary.hpp"
#include "corvane/shared/records/Verdict.hpp"

namespace corvane {

class DesktopEntryIndex;

struct AppListRow {
  std::string key;   // the program's app key
  std::string name;  // its display name
  std::string path;
  std::string summary;      // "12 connections, 3 servers"
  std::string deniedText;   // the denied count, empty when none was denied
  std::string deniedHelp;   // "3 blocked"
  int verdict = -1;         // the app-wide verdict, -1 without an app-wide rule
  std::string verdictHelp;  // "App rule: Allow"
  std::string accessibleName;
  bool operator==(const AppListRow&) const = default;
};

// `entries`: the desktop's program entries that name the programs; none: their paths alone.
AppListRow appListRow(const AppSummary& app, std::optional<Verdict> appVerdict, bool geek,
                      const DesktopEntryIndex* entries);

// The indexes of the programs whose display name or signing identifier contains `query` in any
// letter case, in list order; every program for an empty query (taken as typed, not trimmed).
std::vector<std::size_t> appsMatching(const std::vector<AppSummary>& apps, std::string_view query,
                                      const DesktopEntryIndex* entries);

// The selection after an arrow key: `delta` -1 up, +1 down, from the selected program's place (before
// the first when it is not shown); the ends hold. None only when no program is shown.
std::optional<std::string> movedSelection(const std::vector<std::string>& keys,
                                          const std::optional<std::string>& selection, int delta);

// The first selection: in demo mode the first program whose display name is `demoName`, else the
// first program; none for an empty list.
std::optional<std::string> initialSelection(const std::vector<std::string>& keys, const std::vector<std::string>& names,
                                            const std::optional<std::string>& demoName);

// "Allow", "Deny", "Ask" or "none", as the app-rule help and accessibility labels say it.
std::string appRuleWord(std::optional<Verdict> verdict);

}  // namespace corvane
