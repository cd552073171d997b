#pragma once
// The Checks tab over the draft's checks and extractions: a new one is typed as one line and
// parsed; a line the parser refuses stays in its field with "Not understood" beside it until the
// next add that succeeds. Rows are edited field by field, switched off and removed (every row of
// the same id). The entry lines and error flags live as long as the tab's view.
//   check rows: key, subject, opIndex, expected, on, showsExpected (not for "exists"), showsMs
//   (subject exactly "time"); extraction rows: key, name, source, on.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>

#include "corvane/app/inspector/composer/ComposerStore.hpp"
#include "corvane/app/kit/KeyedListModel.hpp"

namespace corvane {

class ComposerChecksEditorModel : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString checksTitle READ checksTitle CONSTANT)
  Q_PROPERTY(QString extractionsTitle READ extractionsTitle CONSTANT)
  Q_PROPERTY(KeyedListModel* checks READ checks CONSTANT)
  Q_PROPERTY(KeyedListModel* extractions READ extractions CONSTANT)
  Q_PROPERTY(QVariantList operatorChoices READ operatorChoices CONSTANT)
  Q_PROPERTY(QString checkLine READ checkLine NOTIFY entryChanged)
  Q_PROPERTY(QString extractionLine READ extractionLine NOTIFY entryChanged)
  Q_PROPERTY(bool checkError READ checkError NOTIFY entryChanged)
  Q_PROPERTY(bool extractionError READ extractionError NOTIFY entryChanged)
  Q_PROPERTY(bool checkAddEnabled READ checkAddEnabled NOTIFY entryChanged)
  Q_PROPERTY(bool extractionAddEnabled READ extractionAddEnabled NOTIFY entryChanged)
  Q_PROPERTY(QString checkPlaceholder READ checkPlaceholder CONSTANT)
  Q_PROPERTY(QString extractionPlaceholder READ extractionPlaceholder CONSTANT)
  Q_PROPERTY(QString subjectPlaceholder READ subjectPlaceholder CONSTANT)
  Q_PROPERTY(QString expectedPlaceholder READ expectedPlaceholder CONSTANT)
  Q_PROPERTY(QString namePlaceholder READ namePlaceholder CONSTANT)
  Q_PROPERTY(QString sourcePlaceholder READ sourcePlaceholder CONSTANT)
  Q_PROPERTY(QString addTitle READ addTitle CONSTANT)
  Q_PROPERTY(QString errorText READ errorText CONSTANT)
  Q_PROPERTY(QString removeHelp READ removeHelp CONSTANT)
  Q_PROPERTY(QString helpText READ helpText CONSTANT)
  Q_PROPERTY(QString msTitle READ msTitle CONSTANT)
  Q_PROPERTY(QString equalsTitle READ equalsTitle CONSTANT)

 public:
  explicit ComposerChecksEditorModel(ComposerStore* store, QObject* parent = nullptr);

  QString checksTitle() const { return QStringLiteral("Checks"); }
  QString extractionsTitle() const { return QStringLiteral("Save for the next request"); }
  KeyedListModel* checks() const { return checks_; }
  KeyedListModel* extractions() const { return extractions_; }
  QVariantList operatorChoices() const;
  QString checkLine() const { return checkLine_; }
  QString extractionLine() const { return extractionLine_; }
  bool checkError() const { return checkError_; }
  bool extractionError() const { return extractionError_; }
  bool checkAddEnabled() const;
  bool extractionAddEnabled() const;
  QString checkPlaceholder() const {
    return QStringLiteral("status == 201, body.total < 100, time < 200 ms, body.token exists");
  }
  QString extractionPlaceholder() const { return QStringLiteral("cartItemId = body.id"); }
  QString subjectPlaceholder() const { return QStringLiteral("status, time, body.path, header.Name"); }
  QString expectedPlaceholder() const { return QStringLiteral("Expected"); }
  QString namePlaceholder() const { return QStringLiteral("name"); }
  QString sourcePlaceholder() const { return QStringLiteral("body.id"); }
  QString addTitle() const { return QStringLiteral("Add"); }
  QString errorText() const { return QStringLiteral("Not understood"); }
  QString removeHelp() const { return QStringLiteral("Remove"); }
  QString helpText() const;
  QString msTitle() const { return QStringLiteral("ms"); }
  QString equalsTitle() const { return QStringLiteral("="); }

  Q_INVOKABLE void setCheckLine(const QString& line);
  Q_INVOKABLE void setExtractionLine(const QString& line);
  // The Add button or Return in the entry field.
  Q_INVOKABLE void addCheck();
  Q_INVOKABLE void addExtraction();

  Q_INVOKABLE void setCheckEnabled(const QString& key, bool on);
  Q_INVOKABLE void setCheckSubject(const QString& key, const QString& subject);
  Q_INVOKABLE void chooseCheckOperator(const QString& key, int index);
  Q_INVOKABLE void setCheckExpected(const QString& key, const QString& expected);
  Q_INVOKABLE void removeCheck(const QString& key);
  Q_INVOKABLE void setExtractionEnabled(const QString& key, bool on);
  Q_INVOKABLE void setExtractionName(const QString& key, const QString& name);
  Q_INVOKABLE void setExtractionSource(const QString& key, const QString& source);
  Q_INVOKABLE void removeExtraction(const QString& key);

 Q_SIGNALS:
  void entryChanged();

 private:
  void refresh();
  void editCheck(const QString& key, const std::function<void(ComposerCheck&)>& change);
  void editExtraction(const QString& key, const std::function<void(ComposerExtraction&)>& change);

  QPointer<ComposerStore> store_;
  KeyedMapRows* checks_ = nullptr;
  KeyedMapRows* extractions_ = nullptr;
  QString checkLine_;
  QString extractionLine_;
  bool checkError_ = false;
  bool extractionError_ = false;
};

}  // namespace corvane
