#pragma once
// The import sheet's model: a curl command typed or pasted becomes the new draft request, and a
// chosen collection file (Postman v2.1, or Corvane's own) becomes a new collection, both through
// the store. The command, the last failure and the name of the last collection imported are the
// sheet's own state, so each opening starts empty. A failure is shown in the sheet, which stays
// open; a command opened as a request closes it, a file imported keeps it open for the next.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

#include "corvane/app/inspector/composer/ComposerStore.hpp"
#include "corvane/app/inspector/composerkit/FilePicker.hpp"

namespace corvane {

class ComposerImportSheetModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by the Composer tab.")
  Q_PROPERTY(QString curlHeading READ curlHeading CONSTANT)
  Q_PROPERTY(QString command READ command WRITE setCommand NOTIFY commandChanged)
  Q_PROPERTY(QString curlCaption READ curlCaption CONSTANT)
  Q_PROPERTY(QString openTitle READ openTitle CONSTANT)
  Q_PROPERTY(bool canOpen READ canOpen NOTIFY commandChanged)
  Q_PROPERTY(QString fileHeading READ fileHeading CONSTANT)
  Q_PROPERTY(QString fileCaption READ fileCaption CONSTANT)
  Q_PROPERTY(QString chooseTitle READ chooseTitle CONSTANT)
  Q_PROPERTY(bool importedShown READ importedShown NOTIFY resultChanged)
  Q_PROPERTY(QString importedText READ importedText NOTIFY resultChanged)
  Q_PROPERTY(bool errorShown READ errorShown NOTIFY resultChanged)
  Q_PROPERTY(QString errorText READ errorText NOTIFY resultChanged)
  Q_PROPERTY(QString alsoCaption READ alsoCaption CONSTANT)

 public:
  // `dismiss` closes the sheet.
  ComposerImportSheetModel(ComposerStore* store, FilePickerPtr picker, std::function<void()> dismiss,
                           QObject* parent = nullptr);

  QString curlHeading() const { return QStringLiteral("cURL command"); }
  QString command() const { return command_; }
  void setCommand(const QString& command);
  QString curlCaption() const;
  QString openTitle() const { return QStringLiteral("Open as Request"); }
  // Whether the command holds more than white space and line breaks.
  bool canOpen() const;
  QString fileHeading() const { return QStringLiteral("Collection file"); }
  QString fileCaption() const;
  QString chooseTitle() const;
  bool importedShown() const { return imported_.has_value(); }
  // "Imported " and the collection's name.
  QString importedText() const;
  bool errorShown() const { return error_.has_value(); }
  QString errorText() const { return error_.value_or(QString()); }
  QString alsoCaption() const;

  const std::optional<QString>& error() const { return error_; }
  const std::optional<QString>& imported() const { return imported_; }

  // The command as typed becomes the draft and the sheet closes; a command the store cannot
  // read leaves the sheet open with the reason.
  Q_INVOKABLE void openAsRequest();
  // One JSON file from the open dialog, imported as a new collection; cancelling changes nothing.
  Q_INVOKABLE void chooseFile();
  // The file at `path`, as though it had been chosen.
  void importFile(const std::string& path);

 Q_SIGNALS:
  void commandChanged();
  void resultChanged();

 private:
  void setResult(std::optional<QString> imported, std::optional<QString> error);

  QPointer<ComposerStore> store_;
  FilePickerPtr picker_;
  std::function<void()> dismiss_;
  QString command_;
  std::optional<QString> error_;
  std::optional<QString> imported_;
};

}  // namespace corvane
