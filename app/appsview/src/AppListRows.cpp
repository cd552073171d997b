#include "corvane/app/appsview/AppListRows.hpp"

#include <QString>
#include <algorithm>

#include "corvane/shared/ruletools/DisplayWording.hpp"

namespace corvane {

std::string appRuleWord(std::optional<Verdict> verdict) {
  if (!verdict) return "none";
  switch (*verdict) {
    case Verdict::allow: return "Allow";
    case Verdict::deny: return "Deny";
    case Verdict::ask: return "Ask";
  }
  return "none";
}

AppListRow appListRow(const AppSummary& app, std::optional<Verdict> appVerdict, bool geek,
                      const DesktopEntryIndex* entries) {
  AppListRow row;
  row.key = app.id;
  row.name = displayNameFromPath(app.identity, entries);
  row.path = app.identity.path;
  // "1 connection, 1 server": a count of one takes the singular.
  const auto counted = [](std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
  };
  row.summary = counted(app.events.size(), geek ? "flow" : "connection", geek ? "flows" : "connections") + ", " +
                counted(app.hosts.size(), geek ? "host" : "server", geek ? "hosts" : "servers");
  const std::int64_t denied = app.count(Verdict::deny);
  if (denied > 0) {
    row.deniedText = std::to_string(denied);
    row.deniedHelp = row.deniedText + (geek ? " denied" : " blocked");
  }
  row.verdict = appVerdict ? static_cast<int>(*appVerdict) : -1;
  row.verdictHelp = "App rule: " + appRuleWord(appVerdict);
  // Screen readers hear the same words in both modes.
  row.accessibleName = row.name + ", " + counted(app.events.size(), "connection", "connections") + ", " +
                       std::to_string(denied) + " blocked, app rule " + appRuleWord(appVerdict);
  return row;
}

std::vector<std::size_t> appsMatching(const std::vector<AppSummary>& apps, std::string_view query,
                                      const DesktopEntryIndex* entries) {
  std::vector<std::size_t> shown;
  shown.reserve(apps.size());
  const QString needle = QString::fromUtf8(query.data(), static_cast<qsizetype>(query.size()));
  for (std::size_t i = 0; i < apps.size(); ++i) {
    if (needle.isEmpty()) {
      shown.push_back(i);
      continue;
    }
    const AppIdentity& identity = apps[i].identity;
    const QString name = QString::fromStdString(displayNameFromPath(identity, entries));
    const QString signing = QString::fromStdString(identity.signingIdentifier.value_or(""));
    if (name.contains(needle, Qt::CaseInsensitive) || signing.contains(needle, Qt::CaseInsensitive)) shown.push_back(i);
  }
  return shown;
}

std::optional<std::string> movedSelection(const std::vector<std::string>& keys,
                                          const std::optional<std::string>& selection, int delta) {
  if (keys.empty()) return selection;
  const auto found = selection ? std::find(keys.begin(), keys.end(), *selection) : keys.end();
  const int current = found == keys.end() ? -1 : static_cast<int>(found - keys.begin());
  const int last = static_cast<int>(keys.size()) - 1;
  const int next = delta < 0 ? std::max(current - 1, 0) : std::min(current + 1, last);
  return keys[static_cast<std::size_t>(next)];
}

std::optional<std::string> initialSelection(const std::vector<std::string>& keys, const std::vector<std::string>& names,
                                            const std::optional<std::string>& demoName) {
  if (keys.empty()) return std::nullopt;
  if (demoName) {
    for (std::size_t i = 0; i < keys.size() && i < names.size(); ++i) {
      if (names[i] == *demoName) return keys[i];
    }
  }
  return keys.front();
}

}  // namespace corvane
