#pragma once
// The geek connections table: one row per logged flow with its matched rule, the verdict and
// protocol filters, the shared search, the pause, the optional columns and their arrangement, the
// inspector of the selected row, quick rules from a row's menu, the export and the status bar. Rows
// change by identity, and a burst of changes is recomputed once, at the next turn of the event loop.

#include <QtQml/qqmlregistration.h>
#include <QPointer>
#include <QTimer>
#include <QVariantList>
#include <memory>
#include <optional>
#include <string>

#include "corvane/app/connections/ConnectionInspectorModel.hpp"
#include "corvane/app/connections/ConnectionsEnvironment.hpp"
#include "corvane/app/connections/GeekConnectionsPipeline.hpp"
#include "corvane/app/kit/KeyedListModel.hpp"
#include "corvane/app/kit/Tone.hpp"

namespace corvane {

// A column as the header lays it out: its place and width.
struct ColumnPlacement {
  ConnectionColumn column;
  int width = 0;
  bool operator==(const ColumnPlacement&) const = default;
};

// Order and widths of every column; the text form is "time:76,verdict:78,...". Unknown names and
// bad widths are skipped, missing columns keep their ideal width at the end, a width never goes
// below the column's minimum.
std::vector<ColumnPlacement> columnArrangement(std::string_view text);
std::string columnArrangementText(const std::vector<ColumnPlacement>& placements);
int minimumWidth(ConnectionColumn column);
int idealWidth(ConnectionColumn column);

struct GeekRow {
  std::string key;  // the flow id, with "#n" for a later copy of the same flow in the log
  ConnectionRowModel row;
};

class GeekConnectionsModel : public KeyedRowList<GeekRow, std::string> {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made with the connections environment.")
  Q_PROPERTY(int shownCount READ shownCount NOTIFY countsChanged)
  Q_PROPERTY(int total READ total NOTIFY countsChanged)
  Q_PROPERTY(QString statusText READ statusText NOTIFY countsChanged)
  Q_PROPERTY(QVariantList verdictTabs READ verdictTabs NOTIFY countsChanged)
  Q_PROPERTY(QVariantList transportOptions READ transportOptions CONSTANT)
  Q_PROPERTY(int verdictFilter READ verdictFilter WRITE setVerdictFilter NOTIFY filterChanged)
  Q_PROPERTY(int transportFilter READ transportFilter WRITE setTransportFilter NOTIFY filterChanged)
  Q_PROPERTY(QString transportTitle READ transportTitle NOTIFY filterChanged)
  Q_PROPERTY(bool filtersActive READ filtersActive NOTIFY filterChanged)
  Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY searchChanged)
  Q_PROPERTY(bool paused READ paused NOTIFY pausedChanged)
  // The live indicator's word: amber while paused.
  Q_PROPERTY(corvane::tones::Tone liveTitleTone READ liveTitleTone NOTIFY pausedChanged)
  Q_PROPERTY(QString pauseTitle READ pauseTitle NOTIFY pausedChanged)
  Q_PROPERTY(QString pauseSymbol READ pauseSymbol NOTIFY pausedChanged)
  Q_PROPERTY(QString pauseHelp READ pauseHelp NOTIFY pausedChanged)
  Q_PROPERTY(QString liveTitle READ liveTitle NOTIFY pausedChanged)
  Q_PROPERTY(QString liveAccessibleName READ liveAccessibleName NOTIFY pausedChanged)
  Q_PROPERTY(bool showInspector READ showInspector NOTIFY showInspectorChanged)
  Q_PROPERTY(QString emptyTitle READ emptyTitle NOTIFY countsChanged)
  Q_PROPERTY(QString emptyDescription READ emptyDescription NOTIFY countsChanged)
  Q_PROPERTY(QVariantList columns READ columns NOTIFY columnsChanged)
  Q_PROPERTY(int tableWidth READ tableWidth NOTIFY columnsChanged)
  Q_PROPERTY(QVariantList optionalColumns READ optionalColumns NOTIFY columnsChanged)
  Q_PROPERTY(QString sortColumn READ sortColumn NOTIFY sortChanged)
  Q_PROPERTY(bool sortAscending READ sortAscending NOTIFY sortChanged)
  Q_PROPERTY(QString selectedId READ selectedId NOTIFY selectionChanged)
  Q_PROPERTY(ConnectionInspectorModel* inspector READ inspector NOTIFY selectionChanged)
  Q_PROPERTY(bool restricted READ restricted NOTIFY settingsChanged)
  Q_PROPERTY(RootModelLink* link READ link CONSTANT)
  Q_PROPERTY(bool glow READ glow NOTIFY styleChanged)
  Q_PROPERTY(bool exportEnabled READ exportEnabled NOTIFY countsChanged)
  Q_PROPERTY(QString noticeTitle READ noticeTitle NOTIFY noticeChanged)
  Q_PROPERTY(QString noticeMessage READ noticeMessage NOTIFY noticeChanged)
  Q_PROPERTY(bool hasNotice READ hasNotice NOTIFY noticeChanged)

