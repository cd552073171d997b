#include "corvane/app/inspector/window/ComposerToolbar.hpp"

#include "corvane/app/inspector/window/ComposerSheet.hpp"

namespace corvane {

std::string_view composerSheetTitle(ComposerSheet::Case kind) {
  switch (kind) {
    case ComposerSheet::Case::importer: return "Import";
    case ComposerSheet::Case::environments: return "Environments";
    case ComposerSheet::Case::collectionVariables: return "Collection Variables";
    case ComposerSheet::Case::code: return "Code";
    case ComposerSheet::Case::compare: return "Compare with Capture";
  }
  return "Import";
}

std::vector<EnvironmentPickerRow> environmentPickerRows(const std::vector<ComposerEnvironment>& environments) {
  std::vector<EnvironmentPickerRow> rows{{std::nullopt, std::string(noEnvironmentTitle)}};
  for (const ComposerEnvironment& environment : environments) rows.push_back({environment.id, environment.name});
  return rows;
}

std::size_t environmentPickerIndex(const std::vector<EnvironmentPickerRow>& rows, const std::optional<Uuid>& active) {
  if (!active) return 0;
  for (std::size_t index = 1; index < rows.size(); ++index) {
    if (rows[index].id == active) return index;
  }
  return 0;
}

bool codeExportEnabled(ComposerRequestKind kind) { return kind != ComposerRequestKind::grpc; }

}  // namespace corvane
