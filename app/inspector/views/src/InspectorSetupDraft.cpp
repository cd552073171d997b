#include "corvane/app/inspector/views/InspectorSetupDraft.hpp"

#include <unicode/unistr.h>

#include <algorithm>

#include "corvane/shared/records/HostPattern.hpp"
#include "corvane/shared/ruletools/DisplayWording.hpp"

namespace corvane {
namespace {

std::string trimmedBlanks(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return std::string(text.substr(first, last - first + 1));
}

icu::UnicodeString folded(std::string_view text) {
  icu::UnicodeString unicode =
      icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  unicode.foldCase();
  return unicode;
}

bool containsFolded(std::string_view text, const icu::UnicodeString& query) { return folded(text).indexOf(query) >= 0; }

}  // namespace

std::optional<AppIdentity> latestEventOf(std::span<const FlowEvent> events, const AppMatcher& matcher) {
  for (const FlowEvent& event : events) {
    if (matcher.matches(event.app)) return event.app;
  }
  return std::nullopt;
}

void InspectorSetupDraft::load(const InspectorSettings& settings) {
  if (loaded) return;
  loaded = true;
  chosen = settings.apps;
  // Ports without programs are the record's defaults, not the user's choice.
  portsText = settings.apps.empty() ? std::string() : InspectorSetupLogic::portsText(settings.ports);
  rawPortsText = InspectorSetupLogic::portsText(settings.rawPorts);
  decrypt = settings.decryptTLS;
  decryptTouched = settings.decryptTLS;
  exclusions = settings.userExclusions;
  unsecure = settings.unsecure;
}

std::vector<InspectorSetupDraft::Row> InspectorSetupDraft::rows(std::span<const FlowEvent> events,
                                                                const DesktopEntryIndex* entries) const {
  std::vector<AppIdentity> seen;
  seen.reserve(events.size() + picked.size());
  for (const FlowEvent& event : events) seen.push_back(event.app);
  for (const auto& [matcher, identity] : picked) seen.push_back(identity);
  const std::vector<InspectorSetupLogic::Candidate> all = InspectorSetupLogic::candidates(chosen, seen);

  const std::string query = trimmedBlanks(search);
  const icu::UnicodeString foldedQuery = folded(query);
  std::vector<Row> result;
  for (const InspectorSetupLogic::Candidate& candidate : all) {
    Row row;
    row.candidate = candidate;
    row.subtitle = InspectorSetupLogic::subtitle(candidate.matcher);
    if (candidate.identity) {
      row.title = displayNameFromPath(*candidate.identity, entries);
      row.iconPath = candidate.identity->path;
    } else {
      const std::optional<AppIdentity> latest = latestEventOf(events, candidate.matcher);
      row.title = latest ? displayNameFromPath(*latest, entries) : displayName(candidate.matcher);
      if (const auto* path = candidate.matcher.as<AppMatcher::Path>()) {
        row.iconPath = path->path;
      } else if (latest) {
        row.iconPath = latest->path;
      }
    }
    row.chosen = std::find(chosen.begin(), chosen.end(), candidate.matcher) != chosen.end();
    if (!query.empty() && !containsFolded(row.title, foldedQuery) && !containsFolded(row.subtitle, foldedQuery)) {
      continue;
    }
    result.push_back(std::move(row));
  }
  return result;
}

std::string InspectorSetupDraft::emptyListText() const {
  return search.empty() ? "No apps seen yet. Use Choose... to pick one." : "No app matches.";
}

void InspectorSetupDraft::setChosen(const AppMatcher& matcher, bool on) {
  if (on) {
    if (std::find(chosen.begin(), chosen.end(), matcher) == chosen.end()) chosen.push_back(matcher);
  } else {
    std::erase(chosen, matcher);
  }
}

void InspectorSetupDraft::pick(const AppMatcher& matcher, const AppIdentity& identity) {
  const auto found =
      std::find_if(picked.begin(), picked.end(), [&](const auto& entry) { return entry.first == matcher; });
  if (found != picked.end()) {
    found->second = identity;
  } else {
    picked.emplace_back(matcher, identity);
  }
  setChosen(matcher, true);
}

bool InspectorSetupDraft::canCapture() const {
  return !chosen.empty() &&
         (!InspectorSetupLogic::ports(portsText).empty() || !InspectorSetupLogic::ports(rawPortsText).empty());
}

bool InspectorSetupDraft::next() {
  if (step >= stepCount || !nextEnabled()) return false;
  ++step;
  return step == 2;
}

void InspectorSetupDraft::back() {
  if (step > 1) --step;
}

void InspectorSetupDraft::setDecrypt(bool on) {
  decrypt = on;
  decryptTouched = true;
}

void InspectorSetupDraft::trustChanged(std::optional<bool> before, std::optional<bool> now) {
  if (before == now) return;
  if (now == true && !decryptTouched) decrypt = true;
}

std::optional<std::string> InspectorSetupDraft::exclusionText(std::string_view typed) {
  const std::optional<HostPattern> pattern = HostPattern::parse(typed);
  if (!pattern) return std::nullopt;
  return pattern->includesSubdomains ? "*." + pattern->suffix : pattern->suffix;
}

void InspectorSetupDraft::addExclusion() {
  const std::optional<std::string> text = exclusionText(newExclusion);
  if (!text) return;
  if (std::find(exclusions.begin(), exclusions.end(), *text) == exclusions.end()) exclusions.push_back(*text);
  newExclusion.clear();
}

void InspectorSetupDraft::removeExclusion(const std::string& text) { std::erase(exclusions, text); }

void InspectorSetupDraft::setUnsecureSwitch(bool on) {
  if (on) {
    confirmingUnsecure = true;
  } else {
    unsecure = false;
  }
}

void InspectorSetupDraft::confirmUnsecure() {
  unsecure = true;
  confirmingUnsecure = false;
}

void InspectorSetupDraft::dismissUnsecureConfirmation() { confirmingUnsecure = false; }

std::vector<std::pair<ExclusionCategory, int>> InspectorSetupDraft::builtInCounts() {
  std::vector<std::pair<ExclusionCategory, int>> counts;
  const std::vector<ExclusionEntry>& builtIn = ExclusionEntry::builtIn();
  for (const ExclusionCategory category : allExclusionCategories) {
    if (category == ExclusionCategory::user) continue;
    const auto count = std::count_if(builtIn.begin(), builtIn.end(),
                                     [category](const ExclusionEntry& entry) { return entry.category == category; });
    if (count > 0) counts.emplace_back(category, static_cast<int>(count));
  }
  return counts;
}

std::string InspectorSetupDraft::categoryCaption(int count) const {
  if (unsecure) return "off, decrypted";
  return std::to_string(count) + (count == 1 ? " pattern" : " patterns") + ", built in";
}

InspectorSettings InspectorSetupDraft::settingsToWrite(const InspectorSettings& current) const {
  InspectorSettings settings = current;
  settings.enabled = true;
  settings.apps = chosen;
  settings.ports = InspectorSetupLogic::ports(portsText);
  settings.userExclusions = exclusions;
  settings.decryptTLS = decrypt;
  settings.unsecure = unsecure;
  settings.rawPorts = InspectorSetupLogic::ports(rawPortsText);
  return settings;
}

}  // namespace corvane
