#pragma once
// The pair table's model: the name/value rows of a list that lives elsewhere (the draft's
// parameters or headers, a form body, an environment's variables), reached through a binding, so
// the table holds no copy: every edit is written through at once, and `refresh` (called by the
// owner when the list may have changed) shows the list again, row by row by id. Rows: key (the
// pair's id), name, value, on and rowOpacity (0.55 for a row that is off, which stays editable).

#include <QtQml/qqmlregistration.h>
#include <QPointer>
#include <QString>
#include <functional>
#include <vector>

#include "corvane/app/inspector/composer/ComposerRequest.hpp"
#include "corvane/app/inspector/composerkit/ComposerVariables.hpp"
#include "corvane/app/kit/KeyedListModel.hpp"

namespace corvane {

// Reads and writes one list of pairs where it lives.
struct PairBinding {
  std::function<std::vector<ComposerPair>()> read;
  std::function<void(std::vector<ComposerPair>)> write;
};

class PairTableModel : public KeyedRowList<ComposerPair, QString> {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by the Composer's view models.")
  Q_PROPERTY(QString namePlaceholder READ namePlaceholder CONSTANT)
  Q_PROPERTY(QString valuePlaceholder READ valuePlaceholder CONSTANT)
  // None: every reference in a value shows as undefined.
  Q_PROPERTY(ComposerVariables* variables READ variables CONSTANT)
  Q_PROPERTY(QString addTitle READ addTitle CONSTANT)
  Q_PROPERTY(QString removeHelp READ removeHelp CONSTANT)

 public:
  enum Role { KeyRole = Qt::UserRole + 1, NameRole, ValueRole, EnabledRole, OpacityRole };

  PairTableModel(PairBinding binding, QString namePlaceholder, QString valuePlaceholder,
                 ComposerVariables* variables = nullptr, QObject* parent = nullptr);

  QHash<int, QByteArray> roleNames() const override;
  QVariant data(const QModelIndex& index, int role) const override;

  QString namePlaceholder() const { return namePlaceholder_; }
  QString valuePlaceholder() const { return valuePlaceholder_; }
  ComposerVariables* variables() const { return variables_; }
  QString addTitle() const { return QStringLiteral("Add"); }
  QString removeHelp() const { return QStringLiteral("Remove"); }

  // Shows the bound list as it is now.
  void refresh();

  // An empty, enabled row with a new id at the end.
  Q_INVOKABLE void add();
  // Every row of that id goes; the others keep their order.
  Q_INVOKABLE void remove(const QString& key);
  // The first row of that id takes the value.
  Q_INVOKABLE void setName(const QString& key, const QString& name);
  Q_INVOKABLE void setValue(const QString& key, const QString& value);
  Q_INVOKABLE void setEnabled(const QString& key, bool enabled);

 protected:
  QString keyOf(const ComposerPair& pair) const override { return QString::fromStdString(pair.id.text()); }
  bool sameContent(const ComposerPair& a, const ComposerPair& b) const override { return a == b; }

 private:
  void edit(const QString& key, const std::function<void(ComposerPair&)>& change);

  PairBinding binding_;
  QString namePlaceholder_;
  QString valuePlaceholder_;
  QPointer<ComposerVariables> variables_;
};

}  // namespace corvane
