#pragma once
// The model of the sheet that edits a collection's variables, writing every change to the store at
// once (no save, no cancel: "Done" only closes): a working copy of the collection's list, handed to
// the store inside the collection after each change, or kept in the sheet alone once the
// collection is gone.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QString>
#include <vector>

#include "corvane/app/inspector/composer/ComposerStore.hpp"
#include "corvane/app/inspector/composerkit/PairTableModel.hpp"

namespace corvane {

class CollectionVariablesSheetModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by the Composer tab.")
  Q_PROPERTY(corvane::PairTableModel* variables READ variables CONSTANT)
  Q_PROPERTY(QString caption READ caption CONSTANT)

 public:
  CollectionVariablesSheetModel(ComposerStore* store, Uuid collectionID, QObject* parent = nullptr);

  PairTableModel* variables() { return &table_; }
  QString caption() const;
  const std::vector<ComposerPair>& workingCopy() const { return variables_; }

 private:
  void write(std::vector<ComposerPair> variables);

  QPointer<ComposerStore> store_;
  Uuid collectionID_;
  std::vector<ComposerPair> variables_;
  PairTableModel table_;
};

}  // namespace corvane
