#include "corvane/app/inspector/composersheets/ComposerImportSheetModel.hpp"

#include <QFile>
#include <cstdint>
#include <span>

namespace corvane {

ComposerImportSheetModel::ComposerImportSheetModel(ComposerStore* store, FilePickerPtr picker,
                                                   std::function<void()> dismiss, QObject* parent)
    : QObject(parent), store_(store), picker_(std::move(picker)), dismiss_(std::move(dismiss)) {}

void ComposerImportSheetModel::setCommand(const QString& command) {
  if (command == command_) return;
  command_ = command;
  Q_EMIT commandChanged();
}

QString ComposerImportSheetModel::curlCaption() const {
  return QStringLiteral(
      "Opens as a new request. -H, -d, --data-raw, --json, -F, -X, -u and the query become rows; credentials are "
      "kept as the request's secret.");
}

bool ComposerImportSheetModel::canOpen() const { return !command_.trimmed().isEmpty(); }

QString ComposerImportSheetModel::fileCaption() const {
  return QStringLiteral(
      "A Postman Collection v2.1 export or a Corvane collection file becomes a new collection. Auth secrets are "
      "kept as secrets, never in the collection file.");
}

QString ComposerImportSheetModel::chooseTitle() const { return QStringLiteral("Choose File\u2026"); }

QString ComposerImportSheetModel::importedText() const {
  return imported_ ? QStringLiteral("Imported ") + *imported_ : QString();
}

QString ComposerImportSheetModel::alsoCaption() const {
  return QStringLiteral(
      "Also: Open in Composer on any captured request in the Requests tab, or paste a curl command straight into "
      "the URL field.");
}

void ComposerImportSheetModel::openAsRequest() {
  if (!store_ || !canOpen()) return;
  // The command goes as typed: only the button's state looks at the trimmed text.
  const QByteArray text = command_.toUtf8();
  auto made = store_->importCurl(std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
  if (!made) {
    const std::string_view reason = description(made.error());
    setResult(imported_, QString::fromUtf8(reason.data(), static_cast<qsizetype>(reason.size())));
    return;
  }
  if (dismiss_) dismiss_();
}

void ComposerImportSheetModel::chooseFile() {
  if (!picker_) return;
  const std::optional<std::string> path = picker_->pickFile({"application/json"});
  if (!path) return;
  importFile(*path);
}

void ComposerImportSheetModel::importFile(const std::string& path) {
  if (!store_) return;
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly)) {
    setResult(std::nullopt, file.errorString());
    return;
  }
  const QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) {
    setResult(std::nullopt, file.errorString());
    return;
  }
  auto name = store_->importCollection(std::span<const std::uint8_t>(
      reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size())));
  if (!name) {
    setResult(std::nullopt, QString::fromStdString(name.error()));
    return;
  }
  setResult(QString::fromStdString(*name), std::nullopt);
}

void ComposerImportSheetModel::setResult(std::optional<QString> imported, std::optional<QString> error) {
  if (imported == imported_ && error == error_) return;
  imported_ = std::move(imported);
  error_ = std::move(error);
  Q_EMIT resultChanged();
}

}  // namespace corvane
