#include "corvane/app/inspector/composerpanes/ComposerSidebarModel.hpp"

#include "corvane/app/kit/Tone.hpp"

#include <QFileDialog>
#include <QFileInfo>
#include <QTimer>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <unordered_set>

#include "corvane/app/inspector/composerkit/ComposerLook.hpp"
#include "corvane/platform/helpers/AtomicFile.hpp"

namespace corvane {
namespace {

QString qt(const std::string& text) { return QString::fromStdString(text); }

QVariantMap menuItem(const char* title, ComposerSidebarModel::Action action, bool destructive = false,
                     bool dividerBefore = false) {
  return {{QStringLiteral("title"), QString::fromUtf8(title)},
          {QStringLiteral("action"), static_cast<int>(action)},
          {QStringLiteral("destructive"), destructive},
          {QStringLiteral("divider"), dividerBefore}};
}

constexpr ComposerRequestKind menuKinds[] = {ComposerRequestKind::http, ComposerRequestKind::graphql,
                                             ComposerRequestKind::websocket, ComposerRequestKind::grpc};

}  // namespace

ComposerSidebarRows::ComposerSidebarRows(QObject* parent)
    : KeyedRowList({"key", "kind", "title", "indent", "expanded", "badge", "selected", "summary", "failed", "help",
                    "showsClear", "showsAdd", "history", "titleTone", "summaryTone", "noteTone", "disclosureSymbol"},
                   parent) {}

QVariant ComposerSidebarRows::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) return {};
  const ComposerSidebarRow& row = rows()[static_cast<std::size_t>(index.row())];
  switch (role - Qt::UserRole - 1) {
    case 0: return qt(row.key);
    case 1: return static_cast<int>(row.kind);
    case 2: return qt(row.title);
    case 3: return row.indent;
    case 4: return row.expanded;
    // The disclosure chevron of a collection or folder: down while open.
    case 16: return row.expanded ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right");
    case 5: return qt(row.badge);
    case 6: return row.selected;
    case 7: return qt(row.summary);
    case 8: return row.failed;
    case 9: return qt(row.help);
    case 10: return row.showsClear;
    case 11: return row.showsAdd;
    case 12: return row.history;
    // The tones of the row's texts: white over the selection, red for a failed send.
    case 13: return QVariant::fromValue(row.selected ? Tone::White : Tone::Primary);
    case 14: return QVariant::fromValue(row.failed ? Tone::Red : Tone::Secondary);
    case 15: return QVariant::fromValue(row.kind == ComposerSidebarRow::Kind::hint ? Tone::Tertiary : Tone::Secondary);
    default: return {};
  }
}

ComposerSidebarModel::ComposerSidebarModel(ComposerStore* store, QObject* parent) : QObject(parent), store_(store) {
  if (store_) {
    for (auto signal : {&ComposerStore::collectionsChanged, &ComposerStore::historyChanged,
                        &ComposerStore::draftChanged, &ComposerStore::loadedChanged}) {
      connect(store_, signal, this, &ComposerSidebarModel::schedule);
    }
  }
  rows_.replaceRows(computeRows());
}

QString ComposerSidebarModel::newRequestHelp() const {
  return QStringLiteral("New request (Ctrl+Shift+N); the arrow picks GraphQL or WebSocket");
}

QVariantList ComposerSidebarModel::kindRows() const {
  QVariantList out;
  for (const char* title : {"HTTP", "GraphQL", "WebSocket", "gRPC (not supported yet)"}) {
    out.append(QVariantMap{{QStringLiteral("title"), QString::fromUtf8(title)}});
  }
  return out;
}

QString ComposerSidebarModel::importHelp() const {
  return QStringLiteral("Paste a curl command or open a Postman or Corvane collection");
}

QVariantList ComposerSidebarModel::collectionMenu() const {
  return {menuItem("New Request Here", Action::newRequestHere),
          menuItem("New Folder", Action::newFolder),
          menuItem("Variables...", Action::variables),
          menuItem("Rename...", Action::rename),
          menuItem("Export...", Action::exportCollection),
          menuItem("Delete Collection", Action::deleteCollection, true, true)};
}

