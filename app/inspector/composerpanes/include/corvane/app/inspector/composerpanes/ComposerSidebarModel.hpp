#pragma once
// The Composer sidebar's model: the collections with their folders and requests, then the send
// history, as one list of rows keyed by the item's id, which follows the store (a change inserts,
// removes or updates rows, never resets the list, so scrolling survives). Its own state is only
// which collections and folders are collapsed and what is being renamed. Every action is one
// store operation, or an edited copy of a collection handed to the store.

#include <QtQml/qqmlregistration.h>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "corvane/app/inspector/composer/ComposerStore.hpp"
#include "corvane/app/inspector/composerpanes/ComposerPaneSheets.hpp"
#include "corvane/app/inspector/composerpanes/ComposerPaneTexts.hpp"
#include "corvane/app/kit/KeyedListModel.hpp"

namespace corvane {

enum class ComposerSidebarRowKind { section, collection, folder, request, hint, historyEmpty, history };

struct ComposerSidebarRow {
  using Kind = ComposerSidebarRowKind;
  // The item's id with its kind; the section rows and hints have fixed keys of their own.
  std::string key;
  Kind kind = Kind::section;
  std::string title;
  int indent = 0;
  bool expanded = true;
  std::string badge;
  bool selected = false;
  std::string summary;
  bool failed = false;
  std::string help;
  bool showsClear = false;
  bool showsAdd = false;
  std::optional<Uuid> collectionID;
  std::optional<Uuid> folderID;
  std::optional<Uuid> requestID;
  // The history entry's index.
  int history = -1;
  bool operator==(const ComposerSidebarRow&) const = default;
};

// Roles: key, kind, title, indent, expanded, badge, selected, summary, failed, help,
// showsClear, showsAdd, history, and the tones of its title, summary and note.
class ComposerSidebarRows final : public KeyedRowList<ComposerSidebarRow, std::string> {
 public:
  explicit ComposerSidebarRows(QObject* parent = nullptr);
  QVariant data(const QModelIndex& index, int role) const override;

 protected:
  std::string keyOf(const ComposerSidebarRow& row) const override { return row.key; }
  bool sameContent(const ComposerSidebarRow& a, const ComposerSidebarRow& b) const override { return a == b; }
};

class ComposerSidebarModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by the Composer tab.")
  Q_PROPERTY(QString newRequestTitle READ newRequestTitle CONSTANT)
  Q_PROPERTY(QString newRequestHelp READ newRequestHelp CONSTANT)
  // {title} per kind of the arrow menu: HTTP, GraphQL, WebSocket, gRPC.
  Q_PROPERTY(QVariantList kindRows READ kindRows CONSTANT)
  Q_PROPERTY(QString importTitle READ importTitle CONSTANT)
  Q_PROPERTY(QString importHelp READ importHelp CONSTANT)
  Q_PROPERTY(QString newCollectionHelp READ newCollectionHelp CONSTANT)
  Q_PROPERTY(QString clearTitle READ clearTitle CONSTANT)
  Q_PROPERTY(bool renaming READ renaming NOTIFY renamingChanged)
  Q_PROPERTY(QString renameTitle READ renameTitle CONSTANT)
  Q_PROPERTY(QString renamePlaceholder READ renamePlaceholder CONSTANT)
  Q_PROPERTY(QString cancelTitle READ cancelTitle CONSTANT)
  Q_PROPERTY(QString newName READ newName WRITE setNewName NOTIFY newNameChanged)
  // Menu items by row kind: {title, action, destructive, divider (a line above it)}.
  Q_PROPERTY(QVariantList collectionMenu READ collectionMenu CONSTANT)
  Q_PROPERTY(QVariantList folderMenu READ folderMenu CONSTANT)
  Q_PROPERTY(QVariantList requestMenu READ requestMenu CONSTANT)
  // A failed write of an exported collection, told in an alert until dismissed.
  Q_PROPERTY(QString exportError READ exportError NOTIFY exportChanged)
  Q_PROPERTY(QString exportErrorTitle READ exportErrorTitle CONSTANT)
  Q_PROPERTY(QString okTitle READ okTitle CONSTANT)
  Q_PROPERTY(corvane::KeyedListModel* rows READ rows CONSTANT)

