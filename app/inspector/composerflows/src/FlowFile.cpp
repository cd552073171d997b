#include "FlowFile.hpp"

#include <QFile>
#include <cstring>
#include <filesystem>

#include "corvane/platform/helpers/AtomicFile.hpp"

namespace corvane {

// The flow file of `id` at `file` in one step: the store's error goes to lastError, a failed write
// is answered with the system's words.
std::optional<QString> writeFlowFile(ComposerStore& store, const Uuid& id, const QUrl& file) {
  auto bytes = store.exportFlow(id);
  if (!bytes) {
    store.setLastError(bytes.error());
    return std::nullopt;
  }
  // 0600 from its first byte: a flow holds its requests' headers, tokens among them.
  const std::filesystem::path target(QFile::encodeName(file.toLocalFile()).toStdString());
  if (auto written = writeFileAtomically(target, *bytes, 0600); !written) {
    const FileError& error = written.error();
    const QString reason = error.systemError != 0 ? QString::fromLocal8Bit(std::strerror(error.systemError))
                                                  : QString::fromStdString(error.message);
    return QStringLiteral("The flow could not be saved as \"%1\": %2").arg(file.fileName(), reason);
  }
  return std::nullopt;
}

}  // namespace corvane
