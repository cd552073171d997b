#pragma once
// The variables panel's model: which {{name}} variables the draft uses, the value each would get
// now and where it comes from, the draft's credential without its characters, and the values saved
// from responses. Worked out again at every change of what it reads (the draft, the saved values,
// the environments, the active one, the collections), so a generated value is fresh at each
// redraw. It changes only the saved values.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QString>

#include "corvane/app/inspector/composer/ComposerStore.hpp"
#include "corvane/app/inspector/composerpanes/ComposerPaneSheets.hpp"
#include "corvane/app/inspector/composerpanes/ComposerPaneTexts.hpp"
#include "corvane/app/kit/KeyedListModel.hpp"

namespace corvane {

class ComposerVariablesPanelModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by the Composer tab.")
  Q_PROPERTY(QString heading READ heading CONSTANT)
  Q_PROPERTY(QString editTitle READ editTitle CONSTANT)
  Q_PROPERTY(bool helpShown READ helpShown NOTIFY changed)
  Q_PROPERTY(QString helpText READ helpText CONSTANT)
  // {name, value, source, undefined} per variable, then the credential row when there is one.
  Q_PROPERTY(corvane::KeyedListModel* rows READ rows CONSTANT)
  Q_PROPERTY(bool savedShown READ savedShown NOTIFY changed)
  Q_PROPERTY(QString savedHeading READ savedHeading CONSTANT)
  Q_PROPERTY(QString clearTitle READ clearTitle CONSTANT)
  // {name, value} per saved pair, in the store's order.
  Q_PROPERTY(corvane::KeyedListModel* savedRows READ savedRows CONSTANT)

 public:
  explicit ComposerVariablesPanelModel(ComposerStore* store, QObject* parent = nullptr);

  void setSheetRequest(ComposerSheetRequest request) { sheetRequest_ = std::move(request); }

  QString heading() const { return QStringLiteral("Variables in use"); }
  QString editTitle() const { return QStringLiteral("Edit"); }
  bool helpShown() const { return helpShown_; }
  QString helpText() const;
  KeyedListModel* rows() { return &rows_; }
  bool savedShown() const { return savedRows_.count() > 0; }
  QString savedHeading() const { return QStringLiteral("Saved from responses"); }
  QString clearTitle() const { return QStringLiteral("Clear"); }
  KeyedListModel* savedRows() { return &savedRows_; }

  // The variable rows and the credential row as worked out at the last change.
  const std::vector<ComposerPaneTexts::VariableRow>& variableRows() const { return variables_; }

  // Opens the environments sheet.
  Q_INVOKABLE void edit();
  // Forgets every saved value.
  Q_INVOKABLE void clearSaved();
  // Forgets every saved value of the row's name.
  Q_INVOKABLE void removeSaved(int row);

  // Works the panel out again now (a redraw).
  Q_INVOKABLE void refresh();

 Q_SIGNALS:
  void changed();

 private:
  QPointer<ComposerStore> store_;
  ComposerSheetRequest sheetRequest_;
  bool helpShown_ = true;
  std::vector<ComposerPaneTexts::VariableRow> variables_;
  std::vector<std::string> savedNames_;
  // Keyed by name (the credential row apart), so a keystroke in the draft changes only the rows
  // whose value moved and a selection in another row's value stays.
  KeyedMapRows rows_{{"key", "name", "value", "source", "undefined", "nameTone", "valueTone"}};
  // Keyed by name and its count among the pairs of that name.
  KeyedMapRows savedRows_{{"key", "name", "value"}};
};

}  // namespace corvane