QVariantList ComposerSidebarModel::folderMenu() const {
  return {menuItem("New Request Here", Action::newRequestHere), menuItem("Rename...", Action::rename),
          menuItem("Delete Folder", Action::deleteFolder, true)};
}

QVariantList ComposerSidebarModel::requestMenu() const {
  return {menuItem("Rename...", Action::rename), menuItem("Duplicate", Action::duplicate),
          menuItem("Delete", Action::deleteRequest, true, true)};
}

std::vector<ComposerSidebarModel::Row> ComposerSidebarModel::computeRows() const {
  std::vector<Row> rows;
  std::unordered_set<std::string> keys;
  // A request saved twice (an imported copy) keeps one row per place, each with a key of its own.
  const auto add = [&](Row row) {
    std::string key = row.key;
    for (int n = 2; keys.contains(key); ++n) key = row.key + "#" + std::to_string(n);
    row.key = key;
    keys.insert(key);
    rows.push_back(std::move(row));
  };
  const std::optional<Uuid> selected = store_ ? store_->draftSourceID() : std::nullopt;
  const auto requestRow = [&](const ComposerRequest& request, const Uuid& collection, std::optional<Uuid> folder,
                              int indent) {
    Row row;
    row.key = "request:" + request.id.text();
    row.kind = Kind::request;
    row.title = request.name;
    row.indent = indent;
    row.badge = ComposerPaneTexts::badgeText(request);
    row.selected = selected && *selected == request.id;
    row.collectionID = collection;
    row.folderID = folder;
    row.requestID = request.id;
    add(std::move(row));
  };

  Row collectionsHeader;
  collectionsHeader.key = "section:collections";
  collectionsHeader.title = "Collections";
  collectionsHeader.showsAdd = true;
  add(collectionsHeader);
  if (store_) {
    for (const ComposerCollection& collection : store_->collections()) {
      Row row;
      row.key = "collection:" + collection.id.text();
      row.kind = Kind::collection;
      row.title = collection.name;
      row.indent = 14;
      row.expanded = !collapsed_.contains(collection.id);
      row.collectionID = collection.id;
      add(row);
      if (!row.expanded) continue;
      for (const ComposerFolder& folder : collection.folders) {
        Row folderRow;
        folderRow.key = "folder:" + folder.id.text();
        folderRow.kind = Kind::folder;
        folderRow.title = folder.name;
        folderRow.indent = 26;
        folderRow.expanded = !collapsed_.contains(folder.id);
        folderRow.collectionID = collection.id;
        folderRow.folderID = folder.id;
        add(folderRow);
        if (!folderRow.expanded) continue;
        for (const ComposerRequest& request : folder.requests) requestRow(request, collection.id, folder.id, 44);
      }
      for (const ComposerRequest& request : collection.requests) requestRow(request, collection.id, std::nullopt, 30);
      const bool holdsNone =
          collection.requests.empty() && std::all_of(collection.folders.begin(), collection.folders.end(),
                                                     [](const ComposerFolder& f) { return f.requests.empty(); });
      if (holdsNone) {
        Row hint;
        hint.key = "hint:" + collection.id.text();
        hint.kind = Kind::hint;
        hint.title = "Save a request here with Ctrl+S.";
        hint.indent = 30;
        hint.collectionID = collection.id;
        add(hint);
      }
    }
  }

  const bool hasHistory = store_ && !store_->history().empty();
  Row historyHeader;
  historyHeader.key = "section:history";
  historyHeader.title = "History";
  historyHeader.showsClear = hasHistory;
  add(historyHeader);
  if (!hasHistory) {
    Row empty;
    empty.key = "history:empty";
    empty.kind = Kind::historyEmpty;
    empty.title = "Requests you send show here.";
    empty.indent = 14;
    add(empty);
    return rows;
  }
  const auto& history = store_->history();
  for (std::size_t i = 0; i < history.size(); ++i) {
    const ComposerHistoryEntry& entry = history[i];
    Row row;
    row.key = "history:" + entry.id.text();
    row.kind = Kind::history;
    row.title = ComposerPaneTexts::shortURL(entry.resolvedURL);
    row.indent = 14;
    row.badge = ComposerPaneTexts::badgeText(entry.request);
    row.summary = ComposerPaneTexts::historySummary(entry);
    row.failed = ComposerPaneTexts::historyFailed(entry);
    row.help = entry.resolvedURL;
    row.history = static_cast<int>(i);
    add(std::move(row));
  }
  return rows;
}

