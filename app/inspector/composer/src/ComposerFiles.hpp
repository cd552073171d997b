#pragma once
// The records of the Composer's five files, read together once, when the store loads. A file that
// is missing gives none; one that does not decode is set aside by the storage and gives none too.
// simdjson reads each text straight into the records first; whatever it cannot read so goes through
// nlohmann's tree, which reads or refuses it exactly as before and says why. Runs on the calling
// thread (the store's main thread), the collections decoded on up to four threads of their own that
// share the read-only document and end before read returns.

#include <optional>
#include <vector>

#include "corvane/app/inspector/composer/ComposerRecords.hpp"
#include "corvane/app/inspector/composer/ComposerStorage.hpp"

namespace corvane {

struct ComposerFiles {
  std::optional<std::vector<ComposerCollection>> collections;
  std::optional<std::vector<ComposerHistoryEntry>> history;
  std::optional<std::vector<ComposerEnvironment>> environments;
  std::optional<std::vector<ComposerFlow>> flows;
  std::optional<ComposerState> state;

  // In the order collections, history, environments, flows, state.
  static ComposerFiles read(const ComposerStorage& storage);
};

}  // namespace corvane
