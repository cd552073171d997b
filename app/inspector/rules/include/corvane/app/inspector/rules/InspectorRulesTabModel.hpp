#pragma once
// The Inspector window's Rules tab: the Inspector rules of the application's rules client in the
// order the filter applies them, each with its kind, title, hit count, match and action, and the
// operations that write a whole new list at once (upsert, on/off, duplicate, delete, reorder,
// insert before a rule). A list the filter did not take is said under the header. The paused
// queue is its right-hand pane. Main thread only.

#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "corvane/app/inspector/ruleeditor/InspectorRuleEditorModel.hpp"
#include "corvane/app/inspector/rules/InspectorPauseParts.hpp"
#include "corvane/app/inspector/rules/InspectorPausedQueueModel.hpp"
#include "corvane/app/kit/KeyedListModel.hpp"
#include "corvane/app/kit/Tone.hpp"
#include "corvane/shared/inspector/InspectorRule.hpp"

namespace corvane {

// One row's texts, computed from the rule, the store's count and the app names.
struct InspectorRuleRowTexts {
  Uuid id;
  QVariantMap chip;
  QString title;
  QString hits;
  QString match;
  QString action;
  bool enabled = true;
  bool operator==(const InspectorRuleRowTexts&) const = default;
};

// The rows, keyed by rule id: a change moves, inserts, removes or updates rows, never resets them.
class InspectorRuleRowsModel final : public KeyedRowList<InspectorRuleRowTexts, std::string> {
  Q_OBJECT

 public:
  // A rule that is on: its box filled with the accent.
  enum Role {
    idRole = Qt::UserRole + 1,
    chipRole,
    titleRole,
    hitsRole,
    matchRole,
    actionRole,
    enabledRole,
    boxFillRole,
    boxOutlineRole
  };

  explicit InspectorRuleRowsModel(QObject* parent = nullptr) : KeyedRowList(parent) {}
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

 protected:
  std::string keyOf(const InspectorRuleRowTexts& row) const override { return row.id.text(); }
  bool sameContent(const InspectorRuleRowTexts& a, const InspectorRuleRowTexts& b) const override { return a == b; }
};

class InspectorRulesTabModel final : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by the Inspector window.")
  Q_PROPERTY(QObject* rows READ rowsObject CONSTANT)
  Q_PROPERTY(QObject* queue READ queueObject CONSTANT)
  Q_PROPERTY(bool hasRules READ hasRules NOTIFY rulesChanged)
  Q_PROPERTY(QString selection READ selectionText NOTIFY selectionChanged)
  Q_PROPERTY(bool editorOpen READ editorOpen NOTIFY editingChanged)
  Q_PROPERTY(QObject* editor READ editorObject NOTIFY editingChanged)
  Q_PROPERTY(QString applyError READ applyError NOTIFY applyErrorChanged)
  Q_PROPERTY(QVariantMap texts READ texts CONSTANT)

 public:
  // What the rule editor sheet edits: a new rule, or an existing one.
  struct EditorTarget {
    std::optional<InspectorRule> rule;
    bool operator==(const EditorTarget&) const = default;
  };

  explicit InspectorRulesTabModel(InspectorPauseParts parts, QObject* parent = nullptr);

  QObject* rowsObject() { return &rows_; }
  QObject* queueObject() { return &queue_; }
  InspectorRuleRowsModel& rows() { return rows_; }
  InspectorPausedQueueModel& queue() { return queue_; }
  bool hasRules() const { return !rules().empty(); }
  const std::vector<InspectorRule>& rules() const;
  const std::optional<Uuid>& selection() const { return selection_; }
  QString selectionText() const { return selection_ ? QString::fromStdString(selection_->text()) : QString(); }
  const std::optional<EditorTarget>& editing() const { return editing_; }
  bool editorOpen() const { return editing_.has_value(); }
  // The editor sheet's model while editing, given the parts' environment; none otherwise.
  InspectorRuleEditorModel* editor() const { return editor_.get(); }
  QObject* editorObject() const { return editor_.get(); }
  QString applyError() const { return applyError_; }
  QVariantMap texts() const;

  // The operations, each writing the whole list at once.
  void save(std::vector<InspectorRule> rules);
  void upsert(const InspectorRule& rule);
  void setEnabled(bool enabled, const Uuid& id);
  void duplicate(const InspectorRule& rule);
  void remove(const std::vector<Uuid>& ids);
  void deleteRows(const std::set<std::size_t>& offsets);
  void move(const std::set<std::size_t>& offsets, std::size_t destination);
  void editFirst(const std::set<Uuid>& ids);
  void insert(const InspectorRule& rule, const Uuid& before);
  std::string appName(const AppMatcher& matcher) const;

  // For the view, by row and id text.
  Q_INVOKABLE void select(const QString& id);
  Q_INVOKABLE void newRule();
  Q_INVOKABLE void editRow(int row);
  Q_INVOKABLE void closeEditor();
  Q_INVOKABLE void setRowEnabled(int row, bool enabled);
  Q_INVOKABLE void duplicateRow(int row);
  Q_INVOKABLE void deleteRow(int row);
  Q_INVOKABLE void deleteSelected();
  Q_INVOKABLE void moveRow(int from, int to);

 Q_SIGNALS:
  void rulesChanged();
  void selectionChanged();
  void editingChanged();
  void applyErrorChanged();

 private:
  void refreshRows();
  void setSelection(std::optional<Uuid> selection);
  void setApplyError(QString text);
  std::optional<InspectorRule> ruleAt(int row) const;

  InspectorPauseParts parts_;
  InspectorRuleRowsModel rows_;
  InspectorPausedQueueModel queue_;
  std::optional<Uuid> selection_;
  std::optional<EditorTarget> editing_;
  std::unique_ptr<InspectorRuleEditorModel> editor_;
  std::unique_ptr<InspectorRuleEditorModel> retired_;
  void remakeEditor();
  // Set while the tab's own last write may still be refused by the filter's link.
  bool awaitingOutcome_ = false;
  QString applyError_;
};

}  // namespace corvane
