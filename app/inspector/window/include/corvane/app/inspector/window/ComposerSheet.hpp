#pragma once
// Which sheet the Composer tab shows: a view opens one by writing a value into the tab's one
// sheet slot. Sheets are told apart by case and, for a collection's variables, by its id, so
// writing another value replaces the shown sheet.

#include <optional>
#include <string_view>

#include "corvane/app/inspector/composer/ComposerRecords.hpp"

namespace corvane {

struct ComposerSheet {
  enum class Case { importer, environments, collectionVariables, code, compare };
  Case kind = Case::importer;
  // The collection of `collectionVariables`.
  std::optional<Uuid> collectionID;
  bool operator==(const ComposerSheet&) const = default;
};

// The sheet's title: "Import", "Environments", "Collection Variables", "Code", "Compare with Capture".
std::string_view composerSheetTitle(ComposerSheet::Case kind);

}  // namespace corvane
