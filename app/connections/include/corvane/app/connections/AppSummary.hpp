#pragma once
// Logged flows summarised per program and, inside a program, per server.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/shared/records/FlowEvent.hpp"

namespace corvane {

class DesktopEntryIndex;

struct HostSummary {
  std::string host;
  std::int64_t count = 0;
  Date lastSeen;
  std::map<Verdict, std::int64_t> verdicts;
  std::set<std::uint16_t> ports;

  // The verdict with the most flows; allow for an empty table; a tie goes to the first met.
  Verdict dominantVerdict() const;
};

struct AppSummary {
  // The program's identity key: "signed:<id>|<team>" or "path:<path>".
  std::string id;
  AppIdentity identity;
  std::vector<FlowEvent> events;
  Date lastSeen;
  std::map<Verdict, std::int64_t> counts;
  std::vector<HostSummary> hosts;

  std::int64_t count(Verdict verdict) const;

  // One summary per program, most recently seen first; hosts by flow count, most first.
  static std::vector<AppSummary> build(const std::vector<FlowEvent>& events);

  // The program picker's search: at most `limit` summaries whose display name or signing
  // identifier begins with the query (first) or holds it, each group by display name in the
  // user's locale, case ignored. The query is trimmed of spaces and tabs and compared in lower
  // case; an empty one gives the first `limit` summaries as they are. `entries` name the programs;
  // none: their paths alone.
  static std::vector<AppSummary> matching(const std::vector<AppSummary>& summaries, std::string_view query,
                                          std::size_t limit, const DesktopEntryIndex* entries);
};

// "signed:" + identifier + "|" + team (or nothing), else "path:" + path.
std::string storageKey(const AppIdentity& app);

}  // namespace corvane
