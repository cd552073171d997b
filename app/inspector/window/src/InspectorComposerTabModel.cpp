#include "corvane/app/inspector/window/InspectorComposerTabModel.hpp"

#include <utility>

#include "corvane/app/inspector/composersheets/CollectionVariablesSheetModel.hpp"
#include "corvane/app/inspector/composersheets/ComposerEnvironmentsSheetModel.hpp"
#include "corvane/app/inspector/composersheets/ComposerImportSheetModel.hpp"
#include "corvane/app/inspector/window/ComposerToolbar.hpp"
#include "corvane/app/inspector/window/PendingViews.hpp"

namespace corvane {
namespace {

QString qText(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// The sheet a pane asks for, in the tab's one slot.
ComposerSheet paneSheet(ComposerPaneSheet sheet, std::optional<Uuid> collection) {
  switch (sheet) {
    case ComposerPaneSheet::importer: return {ComposerSheet::Case::importer, std::nullopt};
    case ComposerPaneSheet::collectionVariables: return {ComposerSheet::Case::collectionVariables, collection};
    case ComposerPaneSheet::environments: return {ComposerSheet::Case::environments, std::nullopt};
    case ComposerPaneSheet::compare: return {ComposerSheet::Case::compare, std::nullopt};
  }
  return {};
}

}  // namespace

InspectorComposerTabModel::InspectorComposerTabModel(ComposerStore* store, UserDefaultsPtr defaults,
                                                     FilePickerPtr picker, QObject* parent)
    : QObject(parent), store_(store), sidebar_(store), variablesPanel_(store), responseArea_(store) {
  const auto openSheet = [this](ComposerPaneSheet sheet, std::optional<Uuid> collection) {
    setSheet(paneSheet(sheet, collection));
  };
  sidebar_.setSheetRequest(openSheet);
  variablesPanel_.setSheetRequest(openSheet);
  responseArea_.setSheetRequest(openSheet);
  if (!store) return;
  picker_ = picker ? std::move(picker) : dialogFilePicker();
  defaults_ = defaults;
  editor_ = new ComposerRequestEditorModel(store, picker_, std::move(defaults), QLocale(), this);
  connect(store, &ComposerStore::lastErrorChanged, this, &InspectorComposerTabModel::alertChanged);
  connect(store, &ComposerStore::environmentsChanged, this, &InspectorComposerTabModel::environmentsChanged);
  connect(store, &ComposerStore::environmentIDChanged, this, &InspectorComposerTabModel::environmentsChanged);
  connect(store, &ComposerStore::draftChanged, this, &InspectorComposerTabModel::draftChanged);
}

void InspectorComposerTabModel::appeared() {
  if (store_) store_->loadIfNeeded();
}

bool InspectorComposerTabModel::alertShown() const { return store_ && store_->lastError().has_value(); }

QString InspectorComposerTabModel::alertMessage() const {
  return store_ && store_->lastError() ? QString::fromStdString(*store_->lastError()) : QString();
}

void InspectorComposerTabModel::dismissAlert() {
  if (store_) store_->setLastError(std::nullopt);
}

void InspectorComposerTabModel::setSheet(std::optional<ComposerSheet> sheet) {
  if (sheet == sheet_) return;
  sheet_ = sheet;
  // The old sheet's models go once its view has (through the event loop), the new ones start at
  // their first state.
  ComposerSheetFrame* oldFrame = std::exchange(sheetFrame_, nullptr);
  QObject* oldContent = std::exchange(sheetContent_, nullptr);
  if (sheet_) makeSheet(*sheet_);
  Q_EMIT sheetChanged();
  if (oldFrame) oldFrame->deleteLater();
  if (oldContent) oldContent->deleteLater();
}

void InspectorComposerTabModel::makeSheet(const ComposerSheet& sheet) {
  switch (sheet.kind) {
    case ComposerSheet::Case::importer:
      sheetFrame_ = ComposerSheetFrame::importer(this);
      sheetContent_ = new ComposerImportSheetModel(
          store_.data(), picker_, [this] { closeSheet(); }, this);
      break;
    case ComposerSheet::Case::environments:
      sheetFrame_ = ComposerSheetFrame::environments(this);
      sheetContent_ = new ComposerEnvironmentsSheetModel(store_.data(), this);
      break;
    case ComposerSheet::Case::collectionVariables: {
      const Uuid collection = sheet.collectionID.value_or(Uuid());
      sheetFrame_ = ComposerSheetFrame::collectionVariables(store_.data(), collection, this);
      sheetContent_ = new CollectionVariablesSheetModel(store_.data(), collection, this);
      break;
    }
    case ComposerSheet::Case::code: {
      auto* code = new CodeExportSheetModel(store_.data(), defaults_, {}, this);
      sheetFrame_ =
          new ComposerSheetFrame(ComposerSheetFrame::Content::Code, code->title(), code->width(), code->height(), this);
      sheetContent_ = code;
      break;
    }
    case ComposerSheet::Case::compare: {
      auto* compare = new CaptureCompareSheetModel(store_.data(), this);
      sheetFrame_ = new ComposerSheetFrame(ComposerSheetFrame::Content::Compare, compare->title(), compare->width(),
                                           compare->height(), this);
      sheetContent_ = compare;
      break;
    }
  }
}

QString InspectorComposerTabModel::sheetTitle() const { return sheetFrame_ ? sheetFrame_->title() : QString(); }

void InspectorComposerTabModel::openCode() {
  if (codeEnabled()) setSheet(ComposerSheet{ComposerSheet::Case::code, std::nullopt});
}

QString InspectorComposerTabModel::pendingLine() const { return qText(pendingViewLine); }
QString InspectorComposerTabModel::pickerTitle() const { return qText(environmentPickerTitle); }

QVariantList InspectorComposerTabModel::environmentRows() const {
  QVariantList rows;
  for (const EnvironmentPickerRow& row :
       environmentPickerRows(store_ ? store_->environments() : std::vector<ComposerEnvironment>{})) {
    rows.append(QVariantMap{{QStringLiteral("title"), QString::fromStdString(row.title)}});
  }
  return rows;
}

int InspectorComposerTabModel::environmentIndex() const {
  if (!store_) return 0;
  return static_cast<int>(
      environmentPickerIndex(environmentPickerRows(store_->environments()), store_->environmentID()));
}

void InspectorComposerTabModel::chooseEnvironment(int index) {
  if (!store_ || index < 0) return;
  const std::vector<EnvironmentPickerRow> rows = environmentPickerRows(store_->environments());
  if (static_cast<std::size_t>(index) >= rows.size()) return;
  store_->setEnvironmentID(rows[static_cast<std::size_t>(index)].id);
}

QString InspectorComposerTabModel::environmentsTitle() const { return qText(environmentsButtonTitle); }
QString InspectorComposerTabModel::environmentsHelp() const { return qText(environmentsButtonHelp); }
QString InspectorComposerTabModel::codeTitle() const { return qText(codeButtonTitle); }
QString InspectorComposerTabModel::codeHelp() const { return qText(codeButtonHelp); }
bool InspectorComposerTabModel::codeEnabled() const { return !store_ || codeExportEnabled(store_->draftKind()); }

}  // namespace corvane
