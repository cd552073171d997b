#pragma once
// The Composer tab's view model: the frame of the request workbench over the one ComposerStore.
// Its first appearance loads the store (once per process); it owns the one sheet slot (empty
// again each time the tab is made); it shows the store's lastError in the "Composer" alert until
// the user dismisses it, which clears the error for the Flows tab too; and it carries the toolbar:
// the environment picker bound to the active environment, "Environments" and "Code" (off for a
// gRPC draft), and the request editor's model. Each sheet opened gets a frame and a view model made
// afresh (import, environments, a collection's variables); a sheet not built yet shows its title
// and one line that says so.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <optional>

#include "corvane/app/inspector/composer/ComposerStore.hpp"
#include "corvane/app/inspector/composereditor/ComposerRequestEditorModel.hpp"
#include "corvane/app/inspector/composerpanes/ComposerResponseAreaModel.hpp"
#include "corvane/app/inspector/composerpanes/ComposerSidebarModel.hpp"
#include "corvane/app/inspector/composerpanes/ComposerVariablesPanelModel.hpp"
#include "corvane/app/inspector/composersheets/CaptureCompareSheetModel.hpp"
#include "corvane/app/inspector/composersheets/CodeExportSheetModel.hpp"
#include "corvane/app/inspector/composersheets/ComposerSheetFrame.hpp"
#include "corvane/app/inspector/window/ComposerSheet.hpp"

namespace corvane {

class InspectorComposerTabModel : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool alertShown READ alertShown NOTIFY alertChanged)
  Q_PROPERTY(QString alertTitle READ alertTitle CONSTANT)
  Q_PROPERTY(QString alertMessage READ alertMessage NOTIFY alertChanged)
  Q_PROPERTY(QString alertButton READ alertButton CONSTANT)
  Q_PROPERTY(bool sheetShown READ sheetShown NOTIFY sheetChanged)
  Q_PROPERTY(QString sheetTitle READ sheetTitle NOTIFY sheetChanged)
  // The open sheet's frame and its own view model (none for a sheet not built yet), made afresh
  // each time a sheet opens.
  Q_PROPERTY(corvane::ComposerSheetFrame* sheetFrame READ sheetFrame NOTIFY sheetChanged)
  Q_PROPERTY(QObject* sheetContent READ sheetContent NOTIFY sheetChanged)
  Q_PROPERTY(QString doneTitle READ doneTitle CONSTANT)
  Q_PROPERTY(QString pendingLine READ pendingLine CONSTANT)
  Q_PROPERTY(QString pickerTitle READ pickerTitle CONSTANT)
  Q_PROPERTY(QVariantList environmentRows READ environmentRows NOTIFY environmentsChanged)
  Q_PROPERTY(int environmentIndex READ environmentIndex NOTIFY environmentsChanged)
  Q_PROPERTY(QString environmentsTitle READ environmentsTitle CONSTANT)
  Q_PROPERTY(QString environmentsHelp READ environmentsHelp CONSTANT)
  Q_PROPERTY(QString codeTitle READ codeTitle CONSTANT)
  Q_PROPERTY(QString codeHelp READ codeHelp CONSTANT)
  Q_PROPERTY(bool codeEnabled READ codeEnabled NOTIFY draftChanged)
  // The request editor over the store's draft (none without a store).
  Q_PROPERTY(QObject* editor READ editor CONSTANT)
  // The hosted panes: the sidebar, the variables panel (placed by the request editor) and the
  // response area.
  Q_PROPERTY(corvane::ComposerSidebarModel* sidebar READ sidebar CONSTANT)
  Q_PROPERTY(corvane::ComposerVariablesPanelModel* variablesPanel READ variablesPanel CONSTANT)
  Q_PROPERTY(corvane::ComposerResponseAreaModel* responseArea READ responseArea CONSTANT)

 public:
  // `defaults` keeps the editor's recent custom methods; `picker` chooses multipart files.
  explicit InspectorComposerTabModel(ComposerStore* store, UserDefaultsPtr defaults = nullptr,
                                     FilePickerPtr picker = nullptr, QObject* parent = nullptr);

  // The tab came on screen: the store reads its files if this is the first time.
  Q_INVOKABLE void appeared();

  bool alertShown() const;
  QString alertTitle() const { return QStringLiteral("Composer"); }
  QString alertMessage() const;
  QString alertButton() const { return QStringLiteral("OK"); }
  // "OK", or the alert going away in any other way: the store's error is cleared.
  Q_INVOKABLE void dismissAlert();

  const std::optional<ComposerSheet>& sheet() const { return sheet_; }
  void setSheet(std::optional<ComposerSheet> sheet);
  bool sheetShown() const { return sheet_.has_value(); }
  QString sheetTitle() const;
  ComposerSheetFrame* sheetFrame() const { return sheetFrame_; }
  QObject* sheetContent() const { return sheetContent_; }
  QString doneTitle() const { return QStringLiteral("Done"); }
  Q_INVOKABLE void closeSheet() { setSheet(std::nullopt); }
  Q_INVOKABLE void openEnvironments() { setSheet(ComposerSheet{ComposerSheet::Case::environments, std::nullopt}); }
  Q_INVOKABLE void openCode();

  QString pendingLine() const;
  QString pickerTitle() const;
  // {title} per row: "No environment", then the environments.
  QVariantList environmentRows() const;
  int environmentIndex() const;
  Q_INVOKABLE void chooseEnvironment(int index);
  QString environmentsTitle() const;
  QString environmentsHelp() const;
  QString codeTitle() const;
  QString codeHelp() const;
  bool codeEnabled() const;
  ComposerRequestEditorModel* editor() const { return editor_; }
  ComposerSidebarModel* sidebar() { return &sidebar_; }
  ComposerVariablesPanelModel* variablesPanel() { return &variablesPanel_; }
  ComposerResponseAreaModel* responseArea() { return &responseArea_; }

 Q_SIGNALS:
  void alertChanged();
  void sheetChanged();
  void environmentsChanged();
  void draftChanged();

 private:
  void makeSheet(const ComposerSheet& sheet);
  QPointer<ComposerStore> store_;
  std::optional<ComposerSheet> sheet_;
  FilePickerPtr picker_;
  UserDefaultsPtr defaults_;
  ComposerSheetFrame* sheetFrame_ = nullptr;
  QObject* sheetContent_ = nullptr;
  ComposerRequestEditorModel* editor_ = nullptr;
  ComposerSidebarModel sidebar_;
  ComposerVariablesPanelModel variablesPanel_;
  ComposerResponseAreaModel responseArea_;
};

}  // namespace corvane