 public:
  using Kind = ComposerSidebarRowKind;
  using Row = ComposerSidebarRow;
  // What a row's menu item does.
  enum class Action {
    newRequestHere,
    newFolder,
    variables,
    rename,
    exportCollection,
    deleteCollection,
    deleteFolder,
    duplicate,
    deleteRequest
  };
  Q_ENUM(Action)
  // The row kinds, for the view.
  enum class RowKind { Section, Collection, Folder, Request, Hint, HistoryEmpty, History };
  Q_ENUM(RowKind)

  // The save dialog: given the proposed file name, the chosen path, or none when the user cancels.
  using SavePanel = std::function<std::optional<std::string>(const std::string& proposedName)>;

  explicit ComposerSidebarModel(ComposerStore* store, QObject* parent = nullptr);

  void setSheetRequest(ComposerSheetRequest request) { sheetRequest_ = std::move(request); }
  // Qt's save dialog (through the desktop portal where one runs) unless a test gives its own.
  void setSavePanel(SavePanel panel) { savePanel_ = std::move(panel); }

  const std::vector<Row>& rowsShown() const { return rows_.rows(); }
  KeyedListModel* rows() { return &rows_; }
  QString okTitle() const { return QStringLiteral("OK"); }

  QString newRequestTitle() const { return QStringLiteral("New request"); }
  QString newRequestHelp() const;
  QVariantList kindRows() const;
  QString importTitle() const { return QStringLiteral("Import"); }
  QString importHelp() const;
  QString newCollectionHelp() const { return QStringLiteral("New collection"); }
  QString clearTitle() const { return QStringLiteral("Clear"); }
  QString renameTitle() const { return QStringLiteral("Rename"); }
  QString renamePlaceholder() const { return QStringLiteral("Name"); }
  QString cancelTitle() const { return QStringLiteral("Cancel"); }
  QVariantList collectionMenu() const;
  QVariantList folderMenu() const;
  QVariantList requestMenu() const;

  // A fresh HTTP request becomes the unsaved draft.
  Q_INVOKABLE void newRequest();
  // The arrow menu's kind, by index of kindRows.
  Q_INVOKABLE void newRequestOfKind(int index);
  Q_INVOKABLE void openImport();
  Q_INVOKABLE void newCollection();
  Q_INVOKABLE void clearHistory();
  // A click on a row: a collection or folder folds, a request opens, a history entry reopens.
  Q_INVOKABLE void activate(int row);
  // A menu item of a row.
  Q_INVOKABLE void perform(int row, corvane::ComposerSidebarModel::Action action);

  bool renaming() const { return renaming_.has_value(); }
  QString newName() const { return QString::fromStdString(newName_); }
  void setNewName(const QString& name);
  // Renames what is being renamed to the trimmed name (a blank one changes nothing) and closes
  // the prompt either way.
  Q_INVOKABLE void applyRename();
  Q_INVOKABLE void cancelRename();

  QString exportError() const { return QString::fromStdString(exportError_); }
  QString exportErrorTitle() const { return QStringLiteral("Export"); }
  Q_INVOKABLE void dismissExportError();

  // Recomputes now what a burst of store changes would recompute at the next turn (tests, bench).
  void flush();

 Q_SIGNALS:
  void renamingChanged();
  void newNameChanged();
  void exportChanged();

 private:
  struct Renaming {
    Kind kind = Kind::request;
    Uuid id;
    std::optional<Uuid> collectionID;
  };

  void schedule();
  void rebuild();
  std::vector<Row> computeRows() const;
  void beginRename(const Row& row);
  void newRequestHere(const Uuid& collection, std::optional<Uuid> folder);
  void beginExport(const Uuid& collection);

  QPointer<ComposerStore> store_;
  ComposerSheetRequest sheetRequest_;
  ComposerSidebarRows rows_;
  std::set<Uuid> collapsed_;
  std::optional<Renaming> renaming_;
  std::string newName_;
  SavePanel savePanel_;
  std::string exportError_;
  bool scheduled_ = false;
};

}  // namespace corvane
