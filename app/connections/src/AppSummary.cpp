#include "corvane/app/connections/AppSummary.hpp"

#include <algorithm>
#include <unordered_map>

#include "corvane/app/connections/ConnectionRowModel.hpp"

namespace corvane {

Verdict HostSummary::dominantVerdict() const {
  Verdict best = Verdict::allow;
  std::int64_t most = -1;
  for (const auto& [verdict, count] : verdicts) {
    if (count > most) {
      best = verdict;
      most = count;
    }
  }
  return best;
}

std::int64_t AppSummary::count(Verdict verdict) const {
  const auto found = counts.find(verdict);
  return found == counts.end() ? 0 : found->second;
}

std::string storageKey(const AppIdentity& app) {
  if (app.signingIdentifier) return "signed:" + *app.signingIdentifier + "|" + app.teamIdentifier.value_or("");
  return "path:" + app.path;
}

std::vector<AppSummary> AppSummary::build(const std::vector<FlowEvent>& events) {
  std::vector<AppSummary> summaries;
  std::unordered_map<std::string, std::size_t> byKey;
  std::vector<std::unordered_map<std::string, std::size_t>> hostIndex;
  for (const FlowEvent& event : events) {
    std::string key = storageKey(event.app);
    auto [place, added] = byKey.try_emplace(key, summaries.size());
    if (added) {
      AppSummary summary;
      summary.id = std::move(key);
      summary.identity = event.app;
      summary.lastSeen = event.date;
      summaries.push_back(std::move(summary));
      hostIndex.emplace_back();
    }
    AppSummary& summary = summaries[place->second];
    summary.events.push_back(event);
    summary.lastSeen = std::max(summary.lastSeen, event.date);
    ++summary.counts[event.verdict];
    const std::string host = hostText(event);
    auto [hostPlace, hostAdded] = hostIndex[place->second].try_emplace(host, summary.hosts.size());
    if (hostAdded) summary.hosts.push_back(HostSummary{host, 0, event.date, {}, {}});
    HostSummary& server = summary.hosts[hostPlace->second];
    ++server.count;
    server.lastSeen = std::max(server.lastSeen, event.date);
    ++server.verdicts[event.verdict];
    server.ports.insert(event.remote.port);
  }
  for (AppSummary& summary : summaries) {
    std::ranges::stable_sort(summary.hosts,
                             [](const HostSummary& a, const HostSummary& b) { return a.count > b.count; });
  }
  std::ranges::stable_sort(summaries, [](const AppSummary& a, const AppSummary& b) { return a.lastSeen > b.lastSeen; });
  return summaries;
}

}  // namespace corvane
