#include "corvane/app/guard/GuardSectionTexts.hpp"

#include <QDateTime>
#include <QTime>
#include <QTimeZone>
#include <algorithm>
#include <cctype>

#include "corvane/app/modules/GuardLabels.hpp"

namespace corvane {
namespace {

std::string lower(std::string text) {
  std::ranges::transform(text, text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::string trimmedBlanks(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  const std::size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

std::string grouped(std::int64_t value, const QLocale& locale) {
  return locale.toString(static_cast<qlonglong>(value)).toStdString();
}

}  // namespace

std::vector<GuardEvent> filterGuardLaunches(std::span<const GuardEvent> events, const GuardLaunchFilter& filter,
                                            const DesktopEntryIndex* entries) {
  const std::string query = lower(trimmedBlanks(filter.search));
  std::vector<GuardEvent> shown;
  for (const GuardEvent& event : events) {
    if (filter.hideSystem && event.exec.isPlatform) continue;
    if (filter.onlyBlocked && event.allowed) continue;
    if (!query.empty()) {
      const ExecInfo& exec = event.exec;
      const std::string haystack = lower(
          guardDisplayName(exec, entries) + " " + exec.path + " " + std::string(signingCategoryLabel(exec.category)) +
          " " + exec.teamID.value_or("") + " " + exec.signingID.value_or("") + " " + exec.parentPath.value_or(""));
      if (haystack.find(query) == std::string::npos) continue;
    }
    shown.push_back(event);
  }
  return shown;
}

std::string guardDecisionPathText(const std::optional<GuardStatus>& status) {
  if (!status || !status->decidedInKernel) return {};
  if (*status->decidedInKernel) {
    return "Decided in the kernel (BPF LSM) in every namespace, memfd included; a script run as \"sh script\" is a "
           "launch of its interpreter.";
  }
  return "Decided by fanotify: programs in another user namespace's mounts, FUSE or memfd are not seen, and a "
         "script run as \"sh script\" is a launch of its interpreter.";
}

std::string guardHeaderDetail(const GuardHealthChain& chain, const std::optional<GuardStatus>& status,
                              const QLocale& locale) {
  if (chain.current || !status) return "not watching yet";
  return grouped(status->launchesSeen, locale) + " launches, " + grouped(status->blocked, locale) + " blocked";
}

std::optional<GuardEmptyState> guardLaunchEmptyState(bool logEmpty, bool anyShown, bool chainComplete) {
  if (anyShown) return std::nullopt;
  if (!logEmpty) return GuardEmptyState{"No launches match", "Change the filter, or show Debian software."};
  if (chainComplete) return GuardEmptyState{"No launches yet", "Programs show up here as they start."};
  return GuardEmptyState{"No launches yet",
                         "Waiting for Corvane Guard. Finish the highlighted step above and programs show up here as "
                         "they start."};
}

std::string guardNewLaunchesText(std::size_t count, const QLocale& locale) {
  if (count == 1) return "Show 1 new launch";
  return "Show " + grouped(static_cast<std::int64_t>(count), locale) + " new launches";
}

std::string guardClockTime(Date time, const QLocale& locale) {
  const QDateTime moment =
      QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(time.unixTime() * 1000.0), QTimeZone::systemTimeZone());
  // The locale's short time with its seconds: the long format would add the time zone.
  QString format = locale.timeFormat(QLocale::ShortFormat);
  if (!format.contains(u's')) {
    const qsizetype minutes = format.lastIndexOf(QStringLiteral("mm"));
    if (minutes >= 0) format.insert(minutes + 2, QStringLiteral(":ss"));
  }
  return locale.toString(moment.time(), format).toStdString();
}

GuardLaunchDetails guardLaunchDetails(const ExecInfo& exec) {
  GuardLaunchDetails details;
  if (exec.parentPath) details.launchedBy = "Launched by " + guardFileName(*exec.parentPath);
  details.pid = "pid " + std::to_string(exec.pid);
  if (exec.teamID) details.team = "team " + *exec.teamID;
  if (exec.arguments.size() > 1) {
    for (std::size_t i = 1; i < exec.arguments.size(); ++i) details.arguments += (i > 1 ? " " : "") + exec.arguments[i];
  }
  if (exec.arguments.size() > 1) {
    for (std::size_t i = 0; i < exec.arguments.size(); ++i) details.allArguments += (i ? " " : "") + exec.arguments[i];
  }
  return details;
}

std::optional<std::string> guardReasonLine(const GuardEvent& event) {
  using Reason = GuardDecisionReason;
  const bool named = event.reason == Reason::allowRule || event.reason == Reason::blockRule ||
                     event.reason == Reason::untrustedFromInternet || event.reason == Reason::untrustedFromRiskyPath;
  if (event.allowed && !named) return std::nullopt;
  return std::string(guardReasonLabel(event.reason));
}

GuardTag guardCategoryTag(SigningCategory category) {
  const std::string title(signingCategoryLabel(category));
  if (isUntrusted(category)) return {title, Tone::Amber, false};
  return {title, Tone::Secondary, true};
}

bool guardOffersRules(const ExecInfo& exec) { return !exec.isPlatform && exec.teamID != guardOwnTeamID; }

std::string guardRuleKindPhrase(GuardRule::Kind kind) {
  switch (kind) {
    case GuardRule::Kind::cdhash: return "This exact build";
    case GuardRule::Kind::signingID: return "This program";
    case GuardRule::Kind::teamID: return "This developer";
    case GuardRule::Kind::pathPrefix: return "This path";
  }
  return "This path";
}

std::vector<GuardRule> guardRuleCandidates(const ExecInfo& exec, GuardRule::Action action, Date now,
                                           const DesktopEntryIndex* entries, const ProgramFileFactsSettings& stores) {
  const std::string label = guardDisplayName(exec, entries);
  std::vector<GuardRule> rules;
  const auto add = [&](GuardRule::Kind kind, std::string value, std::optional<std::string> team) {
    GuardRule rule;
    rule.id = Uuid::random();
    rule.kind = kind;
    rule.value = std::move(value);
    rule.teamID = std::move(team);
    rule.action = action;
    rule.label = label;
    rule.enabled = true;
    rule.created = now;
    rules.push_back(std::move(rule));
  };
  if (exec.signingID && exec.teamID) add(GuardRule::Kind::signingID, *exec.signingID, exec.teamID);
  if (exec.teamID) add(GuardRule::Kind::teamID, *exec.teamID, std::nullopt);
  if (!exec.cdhash.empty()) add(GuardRule::Kind::cdhash, exec.cdhash, std::nullopt);
  // A store keeps all of a program's files in its folder, which every update replaces: covering
  // the folder keeps the rule through updates. A desktop entry is no folder to cover, and no folder
  // name ("Name.app") makes one: anyone can name a folder.
  if (const std::optional<ProgramStoreFolder> store = programStoreFolder(exec.path, stores)) {
    add(GuardRule::Kind::pathPrefix, store->folder, std::nullopt);
  } else {
    add(GuardRule::Kind::pathPrefix, exec.path, std::nullopt);
  }
  return rules;
}

std::string guardSectionTitle(GuardLaunchSection section) {
  switch (section) {
    case GuardLaunchSection::blocked: return "Blocked";
    case GuardLaunchSection::apps: return "Apps";
    case GuardLaunchSection::tools: return "Command line tools";
    case GuardLaunchSection::system: return "Debian system";
  }
  return "Apps";
}

std::string guardSectionCountLine(const GuardSectionGroups& section, const QLocale& locale) {
  std::int64_t launches = 0;
  for (const GuardAppGroup& group : section.groups) launches += group.launches();
  const std::size_t apps = section.groups.size();
  return std::to_string(apps) + (apps == 1 ? " app, " : " apps, ") + grouped(launches, locale) +
         (launches == 1 ? " launch" : " launches");
}

std::string guardGroupSummaryLine(const GuardAppGroup& group) {
  if (group.programs.size() == 1) return group.programs.front().id();
  std::vector<const GuardProgramSummary*> byCount;
  for (const GuardProgramSummary& program : group.programs) byCount.push_back(&program);
  std::ranges::stable_sort(
      byCount, [](const GuardProgramSummary* a, const GuardProgramSummary* b) { return a->count > b->count; });
  std::string line = std::to_string(group.programs.size()) + " programs: ";
  for (std::size_t i = 0; i < std::min<std::size_t>(4, byCount.size()); ++i) {
    line += (i ? ", " : "") + guardFileName(byCount[i]->id()) + " " + std::to_string(byCount[i]->count);
  }
  return line;
}

std::string guardCountText(std::int64_t count, const QLocale& locale) { return grouped(count, locale) + "x"; }
std::string guardBlockedText(std::int64_t blocked, const QLocale& locale) {
  return grouped(blocked, locale) + " blocked";
}

std::vector<GuardRule> guardRulesNewestFirst(std::span<const GuardRule> rules) {
  std::vector<GuardRule> ordered(rules.begin(), rules.end());
  std::ranges::stable_sort(ordered, [](const GuardRule& a, const GuardRule& b) {
    return a.created.sinceReference > b.created.sinceReference;
  });
  return ordered;
}

std::vector<GuardModeCellText> guardModeCells() {
  return {
      {GuardMode::monitor, "Monitor", "Shows every program that starts. Nothing is blocked."},
      {GuardMode::protect, "Protect",
       "Blocks unsigned code downloaded from the internet or started from Downloads, temporary folders and "
       "removable media, plus your block rules."},
      {GuardMode::lockdown, "Lockdown",
       "Only Debian software, Flatpak and Snap apps and what you allowed may start. Everything else is blocked."},
  };
}

}  // namespace corvane
