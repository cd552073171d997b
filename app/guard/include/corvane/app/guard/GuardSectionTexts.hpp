#pragma once
// What the Processes section writes, decided without drawing: the launch filter, the header's
// detail, the empty states, the words of a launch row, a group row and a rule row, the rule menu's
// candidates and the mode cells' texts. Numbers use the given locale's digit grouping; times show
// the clock time only. Pure; main thread.

#include <QLocale>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "corvane/app/guard/GuardProgramSummary.hpp"
#include "corvane/app/kit/Tone.hpp"
#include "corvane/app/modules/ModulePanelModels.hpp"
#include "corvane/platform/linux/ProgramFileFacts.hpp"
#include "corvane/shared/guard/GuardRecords.hpp"

namespace corvane {

class DesktopEntryIndex;

struct GuardLaunchFilter {
  std::string search;
  bool hideSystem = true;
  bool onlyBlocked = false;
};
// The events that pass, in log order. The search (blanks and tabs trimmed, case ignored) is found
// in the name, path, category, team, signing identifier and parent path joined by blanks.
// `entries`: the desktop's program entries, which name the programs; null: their paths alone.
std::vector<GuardEvent> filterGuardLaunches(std::span<const GuardEvent> events, const GuardLaunchFilter& filter,
                                            const DesktopEntryIndex* entries);

// "not watching yet" while set-up is unfinished, else "12,408 launches, 3 blocked".
// Which path decides launches, the kernel's or fanotify's, and what it cannot see; empty while the
// guard has not said.
std::string guardDecisionPathText(const std::optional<GuardStatus>& status);

std::string guardHeaderDetail(const GuardHealthChain& chain, const std::optional<GuardStatus>& status,
                              const QLocale& locale);

struct GuardEmptyState {
  std::string title;
  std::string description;
  bool operator==(const GuardEmptyState&) const = default;
};
// None while some launch passes the filter.
std::optional<GuardEmptyState> guardLaunchEmptyState(bool logEmpty, bool anyShown, bool chainComplete);

// "Show 1 new launch", "Show 1,204 new launches".
std::string guardNewLaunchesText(std::size_t count, const QLocale& locale);

// The clock time with seconds, no date.
std::string guardClockTime(Date time, const QLocale& locale);

// A launch's details: "Launched by systemd", "pid 4000", "team QJ2HV6TW3Z" and the arguments after
// the first, each only where it applies.
struct GuardLaunchDetails {
  std::string launchedBy;
  std::string pid;
  std::string team;
  std::string arguments;
  // Every argument, the first included: the arguments' tooltip.
  std::string allArguments;
};
GuardLaunchDetails guardLaunchDetails(const ExecInfo& exec);

// The reason line of a timeline row: every refusal, and an allowed launch's rule or warning reason.
std::optional<std::string> guardReasonLine(const GuardEvent& event);

// The category tag: amber and loud for untrusted signatures, else quiet.
struct GuardTag {
  std::string title;
  Tone tint = Tone::Secondary;
  bool quiet = true;
  bool operator==(const GuardTag&) const = default;
};
GuardTag guardCategoryTag(SigningCategory category);

// Whether a launch gets the rule menu: not system software, not the product's own.
bool guardOffersRules(const ExecInfo& exec);

// "This exact build", "This program", "This developer", "This path".
std::string guardRuleKindPhrase(GuardRule::Kind kind);
// The menu's rules for `exec` and `action`, in the menu's order, each a new enabled rule labelled
// with the program's name. The path rule covers the program's store folder (a Flatpak app's
// deployment, a Snap), else its ".app" folder, else the program file alone.
std::vector<GuardRule> guardRuleCandidates(const ExecInfo& exec, GuardRule::Action action, Date now,
                                           const DesktopEntryIndex* entries,
                                           const ProgramFileFactsSettings& stores = {});

// A section header: "Blocked" in red, "Apps", "Command line tools", "Debian system"; and its count
// line, "3 apps, 1,204 launches".
std::string guardSectionTitle(GuardLaunchSection section);
std::string guardSectionCountLine(const GuardSectionGroups& section, const QLocale& locale);

// A group row's summary: one program's full path, or "7 programs: mdtool 40, agent 12, …" (the
// four most launched, ties in the group's order).
std::string guardGroupSummaryLine(const GuardAppGroup& group);
// "1,204x"; "3 blocked".
std::string guardCountText(std::int64_t count, const QLocale& locale);
std::string guardBlockedText(std::int64_t blocked, const QLocale& locale);

// The rules pane's order: newest first, equal times in configuration order.
std::vector<GuardRule> guardRulesNewestFirst(std::span<const GuardRule> rules);

struct GuardModeCellText {
  GuardMode mode = GuardMode::monitor;
  std::string name;
  std::string description;
};
// Monitor, Protect and Lockdown.
std::vector<GuardModeCellText> guardModeCells();

}  // namespace corvane
