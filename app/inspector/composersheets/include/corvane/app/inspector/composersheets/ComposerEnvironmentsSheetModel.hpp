#pragma once
// The model of the sheet that edits the environments, writing every change to the store at once
// (no save, no cancel: "Done" only closes): the environments in the store's order, the one picked
// (the active one when the sheet opens, else the first), and a working copy of it whose name and
// variables go to the store whole after each edit. Picking never changes which environment is
// active.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <optional>
#include <vector>

#include "corvane/app/inspector/composer/ComposerStore.hpp"
#include "corvane/app/inspector/composerkit/PairTableModel.hpp"

namespace corvane {

class ComposerEnvironmentsSheetModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by the Composer tab.")
  // {key, name, selected} per environment, in the store's order.
  Q_PROPERTY(QVariantList rows READ rows NOTIFY rowsChanged)
  Q_PROPERTY(bool hasDraft READ hasDraft NOTIFY selectionChanged)
  Q_PROPERTY(bool canDelete READ canDelete NOTIFY selectionChanged)
  Q_PROPERTY(QString emptyText READ emptyText CONSTANT)
  Q_PROPERTY(QString name READ name NOTIFY selectionChanged)
  Q_PROPERTY(QString namePlaceholder READ namePlaceholder CONSTANT)
  Q_PROPERTY(corvane::PairTableModel* variables READ variables CONSTANT)
  Q_PROPERTY(QString caption READ caption CONSTANT)
  Q_PROPERTY(QString addHelp READ addHelp CONSTANT)
  Q_PROPERTY(QString deleteHelp READ deleteHelp CONSTANT)

 public:
  explicit ComposerEnvironmentsSheetModel(ComposerStore* store, QObject* parent = nullptr);

  QVariantList rows() const { return rows_; }
  bool hasDraft() const { return draft_.has_value(); }
  bool canDelete() const { return selection_.has_value(); }
  QString emptyText() const { return QStringLiteral("No environments yet. Add one with +."); }
  QString name() const { return draft_ ? QString::fromStdString(draft_->name) : QString(); }
  QString namePlaceholder() const { return QStringLiteral("Name"); }
  PairTableModel* variables() { return &variables_; }
  QString caption() const;
  QString addHelp() const { return QStringLiteral("Add an environment"); }
  QString deleteHelp() const { return QStringLiteral("Delete the environment"); }

  const std::optional<Uuid>& selection() const { return selection_; }
  const std::optional<ComposerEnvironment>& draft() const { return draft_; }

  // Picks the environment of the row's key; its copy becomes the one edited.
  Q_INVOKABLE void select(const QString& key);
  // Renames the picked environment in the store.
  Q_INVOKABLE void setName(const QString& name);
  // Appends "New" and picks it.
  Q_INVOKABLE void add();
  // Deletes the picked environment, without asking, and picks the first one left.
  Q_INVOKABLE void deleteSelected();

 Q_SIGNALS:
  void rowsChanged();
  void selectionChanged();

 private:
  void setSelection(std::optional<Uuid> id);
  void loadDraft();
  void storeDraft();
  void refreshRows();

  QPointer<ComposerStore> store_;
  std::optional<Uuid> selection_;
  std::optional<ComposerEnvironment> draft_;
  PairTableModel variables_;
  QVariantList rows_;
};

}  // namespace corvane
