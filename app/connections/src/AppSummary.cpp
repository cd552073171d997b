#include "corvane/app/connections/AppSummary.hpp"

#include <QCollator>
#include <QLocale>
#include <QString>
#include <algorithm>
#include <unordered_map>

#include "corvane/app/connections/ConnectionRowModel.hpp"
#include "corvane/shared/ruletools/DisplayWording.hpp"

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

namespace {

// Space separators and tabs; a line break is part of what was typed.
bool isSearchBlank(QChar c) { return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space; }

QString searchText(std::string_view query) {
  const QString text = QString::fromUtf8(query.data(), static_cast<qsizetype>(query.size()));
  qsizetype first = 0;
  qsizetype last = text.size();
  while (first < last && isSearchBlank(text[first])) ++first;
  while (last > first && isSearchBlank(text[last - 1])) --last;
  return text.mid(first, last - first).toLower();
}

}  // namespace

std::vector<AppSummary> AppSummary::matching(const std::vector<AppSummary>& summaries, std::string_view query,
                                             std::size_t limit) {
  const QString wanted = searchText(query);
  if (wanted.isEmpty()) {
    return {summaries.begin(), summaries.begin() + static_cast<std::ptrdiff_t>(std::min(limit, summaries.size()))};
  }
  struct Match {
    int rank;
    QString name;
    const AppSummary* summary;
  };
  std::vector<Match> matches;
  for (const AppSummary& summary : summaries) {
    const QString name = QString::fromStdString(displayNameFromPath(summary.identity));
    const QString lowerName = name.toLower();
    const QString identifier = QString::fromStdString(summary.identity.signingIdentifier.value_or("")).toLower();
    int rank = -1;
    if (lowerName.startsWith(wanted) || identifier.startsWith(wanted)) {
      rank = 0;
    } else if (lowerName.contains(wanted) || identifier.contains(wanted)) {
      rank = 1;
    }
    if (rank >= 0) matches.push_back({rank, name, &summary});
  }
  QCollator collator{QLocale::system()};
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  std::ranges::stable_sort(matches, [&](const Match& a, const Match& b) {
    if (a.rank != b.rank) return a.rank < b.rank;
    return collator.compare(a.name, b.name) < 0;
  });
  std::vector<AppSummary> found;
  for (const Match& match : matches) {
    if (found.size() >= limit) break;
    found.push_back(*match.summary);
  }
  return found;
}

}  // namespace corvane
