#include "corvane/app/overview/TrafficRankings.hpp"

#include <QCollator>
#include <QLocale>
#include <QString>
#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include "corvane/app/apps/ProgramName.hpp"

namespace corvane {

std::vector<TopCount> TopCount::topHosts(std::span<const FlowEvent> events, std::size_t limit) {
  std::vector<TopCount> counts;
  std::unordered_map<std::string, std::size_t> index;
  for (const FlowEvent& event : events) {
    const std::string& key =
        event.remote.hostname && !event.remote.hostname->empty() ? *event.remote.hostname : event.remote.address;
    auto [at, inserted] = index.try_emplace(key, counts.size());
    if (inserted) counts.push_back({.key = key});
    TopCount& count = counts[at->second];
    ++count.count;
    if (event.verdict == Verdict::deny) ++count.denied;
    if (event.verdict == Verdict::ask) ++count.asked;
  }
  std::ranges::sort(counts, [](const TopCount& a, const TopCount& b) {
    if (a.count != b.count) return a.count > b.count;
    return a.key < b.key;
  });
  if (counts.size() > limit) counts.resize(limit);
  return counts;
}

int TopCount::largestCount(std::span<const TopCount> counts) {
  int largest = 1;
  for (const TopCount& count : counts) largest = std::max(largest, count.count);
  return largest;
}

namespace {

double rate(double value) { return std::isnan(value) || value < 0 ? 0 : value; }

bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// Names as the file manager orders them: runs of digits by their value, the rest by the user's
// locale with case ignored (the collator alone does not compare numbers in every locale).
int compareNames(const QCollator& collator, const QString& a, const QString& b) {
  qsizetype i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const bool digitsA = isDigit(a[i]), digitsB = isDigit(b[j]);
    qsizetype endA = i, endB = j;
    while (endA < a.size() && isDigit(a[endA]) == digitsA) ++endA;
    while (endB < b.size() && isDigit(b[endB]) == digitsB) ++endB;
    const QStringView runA = QStringView{a}.mid(i, endA - i), runB = QStringView{b}.mid(j, endB - j);
    int order = 0;
    if (digitsA && digitsB) {
      qsizetype zerosA = 0, zerosB = 0;
      while (zerosA + 1 < runA.size() && runA[zerosA] == u'0') ++zerosA;
      while (zerosB + 1 < runB.size() && runB[zerosB] == u'0') ++zerosB;
      const QStringView valueA = runA.mid(zerosA), valueB = runB.mid(zerosB);
      if (valueA.size() != valueB.size()) {
        order = valueA.size() < valueB.size() ? -1 : 1;
      } else {
        order = valueA.compare(valueB);
      }
    } else if (digitsA != digitsB) {
      order = digitsA ? -1 : 1;
    } else {
      order = collator.compare(runA, runB);
    }
    if (order != 0) return order;
    i = endA;
    j = endB;
  }
  return (i < a.size()) - (j < b.size());
}

}  // namespace

std::vector<TrafficRankRow> TrafficRankRow::rows(std::span<const AppTraffic> programs,
                                                 std::span<const AppIdentity> identities, std::size_t limit,
                                                 const DesktopEntryIndex* entries) {
  std::unordered_map<std::string, const AppIdentity*> bySigning;
  std::unordered_map<std::string, const AppIdentity*> byPath;
  for (const AppIdentity& identity : identities) {
    if (identity.signingIdentifier) bySigning.try_emplace(*identity.signingIdentifier, &identity);
    byPath.try_emplace(identity.path, &identity);
  }
  std::vector<TrafficRankRow> rows;
  rows.reserve(programs.size());
  for (const AppTraffic& program : programs) {
    TrafficRankRow row{.id = program.identity(),
                       .name = programName(program.path, program.bundleName, entries),
                       .path = program.path,
                       .down = rate(program.downBytesPerSecond),
                       .up = rate(program.upBytesPerSecond)};
    if (!(row.total() > 0)) continue;
    const AppIdentity* identity = nullptr;
    if (program.signingIdentifier) {
      if (auto found = bySigning.find(*program.signingIdentifier); found != bySigning.end()) identity = found->second;
    }
    if (!identity) {
      if (auto found = byPath.find(program.path); found != byPath.end()) identity = found->second;
    }
    if (identity) row.identity = *identity;
    rows.push_back(std::move(row));
  }
  QCollator collator{QLocale::system()};
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  std::ranges::sort(rows, [&](const TrafficRankRow& a, const TrafficRankRow& b) {
    if (a.total() != b.total()) return a.total() > b.total();
    return compareNames(collator, QString::fromStdString(a.name), QString::fromStdString(b.name)) < 0;
  });
  if (rows.size() > limit) rows.resize(limit);
  return rows;
}

std::vector<TrafficRankRow> TrafficRankRow::steadyOrder(std::vector<TrafficRankRow> fresh,
                                                        std::span<const std::string> previous, std::size_t limit,
                                                        double margin) {
  std::unordered_map<std::string, std::size_t> byId;
  for (std::size_t at = 0; at < fresh.size(); ++at) byId.try_emplace(fresh[at].id, at);
  std::vector<TrafficRankRow> result;
  result.reserve(fresh.size());
  std::unordered_set<std::string> placed;
  for (const std::string& id : previous) {
    auto found = byId.find(id);
    if (found == byId.end() || !placed.insert(id).second) continue;
    result.push_back(fresh[found->second]);
  }
  for (TrafficRankRow& row : fresh) {
    if (placed.contains(row.id)) continue;
    result.push_back(std::move(row));
  }
  margin = std::max(margin, 0.0);
  // Bubble passes: each swap needs a clear lead, so the passes end (a swap raises a strictly
  // larger total towards the front, and no pair can swap back).
  for (bool swapped = result.size() >= 2; swapped;) {
    swapped = false;
    for (std::size_t at = 1; at < result.size(); ++at) {
      if (result[at].total() > result[at - 1].total() * (1 + margin)) {
        std::swap(result[at], result[at - 1]);
        swapped = true;
      }
    }
  }
  if (result.size() > limit) result.resize(limit);
  return result;
}

double TrafficRankRow::peak(std::span<const TrafficRankRow> rows) {
  double peak = 1.0;
  for (const TrafficRankRow& row : rows) peak = std::max(peak, row.total());
  return peak;
}

}  // namespace corvane
