#include "corvane/shared/ruletools/RulesImportFlow.hpp"

#include <variant>

#include "corvane/shared/ruletools/RulesFile.hpp"

namespace corvane {

void RulesImportFlow::startImport(const std::optional<std::filesystem::path>& source) {
  RulesImportOutcome outcome = importRules(source);
  if (auto* loaded = std::get_if<RulesImportOutcome::Loaded>(&outcome.value)) {
    pendingImport_ = std::move(loaded->pending);
  } else if (const auto* failed = std::get_if<RulesImportOutcome::Failed>(&outcome.value)) {
    pendingImport_.reset();
    notice_ = RulesNotice::make(std::string(importFailedTitle), failed->message);
  }
}

std::optional<RulesImportFlow::Confirmation> RulesImportFlow::confirmation() const {
  if (!pendingImport_) return std::nullopt;
  const std::vector<Rule> existing = client_.rules();
  return Confirmation{importTitle(pendingImport_), importMessage(*pendingImport_),
                      replaceButtonTitle(static_cast<std::int64_t>(existing.size())),
                      mergeButtonTitle(*pendingImport_, existing), std::string(importCancelButtonTitle)};
}

void RulesImportFlow::confirm(bool merge) {
  if (!pendingImport_) return;
  RulesImportReport report = applyImport(client_, *pendingImport_, merge);
  notice_ = RulesNotice::make(std::move(report.title), std::move(report.message));
  pendingImport_.reset();
}

RulesImportEntryTexts rulesImportEntryTexts(bool ruleListEmpty) {
  if (ruleListEmpty) {
    return {"No rules yet", "Import a Corvane rules file to start, or add rules from Connections and Apps.", true};
  }
  return {"Import rules", "Bring in rules from a Corvane rules file.", false};
}

}  // namespace corvane
