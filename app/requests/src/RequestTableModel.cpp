#include "corvane/app/requests/RequestTableModel.hpp"

#include <algorithm>

namespace corvane {

using RequestsTexts::Column;

namespace {

bool bySequence(std::int64_t sequence, const auto& row) { return sequence < row.sequence; }

std::int64_t bytesOf(const InspectorSession& session) { return session.bytesSent + session.bytesReceived; }

}  // namespace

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
  if (role == toneRole) return static_cast<int>(cell.tone);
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

std::pair<bool, bool> RequestTableModel::judge(const InspectorSession& session) const {
  const bool scoped = !scope_ || scope_->admits(session);
  if (!scoped) return {false, false};
  if (query_.groups.empty()) return {true, true};
  return {true, query_.matches(InspectorQuery::subject(session, needs_))};
}

void RequestTableModel::account(State& state, bool scoped, bool shown, std::int64_t bytes) {
  scopedCount_ += static_cast<std::int64_t>(scoped) - static_cast<std::int64_t>(state.scoped);
  shownBytes_ += (shown ? bytes : 0) - (state.shown ? state.bytes : 0);
  state.scoped = scoped;
  state.shown = shown;
  state.bytes = bytes;
}

void RequestTableModel::rebuild() {
  beginResetModel();
  all_.clear();
  shown_.clear();
  states_.clear();
  tally_.clear();
  scopedCount_ = 0;
  shownBytes_ = 0;
  if (store_) {
    for (const InspectorSession& session : store_->rows()) {
      const auto [scoped, shown] = judge(session);
      all_.push_back({session.id, session.sequence});
      if (shown) shown_.push_back({session.id, session.sequence});
      State& state = states_[session.id];
      state.sequence = session.sequence;
      account(state, scoped, shown, bytesOf(session));
      tally_.put(session);
    }
  }
  endResetModel();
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
    if (states_.contains(id)) {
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
    const auto [scoped, shown] = judge(*session);
    all_.push_back({session->id, session->sequence});
    State& state = states_[session->id];
    state.sequence = session->sequence;
    account(state, scoped, shown, bytesOf(*session));
    tally_.put(*session);
    if (shown) appended.push_back({session->id, session->sequence});
  }
  if (!appended.empty()) {
    const int first = rowCount();
    beginInsertRows({}, first, first + static_cast<int>(appended.size()) - 1);
    shown_.insert(shown_.end(), appended.begin(), appended.end());
    endInsertRows();
  }
  Q_EMIT countsChanged();
}

void RequestTableModel::dropGoneFront() {
  // The store's cap takes its oldest sessions without naming them.
  std::size_t gone = 0;
  std::size_t goneShown = 0;
  while (gone < all_.size() && !store_->rowIndex(all_[gone].id)) {
    if (states_[all_[gone].id].shown) ++goneShown;
    ++gone;
  }
  if (gone == 0) return;
  if (goneShown > 0) beginRemoveRows({}, 0, static_cast<int>(goneShown) - 1);
  for (std::size_t i = 0; i < gone; ++i) {
    const Uuid& id = all_[i].id;
    State& state = states_[id];
    account(state, false, false, 0);
    tally_.remove(id);
    states_.erase(id);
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
  State& state = states_[id];
  const bool wasShown = state.shown;
  const auto [scoped, shown] = judge(*session);
  account(state, scoped, shown, bytesOf(*session));
  tally_.put(*session);
  if (wasShown && !shown) {
    hide(id, state.sequence);
  } else if (!wasShown && shown) {
    showAt({id, state.sequence});
  } else if (shown) {
    if (const std::optional<int> row = rowOf(id)) {
      Q_EMIT dataChanged(index(*row, 0), index(*row, RequestsTexts::columnCount - 1));
    }
  }
}

void RequestTableModel::admit(const InspectorSession& session) {
  // A session older than the last row: rare (a log read again), placed by its sequence.
  const auto at = std::upper_bound(all_.begin(), all_.end(), session.sequence,
                                   [](std::int64_t sequence, const Row& row) { return bySequence(sequence, row); });
  all_.insert(at, {session.id, session.sequence});
  const auto [scoped, shown] = judge(session);
  State& state = states_[session.id];
  state.sequence = session.sequence;
  account(state, scoped, shown, bytesOf(session));
  tally_.put(session);
  if (shown) showAt({session.id, session.sequence});
}

void RequestTableModel::forget(const Uuid& id) {
  const auto found = states_.find(id);
  if (found == states_.end()) return;
  const std::int64_t sequence = found->second.sequence;
  if (found->second.shown) hide(id, sequence);
  account(found->second, false, false, 0);
  states_.erase(found);
  tally_.remove(id);
  const auto at = std::find_if(all_.begin(), all_.end(), [&](const Row& row) { return row.id == id; });
  if (at != all_.end()) all_.erase(at);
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
  const auto found = states_.find(id);
  if (found == states_.end() || !found->second.shown) return std::nullopt;
  const std::int64_t sequence = found->second.sequence;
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
  // The new verdict of every session, then the runs of rows that appear or go.
  std::vector<bool> verdicts;
  verdicts.reserve(all_.size());
  int runs = 0;
  bool inRun = false;
  bool runShows = false;
  for (const Row& row : all_) {
    const InspectorSession* session = sessionOf(row.id);
    State& state = states_[row.id];
    const bool was = state.shown;
    const auto [scoped, shown] = session ? judge(*session) : std::pair{false, false};
    account(state, scoped, shown, session ? bytesOf(*session) : 0);
    verdicts.push_back(was);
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
    for (const Row& row : all_) {
      if (states_[row.id].shown) shown_.push_back(row);
    }
    endResetModel();
    Q_EMIT countsChanged();
    return;
  }
  // Few runs: each goes in as one insertion or removal at its place.
  int position = 0;
  std::size_t i = 0;
  while (i < all_.size()) {
    const bool was = verdicts[i];
    const bool now = states_[all_[i].id].shown;
    if (was == now) {
      position += now ? 1 : 0;
      ++i;
      continue;
    }
    std::size_t end = i;
    std::vector<Row> added;
    int removed = 0;
    // A run: rows of one kind of change, skipping sessions that stay hidden.
    while (end < all_.size()) {
      const bool w = verdicts[end];
      const bool n = states_[all_[end].id].shown;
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
