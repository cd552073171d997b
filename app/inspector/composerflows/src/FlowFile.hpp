#pragma once
// The flow file the Flows tab's list and editor export, written at the place the user chose.

#include <QString>
#include <QUrl>
#include <optional>

#include "corvane/app/inspector/composer/ComposerStore.hpp"

namespace corvane {

// The flow file of `id` at `file` in one step: the store's error goes to lastError, a failed write
// is answered with the system's words.
std::optional<QString> writeFlowFile(ComposerStore& store, const Uuid& id, const QUrl& file);

}  // namespace corvane
