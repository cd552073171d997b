#include "corvane/app/overview/DecisionGroups.hpp"

#include "corvane/shared/ruletools/DisplayWording.hpp"

namespace corvane {

namespace {

std::string counted(std::size_t count, const char* word) {
  return std::to_string(count) + " " + word + (count == 1 ? "" : "s");
}

}  // namespace

std::string decisionSubtitle(const AppSummary& app) {
  std::string text = counted(app.events.size(), "connection") + " to " + counted(app.hosts.size(), "server");
  if (const auto blocked = app.count(Verdict::deny); blocked > 0) text += ", " + std::to_string(blocked) + " blocked";
  return text;
}

std::vector<DecisionGroup> decisionGroups(std::span<const AppSummary> apps,
                                          const std::function<std::optional<Verdict>(const AppIdentity&)>& verdict,
                                          std::size_t limit, Date now, const DesktopEntryIndex* entries) {
  DecisionGroup undecided, decided;
  for (const AppSummary& app : apps) {
    const Verdict shown = verdict(app.identity).value_or(Verdict::ask);
    DecisionGroup& group = shown == Verdict::ask ? undecided : decided;
    ++group.size;
    if (group.rows.size() >= limit) continue;
    group.rows.push_back({.id = app.id,
                          .name = displayNameFromPath(app.identity, entries),
                          .iconPath = app.identity.path,
                          .subtitle = decisionSubtitle(app),
                          .verdict = shown,
                          .isUnsigned = !app.identity.signingIdentifier,
                          .lastSeen = relativeAgeText(app.lastSeen, now),
                          .activity = sparklineBuckets(app.events, now, decisionSparkColumns)});
  }
  undecided.title = "No decision yet";
  undecided.detail = counted(undecided.size, "app") + ", Corvane asks each time";
  decided.title = "Decided";
  decided.detail = counted(decided.size, "app");
  std::vector<DecisionGroup> groups;
  for (DecisionGroup* group : {&undecided, &decided}) {
    if (group->size == 0) continue;
    if (group->size > limit) group->showAll = "Show all " + std::to_string(group->size) + " in Apps";
    groups.push_back(std::move(*group));
  }
  return groups;
}

}  // namespace corvane
