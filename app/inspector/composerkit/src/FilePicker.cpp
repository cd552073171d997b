#include "corvane/app/inspector/composerkit/FilePicker.hpp"

#include <QApplication>
#include <QFileDialog>
#include <QStringList>

namespace corvane {
namespace {

class DialogFilePicker final : public FilePicker {
 public:
  std::optional<std::string> pickFile(const std::vector<std::string>& mimeTypes) override {
    QFileDialog dialog(QApplication::activeWindow());
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (!mimeTypes.empty()) {
      QStringList filters;
      for (const std::string& type : mimeTypes) filters.append(QString::fromStdString(type));
      dialog.setMimeTypeFilters(filters);
    }
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty()) return std::nullopt;
    return QFileInfo(chosen.front()).absoluteFilePath().toStdString();
  }
};

}  // namespace

FilePickerPtr dialogFilePicker() { return std::make_shared<DialogFilePicker>(); }

}  // namespace corvane
