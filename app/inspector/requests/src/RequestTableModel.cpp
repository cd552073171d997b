#include "corvane/app/inspector/requests/RequestTableModel.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "corvane/app/kit/FlexibleColumns.hpp"

namespace corvane {

using RequestsTexts::Column;

namespace {

bool bySequence(std::int64_t sequence, const auto& row) { return sequence < row.sequence; }

std::int64_t bytesOf(const InspectorSession& session) { return session.bytesSent + session.bytesReceived; }

// #, Time, App, Method, Status, Host, Path, Type, Size, Duration: ideal and least widths.
constexpr std::array<FlexibleColumn, 10> columnSizes{{
    {46, 36, false},
    {104, 96, false},
    {120, 80, true},
    {64, 52, false},
    {74, 64, false},
    {190, 100, true},
    {300, 120, true},
    {70, 36, false},
    {80, 50, false},
    {76, 64, false},
}};

}  // namespace

std::vector<double> RequestTableModel::columnWidths(double tableWidth) {
  return flexibleColumnWidths(columnSizes, tableWidth);
}

RequestTableModel::RequestTableModel(InspectorStore* store, QObject* parent)
    : QAbstractTableModel(parent), store_(store) {
  needs_ = query_.needs();
  if (store_) connect(store_, &InspectorStore::rowsChanged, this, &RequestTableModel::sync);
  rebuild();
}

int RequestTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(shown_.size());
}

int RequestTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : RequestsTexts::columnCount;
}

const InspectorSession* RequestTableModel::sessionOf(const Uuid& id) const {
  if (!store_) return nullptr;
  const std::optional<std::size_t> row = store_->rowIndex(id);
  if (!row) return nullptr;
  return &store_->rows()[*row];
}

QVariant RequestTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || index.row() >= rowCount() || index.column() < 0 ||
      index.column() >= RequestsTexts::columnCount) {
    return {};
  }
  const Row& row = shown_[static_cast<std::size_t>(index.row())];
  const auto column = static_cast<Column>(index.column());
  if (role == columnRole) return index.column();
  if (role == sessionIdRole) return QString::fromStdString(row.id.text());
  if (role == secretRole) return column == Column::path && secrets_.contains(row.id);
  const InspectorSession* session = sessionOf(row.id);
  if (session == nullptr) return {};
  if (role == iconPathRole) return column == Column::app ? QString::fromStdString(session->app.path) : QString();
  if (role != Qt::DisplayRole && role != toneRole && role != Qt::ToolTipRole) return {};
  const RequestsTexts::Cell cell = RequestsTexts::cell(*session, column);
  if (role == toneRole) return QVariant::fromValue(cell.tone);
  if (role == Qt::ToolTipRole) return column == Column::path ? QString::fromStdString(cell.text) : QString();
  return QString::fromStdString(cell.text);
}

QVariant RequestTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
      section >= RequestsTexts::columnCount) {
    return {};
  }
  const std::string_view title = RequestsTexts::title(static_cast<Column>(section));
  return QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size()));
}

QHash<int, QByteArray> RequestTableModel::roleNames() const {
  return {{Qt::DisplayRole, "display"}, {Qt::ToolTipRole, "help"}, {toneRole, "tone"},          {columnRole, "column"},
          {iconPathRole, "iconPath"},   {secretRole, "secret"},    {sessionIdRole, "sessionId"}};
}

RequestTableModel::Verdicts RequestTableModel::verdicts(const InspectorSearchIndex& index) const {
  Verdicts verdict;
  if (scope_) {
    switch (scope_->kind) {
      case InspectorScope::Case::all: break;
      case InspectorScope::Case::app: verdict.scoped = index.withAppKey(scope_->text); break;
      case InspectorScope::Case::host: verdict.scoped = index.withHostText(scope_->text); break;
      case InspectorScope::Case::port: verdict.scoped = index.withRawPort(scope_->port); break;
    }
  }
  if (!query_.groups.empty()) verdict.matched = index.matching(query_);
  return verdict;
}

std::pair<bool, bool> RequestTableModel::judge(const InspectorSession& session) const {
  const bool scoped = !scope_ || scope_->admits(session);
  if (!scoped) return {false, false};
  if (query_.groups.empty()) return {true, true};
  return {true, query_.matches(InspectorQuery::subject(session, needs_))};
}

