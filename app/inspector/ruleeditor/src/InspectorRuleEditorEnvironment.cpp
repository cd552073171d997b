#include "corvane/app/inspector/ruleeditor/InspectorRuleEditorEnvironment.hpp"

#include <QFileDialog>
#include <QStringList>

namespace corvane {

std::optional<std::filesystem::path> InspectorRuleEditorEnvironment::chooseFile(const QString& message) {
  QFileDialog dialog(nullptr, message);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList files = dialog.selectedFiles();
  if (files.isEmpty()) return std::nullopt;
  return std::filesystem::path(files.front().toStdString());
}

}  // namespace corvane
