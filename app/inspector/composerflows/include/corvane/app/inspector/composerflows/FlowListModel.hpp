#pragma once
// The Flows tab's flow list over the one ComposerStore: one row per flow in stored order (name,
// "3 steps, last 14:05:09.123", the newest run's result square, the selection, a spinner while it
// runs); New flow, Import, Export and Delete Flow. It keeps no flow data: its rows are made again
// from the store when it changes, and every edit goes back through the store, which saves it.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <memory>

#include "corvane/app/inspector/composer/ComposerStore.hpp"
#include "corvane/app/kit/KeyedListModel.hpp"

namespace corvane {

class FlowListModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The Flows tab makes its flow list's model.")
  Q_PROPERTY(corvane::KeyedListModel* rows READ rows CONSTANT)
  Q_PROPERTY(QString newFlowTitle READ newFlowTitle CONSTANT)
  Q_PROPERTY(QString importTitle READ importTitle CONSTANT)
  Q_PROPERTY(QString importHelp READ importHelp CONSTANT)
  Q_PROPERTY(QString sectionTitle READ sectionTitle CONSTANT)
  Q_PROPERTY(QString exportTitle READ exportTitle CONSTANT)
  Q_PROPERTY(QString deleteTitle READ deleteTitle CONSTANT)
  Q_PROPERTY(QString writeError READ writeError NOTIFY writeErrorChanged)

 public:
  explicit FlowListModel(ComposerStore* store, QObject* parent = nullptr);

  KeyedListModel* rows() const { return rows_.get(); }
  QString newFlowTitle() const { return QStringLiteral("New flow"); }
  QString importTitle() const { return QStringLiteral("Import"); }
  QString importHelp() const { return QStringLiteral("Open a flow exported as JSON"); }
  QString sectionTitle() const { return QStringLiteral("FLOWS"); }
  QString exportTitle() const { return QStringLiteral("Export..."); }
  QString deleteTitle() const { return QStringLiteral("Delete Flow"); }
  // Why the chosen export file could not be written; empty once dismissed.
  QString writeError() const { return writeError_; }

  Q_INVOKABLE void newFlow();
  Q_INVOKABLE void select(const QString& key);
  Q_INVOKABLE void deleteFlow(const QString& key);
  // Reads the chosen file and adds its flow; "Not a Corvane flow file: …" in lastError otherwise.
  Q_INVOKABLE void importFile(const QUrl& file);
  Q_INVOKABLE QString proposedFileName(const QString& key) const;
  // Writes the flow file to the chosen place in one step; a failed write sets writeError.
  Q_INVOKABLE void exportFile(const QString& key, const QUrl& file);
  Q_INVOKABLE void dismissWriteError();

 Q_SIGNALS:
  void writeErrorChanged();

 private:
  void refresh();

  QPointer<ComposerStore> store_;
  std::unique_ptr<KeyedMapRows> rows_;
  QString writeError_;
};

}  // namespace corvane