void RequestTableModel::account(Row& row, bool scoped, bool shown, std::int64_t bytes) {
  scopedCount_ += static_cast<std::int64_t>(scoped) - static_cast<std::int64_t>(row.scoped);
  shownBytes_ += (shown ? bytes : 0) - (row.shown ? row.bytes : 0);
  row.scoped = scoped;
  row.shown = shown;
  row.bytes = bytes;
}

const RequestTableModel::Row* RequestTableModel::findRow(const Uuid& id) const {
  const auto found = sequences_.find(id);
  if (found == sequences_.end()) return nullptr;
  auto at = std::lower_bound(all_.begin(), all_.end(), found->second,
                             [](const Row& row, std::int64_t s) { return row.sequence < s; });
  for (; at != all_.end() && at->sequence == found->second; ++at) {
    if (at->id == id) return &*at;
  }
  return nullptr;
}

RequestTableModel::Row* RequestTableModel::findRow(const Uuid& id) {
  return const_cast<Row*>(std::as_const(*this).findRow(id));
}

void RequestTableModel::append(const InspectorSession& session, std::vector<Row>* shownRows) {
  const auto [scoped, shown] = judge(session);
  appendJudged(session, scoped, shown, shownRows);
}

void RequestTableModel::appendJudged(const InspectorSession& session, bool scoped, bool shown,
                                     std::vector<Row>* shownRows) {
  Row row{session.id, session.sequence};
  account(row, scoped, shown, bytesOf(session));
  all_.push_back(row);
  sequences_[session.id] = session.sequence;
  tally_.put(session);
  if (shown && shownRows) shownRows->push_back(row);
}

void RequestTableModel::rebuild() {
  beginResetModel();
  all_.clear();
  shown_.clear();
  sequences_.clear();
  tally_.clear();
  scopedCount_ = 0;
  shownBytes_ = 0;
  if (store_) {
    const std::vector<InspectorSession>& rows = store_->rows();
    const Verdicts verdict = verdicts(store_->searchIndex());
    std::vector<Row> shown;
    for (std::size_t i = 0; i < rows.size(); ++i) appendJudged(rows[i], verdict.scopes(i), verdict.shows(i), &shown);
    shown_.assign(shown.begin(), shown.end());
  }
  endResetModel();
  Q_EMIT storeFollowed();
  Q_EMIT countsChanged();
}

void RequestTableModel::sync() {
  if (!store_) return;
  const InspectorStore::RowsChange& change = store_->lastChange();
  if (change.whole) {
    rebuild();
    return;
  }
  dropGoneFront();
  // New sessions are appended oldest first, in one insertion when they follow the last row.
  std::vector<const InspectorSession*> fresh;
  for (const Uuid& id : change.changed) {
    if (sequences_.contains(id)) {
      update(id);
    } else if (const InspectorSession* session = sessionOf(id)) {
      fresh.push_back(session);
    }
  }
  std::sort(fresh.begin(), fresh.end(),
            [](const InspectorSession* a, const InspectorSession* b) { return a->sequence < b->sequence; });
  std::vector<Row> appended;
  for (const InspectorSession* session : fresh) {
    if (!all_.empty() && session->sequence <= all_.back().sequence) {
      admit(*session);
      continue;
    }
    append(*session, &appended);
  }
  if (!appended.empty()) {
    const int first = rowCount();
    beginInsertRows({}, first, first + static_cast<int>(appended.size()) - 1);
    shown_.insert(shown_.end(), appended.begin(), appended.end());
    endInsertRows();
  }
  Q_EMIT storeFollowed();
  Q_EMIT countsChanged();
}

void RequestTableModel::dropGoneFront() {
  // The store's cap takes its oldest sessions without naming them.
  std::size_t gone = 0;
  std::size_t goneShown = 0;
  while (gone < all_.size() && !store_->rowIndex(all_[gone].id)) {
    if (all_[gone].shown) ++goneShown;
    ++gone;
  }
  if (gone == 0) return;
  if (goneShown > 0) beginRemoveRows({}, 0, static_cast<int>(goneShown) - 1);
  for (std::size_t i = 0; i < gone; ++i) {
    account(all_[i], false, false, 0);
    tally_.remove(all_[i].id);
    sequences_.erase(all_[i].id);
  }
  all_.erase(all_.begin(), all_.begin() + static_cast<std::ptrdiff_t>(gone));
  if (goneShown > 0) {
    shown_.erase(shown_.begin(), shown_.begin() + static_cast<std::ptrdiff_t>(goneShown));
    endRemoveRows();
  }
}