 public:
  enum Role {
    RowIdRole = Qt::UserRole + 1,
    TimeRole,
    VerdictRole,
    VerdictLabelRole,
    AppRole,
    AppPathRole,
    PidRole,
    TeamRole,
    SigningRole,
    UnsignedRole,
    HostRole,
    UnresolvedRole,
    AddressRole,
    PortRole,
    TransportRole,
    InboundRole,
    DirectionLabelRole,
    RuleRole,
    DefaultRuleRole,
    // Each text column's tone by column id (`cellTones[columnId]`): what a cell's word says
    // (unsigned, unresolved, the default rule) decides how strongly it reads.
    CellTonesRole,
    DirectionSymbolRole,
  };
  Q_ENUM(Role)
  // How a column's cell is drawn (`GeekConnectionsModel.PortCell`): text, or a view of its own.
  enum Cell { TextCell, VerdictCell, AppCell, DirectionCell, PortCell };
  Q_ENUM(Cell)
  static Cell cellFor(ConnectionColumn column);
  // Rules read from their start; other texts keep both ends.
  static bool elidesAtEnd(ConnectionColumn column) { return column == ConnectionColumn::rule; }

  explicit GeekConnectionsModel(ConnectionsEnvironment& environment, QObject* parent = nullptr);
  ~GeekConnectionsModel() override;

  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  int shownCount() const { return static_cast<int>(rows().size()); }
  int total() const { return static_cast<int>(computed_.total); }
  std::int64_t allowed() const { return computed_.allowed; }
  std::int64_t denied() const { return computed_.denied; }
  std::int64_t asked() const { return computed_.asked; }
  QString statusText() const;
  // Each { value, title }: all, allow, deny, ask with their counts.
  QVariantList verdictTabs() const;
  QVariantList transportOptions() const;
  // -1 for none, else the verdict's or transport's number.
  int verdictFilter() const { return filter_.verdict ? static_cast<int>(*filter_.verdict) : -1; }
  void setVerdictFilter(int value);
  int transportFilter() const { return filter_.transport ? static_cast<int>(*filter_.transport) : -1; }
  void setTransportFilter(int value);
  QString transportTitle() const;
  bool filtersActive() const;
  QString search() const;
  void setSearch(const QString& text);
  bool paused() const { return frozen_.has_value(); }
  Tone liveTitleTone() const { return paused() ? Tone::Amber : Tone::Secondary; }
  QString pauseTitle() const { return paused() ? "Resume" : "Pause"; }
  QString pauseSymbol() const { return paused() ? "play.fill" : "pause.fill"; }
  QString pauseHelp() const { return paused() ? "Resume live updates (Space)" : "Pause live updates (Space)"; }
  QString liveTitle() const { return paused() ? "Paused" : "Live"; }
  QString liveAccessibleName() const { return paused() ? "Live updates paused" : "Live updates on"; }
  bool showInspector() const { return showInspector_; }
  QString emptyTitle() const;
  QString emptyDescription() const;
  // The shown columns in order, each { id, title, width, minWidth, cell, elideEnd }.
  QVariantList columns() const;
  int tableWidth() const;
  // The optional columns, each { id, title, shown }.
  QVariantList optionalColumns() const;
  QString sortColumn() const;
  bool sortAscending() const { return sort_.ascending; }
  QString selectedId() const;
  ConnectionInspectorModel* inspector() const { return inspector_.get(); }
  bool restricted() const;
  RootModelLink* link() const;
  bool glow() const;
  bool exportEnabled() const { return !rows().empty(); }
  QString noticeTitle() const { return notice_ ? QString::fromStdString(notice_->first) : QString(); }
  QString noticeMessage() const { return notice_ ? QString::fromStdString(notice_->second) : QString(); }
  bool hasNotice() const { return notice_.has_value(); }