void ComposerSidebarModel::schedule() {
  if (scheduled_) return;
  scheduled_ = true;
  QTimer::singleShot(0, this, [this] {
    if (scheduled_) rebuild();
  });
}

void ComposerSidebarModel::flush() { rebuild(); }

void ComposerSidebarModel::rebuild() {
  scheduled_ = false;
  rows_.replaceRows(computeRows());
}

void ComposerSidebarModel::newRequest() {
  if (store_) store_->setDraft(ComposerRequest{}, std::nullopt);
}

void ComposerSidebarModel::newRequestOfKind(int index) {
  if (!store_ || index < 0 || index >= static_cast<int>(std::size(menuKinds))) return;
  store_->newRequest(menuKinds[index]);
}

void ComposerSidebarModel::openImport() {
  if (sheetRequest_) sheetRequest_(ComposerPaneSheet::importer, std::nullopt);
}

void ComposerSidebarModel::newCollection() {
  if (store_) store_->newCollection("New collection");
}

void ComposerSidebarModel::clearHistory() {
  if (store_) store_->clearHistory();
}

void ComposerSidebarModel::activate(int index) {
  if (!store_ || index < 0 || index >= rows_.rowCount()) return;
  const Row row = rows_.rows()[static_cast<std::size_t>(index)];
  switch (row.kind) {
    case Kind::collection:
    case Kind::folder: {
      const Uuid id = row.kind == Kind::collection ? *row.collectionID : *row.folderID;
      if (!collapsed_.erase(id)) collapsed_.insert(id);
      rebuild();
      break;
    }
    case Kind::request: store_->openRequest(*row.requestID); break;
    case Kind::history: {
      const auto& history = store_->history();
      if (row.history >= 0 && static_cast<std::size_t>(row.history) < history.size()) {
        store_->openHistoryEntry(history[static_cast<std::size_t>(row.history)]);
      }
      break;
    }
    case Kind::section:
    case Kind::hint:
    case Kind::historyEmpty: break;
  }
}

void ComposerSidebarModel::perform(int index, Action action) {
  if (!store_ || index < 0 || index >= rows_.rowCount()) return;
  const Row row = rows_.rows()[static_cast<std::size_t>(index)];
  switch (action) {
    case Action::newRequestHere:
      if (row.collectionID) newRequestHere(*row.collectionID, row.kind == Kind::folder ? row.folderID : std::nullopt);
      break;
    case Action::newFolder:
      if (row.collectionID) store_->addFolder("New folder", *row.collectionID);
      break;
    case Action::variables:
      if (row.collectionID && sheetRequest_) sheetRequest_(ComposerPaneSheet::collectionVariables, row.collectionID);
      break;
    case Action::rename: beginRename(row); break;
    case Action::exportCollection:
      if (row.collectionID) beginExport(*row.collectionID);
      break;
    case Action::deleteCollection:
      if (row.collectionID) store_->deleteCollection(*row.collectionID);
      break;
    case Action::deleteFolder: {
      if (!row.collectionID || !row.folderID) break;
      const auto& collections = store_->collections();
      const auto it = std::find_if(collections.begin(), collections.end(),
                                   [&](const ComposerCollection& c) { return c.id == *row.collectionID; });
      if (it == collections.end()) break;
      ComposerCollection copy = *it;
      std::erase_if(copy.folders, [&](const ComposerFolder& f) { return f.id == *row.folderID; });
      if (copy.folders.size() != it->folders.size()) store_->updateCollection(copy);
      break;
    }
    case Action::duplicate:
      if (row.requestID) store_->duplicateRequest(*row.requestID);
      break;
    case Action::deleteRequest:
      if (row.requestID) store_->deleteRequest(*row.requestID);
      break;
  }
}