void RequestTableModel::update(const Uuid& id) {
  const InspectorSession* session = sessionOf(id);
  if (session == nullptr) {
    forget(id);
    return;
  }
  Row* row = findRow(id);
  if (row == nullptr) return;
  const bool wasShown = row->shown;
  const auto [scoped, shown] = judge(*session);
  account(*row, scoped, shown, bytesOf(*session));
  tally_.put(*session);
  const Row copy = *row;
  if (wasShown && !shown) {
    hide(id, copy.sequence);
  } else if (!wasShown && shown) {
    showAt(copy);
  } else if (shown) {
    if (const std::optional<int> at = rowOf(id)) {
      Q_EMIT dataChanged(index(*at, 0), index(*at, RequestsTexts::columnCount - 1));
    }
  }
}

void RequestTableModel::admit(const InspectorSession& session) {
  // A session older than the last row: rare (a log read again), placed by its sequence.
  const auto at = std::upper_bound(all_.begin(), all_.end(), session.sequence,
                                   [](std::int64_t sequence, const Row& row) { return bySequence(sequence, row); });
  const auto [scoped, shown] = judge(session);
  Row row{session.id, session.sequence};
  account(row, scoped, shown, bytesOf(session));
  all_.insert(at, row);
  sequences_[session.id] = session.sequence;
  tally_.put(session);
  if (shown) showAt(row);
}

void RequestTableModel::forget(const Uuid& id) {
  const auto found = sequences_.find(id);
  if (found == sequences_.end()) return;
  const std::int64_t sequence = found->second;
  auto at = std::lower_bound(all_.begin(), all_.end(), sequence,
                             [](const Row& row, std::int64_t s) { return row.sequence < s; });
  while (at != all_.end() && at->sequence == sequence && at->id != id) ++at;
  sequences_.erase(found);
  tally_.remove(id);
  if (at == all_.end() || at->id != id) return;
  if (at->shown) hide(id, sequence);
  account(*at, false, false, 0);
  all_.erase(at);
}

std::deque<RequestTableModel::Row>::iterator RequestTableModel::findShown(std::int64_t sequence) {
  return std::lower_bound(shown_.begin(), shown_.end(), sequence,
                          [](const Row& row, std::int64_t s) { return row.sequence < s; });
}

void RequestTableModel::showAt(const Row& row) {
  const auto at = std::upper_bound(shown_.begin(), shown_.end(), row.sequence,
                                   [](std::int64_t sequence, const Row& r) { return bySequence(sequence, r); });
  const int position = static_cast<int>(at - shown_.begin());
  beginInsertRows({}, position, position);
  shown_.insert(shown_.begin() + position, row);
  endInsertRows();
}

void RequestTableModel::hide(const Uuid& id, std::int64_t sequence) {
  auto at = findShown(sequence);
  while (at != shown_.end() && at->sequence == sequence && at->id != id) ++at;
  if (at == shown_.end() || at->id != id) return;
  const int position = static_cast<int>(at - shown_.begin());
  beginRemoveRows({}, position, position);
  shown_.erase(shown_.begin() + position);
  endRemoveRows();
}

std::optional<int> RequestTableModel::rowOf(const Uuid& id) const {
  const Row* row = findRow(id);
  if (row == nullptr || !row->shown) return std::nullopt;
  const std::int64_t sequence = row->sequence;
  auto at = std::lower_bound(shown_.begin(), shown_.end(), sequence,
                             [](const Row& row, std::int64_t s) { return row.sequence < s; });
  while (at != shown_.end() && at->sequence == sequence) {
    if (at->id == id) return static_cast<int>(at - shown_.begin());
    ++at;
  }
  return std::nullopt;
}

std::optional<Uuid> RequestTableModel::idAt(int row) const {
  if (row < 0 || row >= rowCount()) return std::nullopt;
  return shown_[static_cast<std::size_t>(row)].id;
}