  // The flows of the shown rows, in the shown order (for the export).
  std::vector<FlowEvent> shownEvents() const;
  const ConnectionColumnVisibility& visibility() const { return visibility_; }

  Q_INVOKABLE void togglePause();
  Q_INVOKABLE void toggleInspector();
  Q_INVOKABLE void clearFilters();
  Q_INVOKABLE void applyPendingVerdict();
  Q_INVOKABLE void select(const QString& rowId);
  // A header click: that column, descending first for the time, ascending for the others; a second
  // click on the same column turns the order round.
  Q_INVOKABLE void sortBy(const QString& columnId);
  Q_INVOKABLE void setColumnShown(const QString& columnId, bool shown);
  Q_INVOKABLE void moveColumn(const QString& columnId, int toPlace);
  Q_INVOKABLE void resizeColumn(const QString& columnId, int width);
  // The row's menu, each { title, action, separator } (a divider has no action); empty for a row not
  // shown.
  Q_INVOKABLE QVariantList contextMenu(const QString& rowId) const;
  Q_INVOKABLE void runContextAction(const QString& rowId, const QString& action);
  // The double click: the rule editor on a rule drafted from the row.
  Q_INVOKABLE void openRuleEditor(const QString& rowId);
  // Allow or deny the row's program, or its program on its host, at once (a stored rule).
  void addQuickRule(const ConnectionRowModel& row, Verdict verdict, RuleGranularity granularity);
  // The export button: the shown flows' allow rules, to the file the user picks.
  Q_INVOKABLE void exportShown();
  Q_INVOKABLE void dismissNotice();
  // Recomputes now instead of at the next turn.
  Q_INVOKABLE void flush();

 Q_SIGNALS:
  void countsChanged();
  void filterChanged();
  void searchChanged();
  void pausedChanged();
  void showInspectorChanged();
  void columnsChanged();
  void sortChanged();
  void selectionChanged();
  void settingsChanged();
  void styleChanged();
  void noticeChanged();

 protected:
  std::string keyOf(const GeekRow& row) const override { return row.key; }
  bool sameContent(const GeekRow& a, const GeekRow& b) const override;

 private:
  void schedule();
  void recompute();
  const ConnectionRowModel* shownRow(const QString& rowId) const;
  void refreshInspector();
  void storeArrangement();
  void loadColumns();

  QPointer<ConnectionsEnvironment> environment_;
  QTimer coalesce_;
  GeekConnectionsRows computed_;
  ConnectionFilter filter_;
  ConnectionSort sort_;
  std::optional<std::vector<FlowEvent>> frozen_;
  bool showInspector_ = false;
  std::optional<Uuid> selection_;
  std::unique_ptr<ConnectionInspectorModel> inspector_;
  ConnectionColumnVisibility visibility_;
  std::vector<ColumnPlacement> placements_;
  std::optional<std::pair<std::string, std::string>> notice_;
  std::string lastEmptyTitle_;
};

}  // namespace corvane
