#include "corvane/shared/ruletools/RulesFile.hpp"

#include "corvane/platform/helpers/AtomicFile.hpp"
#include "corvane/shared/rules/RuleLabels.hpp"
#include "corvane/shared/rules/RuleSignature.hpp"

namespace corvane {
namespace {

constexpr std::string_view kNotAnExport = "This file is not a valid Corvane rules export.";

// A rules export may be shared or backed up, but what it reveals of the user's programs is theirs:
// other accounts of the machine cannot read it.
constexpr mode_t kExportMode = 0600;

bool isCancel(const std::optional<std::filesystem::path>& path) { return !path || path->empty(); }

// A blank line and the skipped summary, or nothing.
std::string skippedNote(const RuleImport& pending) {
  if (auto summary = RuleImport::skippedSummary(pending.skipped)) return "\n\n" + *summary;
  return {};
}

}  // namespace

json::Result<std::string> encodeRulesFile(const std::vector<Rule>& rules) {
  return json::encode([&] { return json::writePretty(json::writeRecords(rules, json::DateForm::iso8601), true); });
}

json::Result<std::vector<Rule>> decodeRulesFile(std::string_view text) {
  json::Result<json::Value> value = json::parse(text);
  if (!value) return std::unexpected(value.error());
  return json::listFrom<Rule>(*value, json::DateForm::iso8601);
}

RulesExportOutcome exportRules(const std::vector<Rule>& rules,
                               const std::optional<std::filesystem::path>& destination) {
  if (isCancel(destination)) return {RulesExportOutcome::Cancelled{}};
  json::Result<std::string> text = encodeRulesFile(rules);
  if (!text) return {RulesExportOutcome::Failed{"Could not write the file. " + text.error().message}};
  if (auto written = writeFileAtomically(*destination, *text, kExportMode); !written) {
    return {RulesExportOutcome::Failed{"Could not write the file. " + written.error().message}};
  }
  return {RulesExportOutcome::Written{static_cast<std::int64_t>(rules.size())}};
}

RulesImportOutcome importRules(const std::optional<std::filesystem::path>& source) {
  if (isCancel(source)) return {RulesImportOutcome::Cancelled{}};
  std::expected<std::string, FileError> text = readFile(*source);
  if (!text) return {RulesImportOutcome::Failed{std::string(kNotAnExport)}};
  json::Result<std::vector<Rule>> decoded = decodeRulesFile(*text);
  if (!decoded) return {RulesImportOutcome::Failed{std::string(kNotAnExport)}};
  RuleImport pending(*decoded);
  if (pending.rules.empty() && !pending.skipped.empty()) {
    return {RulesImportOutcome::Failed{"Nothing was imported. " + *RuleImport::skippedSummary(pending.skipped)}};
  }
  return {RulesImportOutcome::Loaded{std::move(pending)}};
}

std::vector<Rule> withFreshIDs(std::vector<Rule> rules) {
  for (Rule& rule : rules) rule.id = Uuid::random();
  return rules;
}

std::vector<Rule> rulesToMerge(const std::vector<Rule>& imported, const std::vector<Rule>& existing) {
  const RuleSignatureSet present = signaturesOf(existing);
  std::vector<Rule> taken;
  for (const Rule& rule : imported) {
    if (!present.contains(RuleSignature::of(rule))) taken.push_back(rule);
  }
  return withFreshIDs(std::move(taken));
}

RulesImportReport applyImport(RuleListClient& client, const RuleImport& pending, bool merge) {
  if (merge) {
    std::vector<Rule> rules = client.rules();
    std::vector<Rule> added = rulesToMerge(pending.rules, rules);
    const auto count = static_cast<std::int64_t>(added.size());
    rules.insert(rules.end(), std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
    client.setRules(std::move(rules));
    return {std::string(rulesMergedTitle), "Added " + countedNoun(count, "new rule") + "." + skippedNote(pending)};
  }
  std::vector<Rule> replacement = withFreshIDs(pending.rules);
  const auto count = static_cast<std::int64_t>(replacement.size());
  client.setRules(std::move(replacement));
  return {std::string(rulesReplacedTitle),
          "Replaced all rules with " + std::to_string(count) + " from the file." + skippedNote(pending)};
}

std::string importTitle(const std::optional<RuleImport>& pending) {
  if (!pending) return "Import rules";
  return "Import " + countedNoun(static_cast<std::int64_t>(pending->rules.size()), "rule");
}

std::string importMessage(const RuleImport& pending) {
  return "The file holds " + countedNoun(static_cast<std::int64_t>(pending.rules.size()), "usable rule") + "." +
         skippedNote(pending);
}

std::string replaceButtonTitle(std::int64_t existingCount) {
  return "Replace all " + countedNoun(existingCount, "rule");
}

std::string mergeButtonTitle(const RuleImport& pending, const std::vector<Rule>& existing) {
  return "Merge, adding " +
         countedNoun(static_cast<std::int64_t>(rulesToMerge(pending.rules, existing).size()), "new rule");
}

std::string exportWrittenMessage(std::int64_t count) { return "Wrote " + countedNoun(count, "rule") + " to the file."; }

}  // namespace corvane
