#pragma once
// The multipart table over the draft body's parts: a part holds either a text value or the
// absolute path of a file chosen in the file dialog (read as the user at send; the table never
// checks it). Rows: key (the part's id), name, value, on, isFile, fileName (the path's last
// component) and filePath.

#include <QPointer>
#include <QString>
#include <functional>

#include "corvane/app/inspector/composer/ComposerStore.hpp"
#include "corvane/app/inspector/composerkit/FilePicker.hpp"
#include "corvane/app/kit/KeyedListModel.hpp"

namespace corvane {

class MultipartTableModel : public KeyedRowList<ComposerPart, QString> {
  Q_OBJECT
  Q_PROPERTY(QString namePlaceholder READ namePlaceholder CONSTANT)
  Q_PROPERTY(QString valuePlaceholder READ valuePlaceholder CONSTANT)
  Q_PROPERTY(QString textTitle READ textTitle CONSTANT)
  Q_PROPERTY(QString fileTitle READ fileTitle CONSTANT)
  Q_PROPERTY(QString addFieldTitle READ addFieldTitle CONSTANT)
  Q_PROPERTY(QString addFileTitle READ addFileTitle CONSTANT)
  Q_PROPERTY(QString removeHelp READ removeHelp CONSTANT)

 public:
  enum Role { KeyRole = Qt::UserRole + 1, NameRole, ValueRole, OnRole, IsFileRole, FileNameRole, FilePathRole };

  MultipartTableModel(ComposerStore* store, FilePickerPtr picker, QObject* parent = nullptr);

  QHash<int, QByteArray> roleNames() const override;
  QVariant data(const QModelIndex& index, int role) const override;

  QString namePlaceholder() const { return QStringLiteral("Field"); }
  QString valuePlaceholder() const { return QStringLiteral("Value"); }
  QString textTitle() const { return QStringLiteral("Text"); }
  QString fileTitle() const { return QStringLiteral("File..."); }
  QString addFieldTitle() const { return QStringLiteral("Add field"); }
  QString addFileTitle() const { return QStringLiteral("Add file"); }
  QString removeHelp() const { return QStringLiteral("Remove"); }

  void refresh();

  Q_INVOKABLE void addField();
  // A part named "file" with the chosen file; nothing when the dialog is cancelled.
  Q_INVOKABLE void addFile();
  // The part's file becomes the chosen one; its name and value stay.
  Q_INVOKABLE void chooseFile(const QString& key);
  // Back to a text part, whose value shows again unchanged.
  Q_INVOKABLE void useText(const QString& key);
  Q_INVOKABLE void remove(const QString& key);
  Q_INVOKABLE void setName(const QString& key, const QString& name);
  Q_INVOKABLE void setValue(const QString& key, const QString& value);
  Q_INVOKABLE void setEnabled(const QString& key, bool on);

 protected:
  QString keyOf(const ComposerPart& part) const override { return QString::fromStdString(part.id.text()); }
  bool sameContent(const ComposerPart& a, const ComposerPart& b) const override { return a == b; }

 private:
  void edit(const std::function<void(std::vector<ComposerPart>&)>& change);
  void editPart(const QString& key, const std::function<void(ComposerPart&)>& change);

  QPointer<ComposerStore> store_;
  FilePickerPtr picker_;
};

}  // namespace corvane