std::optional<Uuid> RequestTableModel::lastId() const {
  if (shown_.empty()) return std::nullopt;
  return shown_.back().id;
}

std::vector<InspectorSession> RequestTableModel::shownSessions() const {
  std::vector<InspectorSession> sessions;
  sessions.reserve(shown_.size());
  for (const Row& row : shown_) {
    if (const InspectorSession* session = sessionOf(row.id)) sessions.push_back(*session);
  }
  return sessions;
}

void RequestTableModel::setScope(std::optional<InspectorScope> scope) {
  if (scope && scope->kind == InspectorScope::Case::all) scope.reset();
  if (scope == scope_) return;
  scope_ = std::move(scope);
  refilter();
}

void RequestTableModel::setQuery(const std::string& text) {
  InspectorQuery::Query query = InspectorQuery::parse(text);
  if (query == query_) return;
  query_ = std::move(query);
  needs_ = query_.needs();
  refilter();
}

void RequestTableModel::setSecretIds(std::unordered_set<Uuid> ids) {
  if (ids == secrets_) return;
  secrets_ = std::move(ids);
  if (shown_.empty()) return;
  const int path = static_cast<int>(Column::path);
  Q_EMIT dataChanged(index(0, path), index(rowCount() - 1, path), {secretRole});
}

void RequestTableModel::refilter() {
  if (!store_) return;
  // The new verdict of every session from the store's index, read off in one pass (all_ follows
  // the store's table, both by ascending sequence), then the runs of rows that appear or go.
  const InspectorSearchIndex& index = store_->searchIndex();
  const Verdicts verdict = verdicts(index);
  std::vector<std::uint8_t> before(all_.size());
  std::vector<std::uint8_t> after(all_.size());
  int runs = 0;
  bool inRun = false;
  bool runShows = false;
  std::size_t slot = 0;
  for (std::size_t i = 0; i < all_.size(); ++i) {
    Row& row = all_[i];
    while (slot < index.size() && index.sequence(slot) < row.sequence) ++slot;
    std::optional<std::size_t> at;
    if (slot < index.size() && index.id(slot) == row.id) {
      at = slot;
    } else {
      // The store's table moved since the last frame and the row is elsewhere, or gone.
      at = store_->rowIndex(row.id);
    }
    const bool was = row.shown;
    const bool scoped = at && verdict.scopes(*at);
    const bool shown = at && verdict.shows(*at);
    account(row, scoped, shown, at ? row.bytes : 0);
    before[i] = was;
    after[i] = shown;
    if (was == shown) {
      if (was) inRun = false;
      continue;
    }
    if (!inRun || runShows != shown) ++runs;
    inRun = true;
    runShows = shown;
  }
  if (runs > mostRuns) {
    beginResetModel();
    shown_.clear();
    for (std::size_t i = 0; i < all_.size(); ++i) {
      if (after[i]) shown_.push_back(all_[i]);
    }
    endResetModel();
    Q_EMIT countsChanged();
    return;
  }
  // Few runs: each goes in as one insertion or removal at its place.
  int position = 0;
  std::size_t i = 0;
  while (i < all_.size()) {
    const bool now = after[i];
    if (before[i] == now) {
      position += now ? 1 : 0;
      ++i;
      continue;
    }
    std::size_t end = i;
    std::vector<Row> added;
    int removed = 0;
    // A run: rows of one kind of change, passing over sessions that stay hidden.
    while (end < all_.size()) {
      const bool w = before[end];
      const bool n = after[end];
      if (w == n && w) break;
      if (w != n && n != now) break;
      if (w != n) {
        if (n) {
          added.push_back(all_[end]);
        } else {
          ++removed;
        }
      }
      ++end;
    }
    if (now) {
      beginInsertRows({}, position, position + static_cast<int>(added.size()) - 1);
      shown_.insert(shown_.begin() + position, added.begin(), added.end());
      endInsertRows();
      position += static_cast<int>(added.size());
    } else {
      beginRemoveRows({}, position, position + removed - 1);
      shown_.erase(shown_.begin() + position, shown_.begin() + position + removed);
      endRemoveRows();
    }
    i = end;
  }
  Q_EMIT countsChanged();
}

}  // namespace corvane
