#pragma once
// The frame every Composer sheet is drawn in: its title, its fixed size, the "Done" button's word
// and which content it holds. A sheet's frame is made afresh each time the sheet opens; the frame
// of a collection's variables follows that collection's name while it is open.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>
#include <string>

#include "corvane/app/inspector/composer/ComposerStore.hpp"

namespace corvane {

// "<name> variables", or "Collection variables" when the store holds no collection of the id.
std::string collectionVariablesTitle(const ComposerStore* store, const Uuid& collectionID);

class ComposerSheetFrame : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by the Composer tab.")
  Q_PROPERTY(QString title READ title NOTIFY titleChanged)
  Q_PROPERTY(int sheetWidth READ sheetWidth CONSTANT)
  Q_PROPERTY(int sheetHeight READ sheetHeight CONSTANT)
  Q_PROPERTY(QString doneTitle READ doneTitle CONSTANT)
  Q_PROPERTY(Content content READ content CONSTANT)

 public:
  // What the frame holds; Pending: a sheet not built yet, which shows its title and one line.
  enum class Content { Pending, Import, Environments, CollectionVariables, Code, Compare };
  Q_ENUM(Content)

  ComposerSheetFrame(Content content, QString title, int width, int height, QObject* parent = nullptr);

  // "Import", 640 × 520.
  static ComposerSheetFrame* importer(QObject* parent = nullptr);
  // "Environments", 720 × 460.
  static ComposerSheetFrame* environments(QObject* parent = nullptr);
  // The collection's name and " variables", 600 × 400, renamed with the collection.
  static ComposerSheetFrame* collectionVariables(ComposerStore* store, const Uuid& collectionID,
                                                 QObject* parent = nullptr);

  QString title() const { return title_; }
  int sheetWidth() const { return width_; }
  int sheetHeight() const { return height_; }
  QString doneTitle() const { return QStringLiteral("Done"); }
  Content content() const { return content_; }

 Q_SIGNALS:
  void titleChanged();

 private:
  void setTitle(QString title);

  Content content_;
  QString title_;
  int width_;
  int height_;
};

}  // namespace corvane
