#pragma once
// The Composer toolbar's pure part: the environment picker's rows ("No environment", then one per
// environment in stored order, equal names kept apart by id), which row is chosen, and whether
// "Code" can export the draft (not a gRPC request).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/app/inspector/composer/ComposerRecords.hpp"

namespace corvane {

struct EnvironmentPickerRow {
  std::optional<Uuid> id;  // none: "No environment"
  std::string title;
  bool operator==(const EnvironmentPickerRow&) const = default;
};

inline constexpr std::string_view environmentPickerTitle = "Environment";
inline constexpr std::string_view noEnvironmentTitle = "No environment";
inline constexpr std::string_view environmentsButtonTitle = "Environments";
inline constexpr std::string_view environmentsButtonHelp = "Edit environments and their variables";
inline constexpr std::string_view codeButtonTitle = "Code";
inline constexpr std::string_view codeButtonHelp = "Export the request as cURL, JavaScript, Python, Swift or Go";

std::vector<EnvironmentPickerRow> environmentPickerRows(const std::vector<ComposerEnvironment>& environments);
// The row standing for `active`; "No environment" (0) when none or no row has that id.
std::size_t environmentPickerIndex(const std::vector<EnvironmentPickerRow>& rows, const std::optional<Uuid>& active);
bool codeExportEnabled(ComposerRequestKind kind);

}  // namespace corvane
