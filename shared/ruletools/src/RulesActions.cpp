#include "corvane/shared/ruletools/RulesActions.hpp"

#include <variant>

#include "corvane/shared/rules/RuleLabels.hpp"
#include "corvane/shared/ruletools/RulesFile.hpp"

namespace corvane {

std::string presetAppliedMessage(std::int64_t added) {
  if (added <= 0) return "These rules were already present. Nothing changed.";
  return "Added " + countedNoun(added, "rule") + ".";
}

std::string presetWithdrawnMessage(std::int64_t removed, const RuleToolSettings& settings, Date now) {
  std::string message = "Removed " + countedNoun(removed, "rule") + ". ";
  if (settings.defaultVerdict == Verdict::ask && !settings.isNetworkRestricted(now)) {
    return message + "Corvane will ask about each of these connections again.";
  }
  // Named as the filter applies it: no-match flows are denied while Network Lock or Travel Mode is on.
  const Verdict applied = settings.networkLock || settings.travelMode ? Verdict::deny : settings.defaultVerdict;
  return message + "These connections now follow your default for apps without a rule (" +
         std::string(verdictWord(applied)) + "). Choose Ask in Settings, Decisions to be asked about each one.";
}

std::vector<PresetMenuEntry> RulesActions::presetMenu() const {
  const std::vector<Rule> rules = client_.rules();
  std::vector<PresetMenuEntry> entries;
  for (const RulePreset& preset : RulePreset::all()) {
    if (preset.isApplied(rules)) {
      entries.push_back(
          {&preset, true, preset.askAgainTitle, "arrow.uturn.backward",
           "Removes the rules this preset added, so Corvane asks about each of these connections again."});
    } else {
      entries.push_back({&preset, false, preset.title, preset.symbol, preset.detail});
    }
  }
  return entries;
}

void RulesActions::applyPreset(const RulePreset& preset, Date now) {
  const std::int64_t added = corvane::applyPreset(client_, preset, now);
  notice_ = RulesNotice::make(preset.title, presetAppliedMessage(added));
}

void RulesActions::withdrawPreset(const RulePreset& preset, Date now) {
  const std::int64_t removed = corvane::withdrawPreset(client_, preset);
  if (removed < 1) return;
  notice_ = RulesNotice::make(preset.askAgainTitle, presetWithdrawnMessage(removed, client_.settings(), now));
}

void RulesActions::exportAll(const std::optional<std::filesystem::path>& destination) {
  RulesExportOutcome outcome = exportRules(client_.rules(), destination);
  if (const auto* written = std::get_if<RulesExportOutcome::Written>(&outcome.value)) {
    notice_ = RulesNotice::make(std::string(rulesExportedTitle), exportWrittenMessage(written->count));
  } else if (const auto* failed = std::get_if<RulesExportOutcome::Failed>(&outcome.value)) {
    notice_ = RulesNotice::make(std::string(exportFailedTitle), failed->message);
  }
}

}  // namespace corvane
