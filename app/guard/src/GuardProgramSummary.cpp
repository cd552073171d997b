#include "corvane/app/guard/GuardProgramSummary.hpp"

#include <QCollator>
#include <QString>
#include <QStringView>
#include <algorithm>
#include <unordered_map>

#include "corvane/app/modules/GuardLabels.hpp"
#include "corvane/platform/helpers/Unicode.hpp"
#include "corvane/platform/linux/DesktopEntryIndex.hpp"
#include "corvane/shared/ruletools/DisplayWording.hpp"

namespace corvane {
namespace {

const QCollator& collator() {
  static const QCollator c = [] {
    QCollator made;
    made.setCaseSensitivity(Qt::CaseInsensitive);
    return made;
  }();
  return c;
}

// Runs of digits and of everything else, in order: "item 10" gives "item ", "10".
std::vector<QStringView> runs(QStringView text) {
  std::vector<QStringView> out;
  qsizetype start = 0;
  for (qsizetype i = 1; i <= text.size(); ++i) {
    if (i == text.size() || text[i].isDigit() != text[start].isDigit()) {
      out.push_back(text.sliced(start, i - start));
      start = i;
    }
  }
  return out;
}

// Localized order first; names it holds the same fall back to the plain order of the keys.
bool orderedBy(const std::string& nameA, const std::string& keyA, const std::string& nameB, const std::string& keyB) {
  const int named = guardCompareNames(nameA, nameB);
  if (named != 0) return named < 0;
  return keyA < keyB;
}

GuardLaunchSection sectionOf(const GuardAppGroup& group) {
  if (group.blocked() > 0) return GuardLaunchSection::blocked;
  if (group.latest().exec.isPlatform) return GuardLaunchSection::system;
  if (group.appPath) return GuardLaunchSection::apps;
  return GuardLaunchSection::tools;
}

}  // namespace

int guardCompareNames(const std::string& a, const std::string& b) {
  // Digits by value whatever collation the locale offers (the C locale's has no numeric mode),
  // the rest in the locale's order, case ignored.
  const QString left = QString::fromStdString(a);
  const QString right = QString::fromStdString(b);
  const std::vector<QStringView> x = runs(left);
  const std::vector<QStringView> y = runs(right);
  for (std::size_t i = 0; i < x.size() && i < y.size(); ++i) {
    if (x[i].front().isDigit() && y[i].front().isDigit()) {
      QStringView p = x[i], q = y[i];
      while (p.size() > 1 && p.front() == u'0') p = p.sliced(1);
      while (q.size() > 1 && q.front() == u'0') q = q.sliced(1);
      if (p.size() != q.size()) return p.size() < q.size() ? -1 : 1;
      if (const int c = p.compare(q); c != 0) return c < 0 ? -1 : 1;
      continue;
    }
    if (const int c = collator().compare(x[i], y[i]); c != 0) return c < 0 ? -1 : 1;
  }
  if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
  return 0;
}

std::optional<GuardLaunchSection> guardLaunchSectionFromRawValue(int value) {
  if (value < 0 || value > 3) return std::nullopt;
  return static_cast<GuardLaunchSection>(value);
}

const GuardEvent& GuardAppGroup::latest() const {
  const GuardEvent* best = &programs.front().latest;
  for (const GuardProgramSummary& program : programs) {
    if (program.latest.time.sinceReference > best->time.sinceReference) best = &program.latest;
  }
  return *best;
}

const GuardProgramSummary& GuardAppGroup::primary() const {
  const GuardProgramSummary* best = &programs.front();
  for (const GuardProgramSummary& program : programs) {
    if (program.count > best->count ||
        (program.count == best->count && guardFileName(program.id()) < guardFileName(best->id()))) {
      best = &program;
    }
  }
  return *best;
}

std::int64_t GuardAppGroup::launches() const {
  std::int64_t sum = 0;
  for (const GuardProgramSummary& program : programs) sum += program.count;
  return sum;
}

std::int64_t GuardAppGroup::blocked() const {
  std::int64_t sum = 0;
  for (const GuardProgramSummary& program : programs) sum += program.blockedCount;
  return sum;
}

GuardGroupKey guardGroupKey(const std::string& path, const DesktopEntryIndex* entries) {
  // An application's helpers share its entry, whichever of them started.
  // Only a root-owned entry groups programs: a folder's name (a "Name.app") is anyone's to choose.
  // Names are escaped for display; the key stays the path itself.
  if (entries) {
    if (const DesktopEntry* entry = entries->entryFor(path)) {
      return {entry->file.string(),
              escapedForDisplay(entry->name.empty() ? nameWithoutExtension(entry->file.string()) : entry->name),
              entry->file.string()};
    }
  }
  return {path, escapedForDisplay(guardFileName(path)), std::nullopt};
}

std::vector<GuardSectionGroups> buildGuardSections(std::span<const GuardEvent> events,
                                                   const DesktopEntryIndex* entries) {
  std::vector<GuardProgramSummary> summaries;
  std::unordered_map<std::string, std::size_t> byPath;
  for (const GuardEvent& event : events) {
    const auto [at, fresh] = byPath.try_emplace(event.exec.path, summaries.size());
    if (fresh) {
      summaries.push_back({event, 1, event.allowed ? 0 : 1, event.time});
      continue;
    }
    GuardProgramSummary& summary = summaries[at->second];
    ++summary.count;
    if (!event.allowed) ++summary.blockedCount;
    if (event.time.sinceReference >= summary.latest.time.sinceReference) summary.latest = event;
    if (event.time.sinceReference < summary.firstTime.sinceReference) summary.firstTime = event.time;
  }
  std::vector<GuardAppGroup> groups;
  std::unordered_map<std::string, std::size_t> byKey;
  for (GuardProgramSummary& summary : summaries) {
    GuardGroupKey key = guardGroupKey(summary.latest.exec.path, entries);
    const auto [at, fresh] = byKey.try_emplace(key.id, groups.size());
    if (fresh) groups.push_back({std::move(key.id), std::move(key.name), std::move(key.appPath), {}});
    groups[at->second].programs.push_back(std::move(summary));
  }
  for (GuardAppGroup& group : groups) {
    std::ranges::sort(group.programs, [](const GuardProgramSummary& a, const GuardProgramSummary& b) {
      return orderedBy(guardFileName(a.id()), a.id(), guardFileName(b.id()), b.id());
    });
  }
  std::ranges::sort(
      groups, [](const GuardAppGroup& a, const GuardAppGroup& b) { return orderedBy(a.name, a.id, b.name, b.id); });
  std::vector<GuardSectionGroups> sections;
  for (const GuardLaunchSection section :
       {GuardLaunchSection::blocked, GuardLaunchSection::apps, GuardLaunchSection::tools, GuardLaunchSection::system}) {
    GuardSectionGroups found{section, {}};
    for (const GuardAppGroup& group : groups) {
      if (sectionOf(group) == section) found.groups.push_back(group);
    }
    if (!found.groups.empty()) sections.push_back(std::move(found));
  }
  return sections;
}

GuardTimelineSplit splitAtAnchor(std::span<const GuardEvent> newestFirst, std::optional<Date> anchor) {
  if (!anchor || newestFirst.empty()) return {newestFirst, 0};
  std::size_t first = 0;
  while (first < newestFirst.size() && newestFirst[first].time.sinceReference > anchor->sinceReference) ++first;
  return {newestFirst.subspan(first), first};
}

}  // namespace corvane
