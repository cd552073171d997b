#pragma once
// The sheets a Composer pane asks its tab for. The tab owns the one sheet slot and decides how a
// sheet is shown; a pane only names the one it wants through the function the tab gives it.

#include <functional>
#include <optional>

#include "corvane/platform/Uuid.hpp"

namespace corvane {

enum class ComposerPaneSheet { importer, collectionVariables, environments, compare };

// `collection`: the collection of `collectionVariables`; none for the others.
using ComposerSheetRequest = std::function<void(ComposerPaneSheet sheet, std::optional<Uuid> collection)>;

}  // namespace corvane
