#pragma once
// The request table's rows: the store's sessions narrowed by the scope and the query, oldest
// first, one row per session id. It follows the store's changes (rowsChanged names the sessions
// added or updated in a frame): a change inserts, updates or removes just those rows, and the
// oldest rows the store's cap lets go leave from the top; only a table the store rebuilt whole
// (clear, resume, a new log) resets it. A new scope or query takes its verdicts from the store's
// search index (no session is read) and applies as row insertions and removals, or as one reset
// when it reshapes the table in many places. It keeps the counts the filter and status bars and
// the sidebar show. Main thread.

#include <QAbstractTableModel>
#include <QPointer>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "corvane/app/inspector/data/InspectorQuery.hpp"
#include "corvane/app/inspector/data/InspectorStore.hpp"
#include "corvane/app/inspector/requests/InspectorScope.hpp"
#include "corvane/app/inspector/requests/InspectorSidebarCounts.hpp"
#include "corvane/app/inspector/requests/RequestsTexts.hpp"

namespace corvane {

class RequestTableModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Role {
    toneRole = Qt::UserRole + 1,  // RequestsTexts::Tone
    columnRole,                   // RequestsTexts::Column
    iconPathRole,                 // the program's path, App column
    secretRole,                   // secrets found, Path column
    sessionIdRole,
  };

  // A new scope or query that needs more separate insertions and removals than this resets.
  static constexpr int mostRuns = 32;

  explicit RequestTableModel(InspectorStore* store, QObject* parent = nullptr);

  // Each column's width across a table `tableWidth` wide, in Column order: App, Host and Path take
  // what the ideal widths leave over, and give up room first when short.
  static std::vector<double> columnWidths(double tableWidth);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  QHash<int, QByteArray> roleNames() const override;

  void setScope(std::optional<InspectorScope> scope);
  const std::optional<InspectorScope>& scope() const { return scope_; }
  void setQuery(const std::string& text);
  // The sessions whose Path cell shows the secret chip.
  void setSecretIds(std::unordered_set<Uuid> ids);

  std::optional<int> rowOf(const Uuid& id) const;
  std::optional<Uuid> idAt(int row) const;
  std::optional<Uuid> lastId() const;
  // The shown rows' sessions, oldest first (the HAR export's and the tests' list).
  std::vector<InspectorSession> shownSessions() const;

  std::int64_t shownCount() const { return static_cast<std::int64_t>(shown_.size()); }
  // Sessions the scope keeps, before the query.
  std::int64_t scopedCount() const { return scopedCount_; }
  std::int64_t allCount() const { return static_cast<std::int64_t>(all_.size()); }
  // Bytes sent and received by the shown sessions.
  std::int64_t shownBytes() const { return shownBytes_; }
  // Programs and hosts of every session the store shows, before scope and query.
  const InspectorSidebar::SidebarTally& tally() const { return tally_; }

  // Follows the store now (it does on rowsChanged).
  void sync();

 Q_SIGNALS:
  // The counts, the tally or the last row moved.
  void countsChanged();
  // The rows followed a change of the store's table (not of the scope or query).
  void storeFollowed();

 private:
  // A session of the store's table and its verdicts (kept in all_; shown_ copies the row).
  struct Row {
    Uuid id;
    std::int64_t sequence = 0;
    bool scoped = false;
    bool shown = false;
    std::int64_t bytes = 0;
  };

  // The store's verdicts on every row of its table, from its search index: the scope's (empty
  // keeps every row) and the query's (empty keeps every row).
  struct Verdicts {
    InspectorSearchIndex::Flags scoped;
    InspectorSearchIndex::Flags matched;
    bool scopes(std::size_t slot) const { return scoped.empty() || scoped[slot] != 0; }
    bool shows(std::size_t slot) const { return scopes(slot) && (matched.empty() || matched[slot] != 0); }
  };
  Verdicts verdicts(const InspectorSearchIndex& index) const;

  const InspectorSession* sessionOf(const Uuid& id) const;
  std::pair<bool, bool> judge(const InspectorSession& session) const;
  void rebuild();
  void refilter();
  void dropGoneFront();
  void update(const Uuid& id);
  void admit(const InspectorSession& session);
  void forget(const Uuid& id);
  void showAt(const Row& row);
  void hide(const Uuid& id, std::int64_t sequence);
  std::deque<Row>::iterator findShown(std::int64_t sequence);
  void account(Row& row, bool scoped, bool shown, std::int64_t bytes);
  Row* findRow(const Uuid& id);
  const Row* findRow(const Uuid& id) const;
  void append(const InspectorSession& session, std::vector<Row>* shownRows);
  void appendJudged(const InspectorSession& session, bool scoped, bool shown, std::vector<Row>* shownRows);

  QPointer<InspectorStore> store_;
  std::optional<InspectorScope> scope_;
  InspectorQuery::Query query_;
  InspectorQuery::Needs needs_;
  std::unordered_set<Uuid> secrets_;

  // Every session of the store's table, and those shown, oldest first.
  std::deque<Row> all_;
  std::deque<Row> shown_;
  // The sequence of every session in all_, to find its row.
  std::unordered_map<Uuid, std::int64_t> sequences_;
  std::int64_t scopedCount_ = 0;
  std::int64_t shownBytes_ = 0;
  InspectorSidebar::SidebarTally tally_;
};

}  // namespace corvane
