#include "corvane/app/connections/GeekConnectionsPipeline.hpp"

#include <algorithm>

#include "corvane/shared/rules/PromptRule.hpp"

namespace corvane {
namespace {

template <class Key>
void sortBy(std::vector<ConnectionRowModel>& rows, bool ascending, Key key) {
  std::ranges::stable_sort(rows, [&](const ConnectionRowModel& a, const ConnectionRowModel& b) {
    return ascending ? key(a) < key(b) : key(b) < key(a);
  });
}

}  // namespace

std::vector<ConnectionRowModel> connectionRows(const std::vector<FlowEvent>& events, const TieredRuleEngine& engine,
                                               std::optional<TransportProtocol> transport, std::string_view search,
                                               const DesktopEntryIndex* entries) {
  std::vector<ConnectionRowModel> rows;
  rows.reserve(events.size());
  for (const FlowEvent& event : events) {
    if (transport && event.transport != *transport) continue;
    ConnectionRowModel row(event, matchedRule(engine, event), entries);
    if (row.matches(search)) rows.push_back(std::move(row));
  }
  return rows;
}

void sortRows(std::vector<ConnectionRowModel>& rows, const ConnectionSort& sort) {
  using R = ConnectionRowModel;
  const bool up = sort.ascending;
  switch (sort.column) {
    case ConnectionColumn::time: sortBy(rows, up, [](const R& r) { return r.date; }); break;
    case ConnectionColumn::verdict:
      sortBy(rows, up, [](const R& r) -> const std::string& { return r.verdictLabel; });
      break;
    case ConnectionColumn::app: sortBy(rows, up, [](const R& r) -> const std::string& { return r.app; }); break;
    case ConnectionColumn::host: sortBy(rows, up, [](const R& r) -> const std::string& { return r.host; }); break;
    case ConnectionColumn::address: sortBy(rows, up, [](const R& r) -> const std::string& { return r.address; }); break;
    case ConnectionColumn::port: sortBy(rows, up, [](const R& r) { return r.port; }); break;
    case ConnectionColumn::direction:
      sortBy(rows, up, [](const R& r) -> const std::string& { return r.direction; });
      break;
    case ConnectionColumn::rule: sortBy(rows, up, [](const R& r) -> const std::string& { return r.rule; }); break;
    case ConnectionColumn::pid: sortBy(rows, up, [](const R& r) { return r.pid; }); break;
    case ConnectionColumn::team: sortBy(rows, up, [](const R& r) -> const std::string& { return r.team; }); break;
    case ConnectionColumn::signingID:
      sortBy(rows, up, [](const R& r) -> const std::string& { return r.signingID; });
      break;
  }
}

GeekConnectionsRows geekConnectionsRows(const std::vector<FlowEvent>& events, const TieredRuleEngine& engine,
                                        const ConnectionFilter& filter, std::string_view search,
                                        const ConnectionSort& sort, const DesktopEntryIndex* entries) {
  GeekConnectionsRows result;
  result.total = static_cast<std::int64_t>(events.size());
  std::vector<ConnectionRowModel> rows = connectionRows(events, engine, filter.transport, search, entries);
  for (const ConnectionRowModel& row : rows) {
    if (row.verdict == Verdict::allow) ++result.allowed;
    if (row.verdict == Verdict::deny) ++result.denied;
    if (row.verdict == Verdict::ask) ++result.asked;
  }
  if (filter.verdict) {
    std::erase_if(rows, [&](const ConnectionRowModel& row) { return row.verdict != *filter.verdict; });
  }
  sortRows(rows, sort);
  result.shown = std::move(rows);
  return result;
}

Rule draftRule(const ConnectionRowModel& row, Date now) {
  Rule rule;
  rule.id = Uuid::random();
  rule.app = programMatcher(row.event.app);
  rule.host = HostMatcher::parsing(hostText(row.event));
  rule.port = row.event.remote.port;
  rule.transport = row.event.transport;
  rule.action = Verdict::allow;
  rule.createdAt = now;
  rule.enabled = true;
  return rule;
}

}  // namespace corvane