void ComposerSidebarModel::newRequestHere(const Uuid& collection, std::optional<Uuid> folder) {
  store_->setDraft(ComposerRequest{}, std::nullopt);
  store_->saveDraft(collection, folder);
}

void ComposerSidebarModel::beginRename(const Row& row) {
  Renaming renaming;
  renaming.kind = row.kind;
  switch (row.kind) {
    case Kind::request: renaming.id = *row.requestID; break;
    case Kind::collection: renaming.id = *row.collectionID; break;
    case Kind::folder:
      renaming.id = *row.folderID;
      renaming.collectionID = row.collectionID;
      break;
    default: return;
  }
  setNewName(qt(row.title));
  renaming_ = renaming;
  Q_EMIT renamingChanged();
}

void ComposerSidebarModel::setNewName(const QString& name) {
  const std::string text = name.toStdString();
  if (text == newName_) return;
  newName_ = text;
  Q_EMIT newNameChanged();
}

void ComposerSidebarModel::applyRename() {
  const std::optional<Renaming> renaming = renaming_;
  renaming_.reset();
  const std::string name = ComposerPaneTexts::trimmedName(newName_);
  if (renaming && !name.empty() && store_) {
    if (renaming->kind == Kind::request) {
      store_->renameRequest(renaming->id, name);
    } else {
      const Uuid collectionID = renaming->kind == Kind::collection ? renaming->id : *renaming->collectionID;
      const auto& collections = store_->collections();
      const auto it = std::find_if(collections.begin(), collections.end(),
                                   [&](const ComposerCollection& c) { return c.id == collectionID; });
      if (it != collections.end()) {
        ComposerCollection copy = *it;
        bool found = renaming->kind == Kind::collection;
        if (found) {
          copy.name = name;
        } else {
          for (ComposerFolder& folder : copy.folders) {
            if (folder.id == renaming->id) {
              folder.name = name;
              found = true;
              break;
            }
          }
        }
        if (found) store_->updateCollection(copy);
      }
    }
  }
  if (renaming) Q_EMIT renamingChanged();
}

void ComposerSidebarModel::cancelRename() {
  if (!renaming_) return;
  renaming_.reset();
  Q_EMIT renamingChanged();
}

void ComposerSidebarModel::beginExport(const Uuid& collection) {
  auto bytes = store_->exportCollection(collection);
  if (!bytes) {
    store_->setLastError(bytes.error());
    return;
  }
  std::string name;
  for (const ComposerCollection& c : store_->collections()) {
    if (c.id == collection) {
      name = c.name;
      break;
    }
  }
  const std::string proposed = sanitizedFileName(name, ComposerPaneTexts::collectionFileSuffix);
  const std::optional<std::string> path = savePanel_ ? savePanel_(proposed) : [&]() -> std::optional<std::string> {
    const QString chosen = QFileDialog::getSaveFileName(nullptr, QString(), QString::fromStdString(proposed),
                                                        QStringLiteral("JSON (*.json)"));
    if (chosen.isEmpty()) return std::nullopt;
    return chosen.toStdString();
  }();
  if (!path) return;
  // 0600 from its first byte: a collection holds its requests' headers, tokens among them.
  const auto written = writeFileAtomically(std::filesystem::path(*path), *bytes, 0600);
  if (written) return;
  const FileError& error = written.error();
  exportError_ = "Could not save \"" + std::filesystem::path(*path).filename().string() +
                 "\": " + (error.systemError != 0 ? std::string(std::strerror(error.systemError)) : error.message);
  Q_EMIT exportChanged();
}

void ComposerSidebarModel::dismissExportError() {
  if (exportError_.empty()) return;
  exportError_.clear();
  Q_EMIT exportChanged();
}

}  // namespace corvane
