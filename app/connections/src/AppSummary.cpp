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

namespace {

// Tables keyed by text, asked with views of the flows' own strings (no text made per flow).
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};
template <class Value>
using TextTable = std::unordered_map<std::string, Value, TextHash, std::equal_to<>>;

// The program key of storageKey, written into `key` (reused from flow to flow).
void writeKey(const AppIdentity& app, std::string& key) {
  key.clear();
  if (app.signingIdentifier) {
    key.append("signed:").append(*app.signingIdentifier).append("|").append(app.teamIdentifier.value_or(""));
  } else {
    key.append("path:").append(app.path);
  }
}

std::string_view hostView(const FlowEvent& event) {
  if (event.remote.hostname && !event.remote.hostname->empty()) return *event.remote.hostname;
  return event.remote.address;
}

}  // namespace

std::vector<AppSummary> AppSummary::build(const std::vector<FlowEvent>& events) {
  std::vector<AppSummary> summaries;
  TextTable<std::size_t> byKey;
  std::vector<TextTable<std::size_t>> hostIndex;
  std::string key;
  // Each flow's program, so its events are copied once into a list of the right size.
  std::vector<std::size_t> programOf;
  programOf.reserve(events.size());
  for (const FlowEvent& event : events) {
    writeKey(event.app, key);
    auto place = byKey.find(std::string_view(key));
    if (place == byKey.end()) {
      place = byKey.emplace(key, summaries.size()).first;
      AppSummary summary;
      summary.id = key;
      summary.identity = event.app;
      summary.lastSeen = event.date;
      summaries.push_back(std::move(summary));
      hostIndex.emplace_back();
    }
    AppSummary& summary = summaries[place->second];
    programOf.push_back(place->second);
    summary.lastSeen = std::max(summary.lastSeen, event.date);
    ++summary.counts[event.verdict];
    const std::string_view host = hostView(event);
    TextTable<std::size_t>& hosts = hostIndex[place->second];
    auto hostPlace = hosts.find(host);
    if (hostPlace == hosts.end()) {
      hostPlace = hosts.emplace(std::string(host), summary.hosts.size()).first;
      summary.hosts.push_back(HostSummary{std::string(host), 0, event.date, {}, {}});
    }
    HostSummary& server = summary.hosts[hostPlace->second];
    ++server.count;
    server.lastSeen = std::max(server.lastSeen, event.date);
    ++server.verdicts[event.verdict];
    server.ports.insert(event.remote.port);
  }
  for (AppSummary& summary : summaries) {
    std::int64_t total = 0;
    for (const auto& [verdict, count] : summary.counts) total += count;
    summary.events.reserve(static_cast<std::size_t>(total));
  }
  for (std::size_t i = 0; i < events.size(); ++i) summaries[programOf[i]].events.push_back(events[i]);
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
                                             std::size_t limit, const DesktopEntryIndex* entries) {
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
    const QString name = QString::fromStdString(displayNameFromPath(summary.identity, entries));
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
