#pragma once
// The Inspector window's Requests tab: the sidebar's scope, the query text, the selected session,
// the request table over the store, the banners, the filter and status bars, the capture
// indicator, Pause/Resume, Clear and the set-up sheet. The window builds it afresh each time the
// tab is shown (every value starts again: scope "All traffic", no selection, no query) from what
// RequestsWorkspaceParts names, and keeps the store viewed itself. Main thread.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

#include "corvane/app/inspector/data/InspectorAnalysis.hpp"
#include "corvane/app/inspector/detail/HARExportViewModel.hpp"
#include "corvane/app/inspector/detail/InspectorDetailViewModel.hpp"
#include "corvane/app/inspector/requests/RequestTableModel.hpp"
#include "corvane/app/inspector/views/InspectorSetupSheetModel.hpp"
#include "corvane/app/inspector/views/InspectorViewsEnvironment.hpp"
#include "corvane/app/kit/KeyedListModel.hpp"

namespace corvane {

// What the workspace reads and changes above its own area.
struct RequestsWorkspaceParts {
  // The store (AppCentres::inspectorStore()), the Inspector settings, the connection log and the
  // watched programs. Required.
  InspectorViewsEnvironment* environment = nullptr;
  // The sessions in which secrets were found and their full copies; none shows no chip, and the
  // session detail then finds the secrets itself.
  InspectorAnalysis* analysis = nullptr;
  // How the HAR export fetches, asks and writes; HARExportViewModel::standard(analysis) when
  // fullSessions is empty.
  HARExportViewModel::Options harExport;
  // The request pane's "Open in Composer": the session as the detail shows it (masked unless
  // revealed). None: the pane offers no such button.
  std::function<void(const InspectorSession&)> openInComposer;
};

class RequestsWorkspaceModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by the Inspector window.")
  Q_PROPERTY(corvane::RequestTableModel* table READ table CONSTANT)
  Q_PROPERTY(corvane::KeyedListModel* sidebar READ sidebar CONSTANT)
  Q_PROPERTY(corvane::InspectorSetupSheetModel* setupSheet READ setupSheet NOTIFY setupSheetChanged)
  Q_PROPERTY(QObject* detail READ detailObject CONSTANT)
  Q_PROPERTY(QObject* harExport READ harExportObject CONSTANT)
  Q_PROPERTY(QString scopeKey READ scopeKey NOTIFY changed)
  Q_PROPERTY(QString filterText READ filterText WRITE setFilterText NOTIFY changed)
  Q_PROPERTY(QString selectedId READ selectedId NOTIFY changed)
  Q_PROPERTY(int selectedRow READ selectedRow NOTIFY changed)
  Q_PROPERTY(QVariantMap texts READ texts NOTIFY changed)

 public:
  explicit RequestsWorkspaceModel(RequestsWorkspaceParts parts, QObject* parent = nullptr);
  ~RequestsWorkspaceModel() override;

  RequestTableModel* table() { return &table_; }
  KeyedMapRows* sidebar() { return &sidebar_; }
  InspectorSetupSheetModel* setupSheet() const { return setupSheet_.get(); }
  // The selected session's detail; none without a store.
  InspectorDetailViewModel* detail() const { return detail_.get(); }
  HARExportViewModel* harExport() const { return harExport_.get(); }
  QObject* detailObject() const { return detail_.get(); }
  QObject* harExportObject() const { return harExport_.get(); }

  // "" when the sidebar selection is cleared (every row shows, as with "all").
  QString scopeKey() const;
  const std::optional<InspectorScope>& scope() const { return scope_; }
  QString filterText() const { return filterText_; }
  void setFilterText(const QString& text);
  QString selectedId() const;
  const std::optional<Uuid>& selection() const { return selection_; }
  // -1 while the selected session is not shown (or none is selected).
  int selectedRow() const;

  // Every text and flag the view shows, by name (see texts() in the source for the keys).
  QVariantMap texts() const { return texts_; }
  QString text(const QString& key) const { return texts_.value(key).toString(); }

  Q_INVOKABLE void selectScope(const QString& key);
  void setScope(std::optional<InspectorScope> scope);
  Q_INVOKABLE void clearFilter();
  Q_INVOKABLE void selectRow(int row);
  void select(std::optional<Uuid> id);
  Q_INVOKABLE void clearSelection();
  Q_INVOKABLE void togglePause();
  Q_INVOKABLE void clear();
  Q_INVOKABLE void openSetup();
  Q_INVOKABLE void closeSetup();
  // The table is on screen: from now on a new last row may be followed.
  Q_INVOKABLE void tableAppeared();
  // A column's width in a table this wide; 0 past the last column.
  Q_INVOKABLE double columnWidth(int column, double tableWidth) const;

  // Recomputes the texts and the sidebar now.
  void refresh();

 Q_SIGNALS:
  void changed();
  void setupSheetChanged();
  // Scroll so that this row, the new last one, shows at the bottom edge.
  void followNewest(int row);

 private:
  void tableMoved();
  void refreshTexts();
  // Hands the shown rows to the HAR export: always when the button is pressed, otherwise only
  // while the export has no request to offer or nothing is shown (copying every row at each frame
  // of a long capture, or at each keystroke over 100 000 rows, would cost more than a frame).
  void offerRows(bool always);
  QVariantMap computeTexts() const;
  std::vector<QVariantMap> sidebarRows() const;

  RequestsWorkspaceParts parts_;
  QPointer<InspectorViewsEnvironment> environment_;
  QPointer<InspectorAnalysis> analysis_;
  RequestTableModel table_;
  KeyedMapRows sidebar_;
  std::unique_ptr<InspectorSetupSheetModel> setupSheet_;
  std::unique_ptr<InspectorDetailViewModel> detail_;
  std::unique_ptr<HARExportViewModel> harExport_;
  std::optional<InspectorScope> scope_ = InspectorScope::all();
  QString filterText_;
  std::optional<Uuid> selection_;
  std::optional<Uuid> lastId_;
  bool appeared_ = false;
  QVariantMap texts_;
  // What the other properties announced by `changed` last showed: a new selection, scope, query or
  // row of the selection is announced even where no text changes with it.
  QVariantList shown_;
};

}  // namespace corvane
