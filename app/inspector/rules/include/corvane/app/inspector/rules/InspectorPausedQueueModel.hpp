#pragma once
// The paused queue, the right-hand pane of the Rules tab: the explanation while nothing is held,
// else the pause editor of the shown item and, from two held items on, the chips that pick one.
// The shown item is the picked one while it is held, else the first. An editor whose answer is
// on its way, or whose answer came too late, stays on screen until it completes or is read.
// Main thread only.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "corvane/app/inspector/rules/InspectorPauseEditorModel.hpp"
#include "corvane/app/inspector/rules/InspectorPauseParts.hpp"
#include "corvane/app/kit/KeyedListModel.hpp"

namespace corvane {

class InspectorPausedQueueModel final : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by the Rules tab.")
  Q_PROPERTY(bool hasItems READ hasItems NOTIFY changed)
  Q_PROPERTY(QString emptyTitle READ emptyTitle CONSTANT)
  Q_PROPERTY(QString emptyDescription READ emptyDescription NOTIFY changed)
  Q_PROPERTY(bool showStrip READ showStrip NOTIFY changed)
  Q_PROPERTY(QString waitingText READ waitingText NOTIFY changed)
  // Each {key, id, label, shown}, keyed by the held item, so a request held or let go while the
  // strip shows adds or takes its chip alone.
  Q_PROPERTY(corvane::KeyedListModel* chips READ chips CONSTANT)
  Q_PROPERTY(QObject* editor READ editorObject NOTIFY editorChanged)

 public:
  // Puts a rule directly before the rule of this id (at the end when it is gone) and saves.
  using InsertBefore = std::function<void(const InspectorRule&, const Uuid&)>;

  InspectorPausedQueueModel(InspectorPauseParts parts, InsertBefore insert, QObject* parent = nullptr);

  bool hasItems() const { return editor_ != nullptr; }
  QString emptyTitle() const { return QStringLiteral("Nothing is paused"); }
  QString emptyDescription() const;
  bool showStrip() const { return shownItems().size() >= 2; }
  QString waitingText() const;
  KeyedListModel* chips() { return &chips_; }
  QObject* editorObject() const { return editor_.get(); }
  InspectorPauseEditorModel* editor() const { return editor_.get(); }
  const std::optional<Uuid>& pausedSelection() const { return selection_; }

  Q_INVOKABLE void selectPaused(const QString& id);
  void selectPaused(const Uuid& id);

 Q_SIGNALS:
  void changed();
  void editorChanged();

 private:
  std::vector<InspectorPausedItem> shownItems() const;
  std::optional<InspectorPausedItem> pick() const;
  void update();
  void rebuildChips();

  InspectorPauseParts parts_;
  InsertBefore insert_;
  std::optional<Uuid> selection_;
  KeyedMapRows chips_{{"key", "id", "label", "shown"}};
  // A replaced editor goes on a later turn: its view may still be drawing it.
  struct LaterDeleter {
    void operator()(QObject* object) const {
      if (object) object->deleteLater();
    }
  };
  std::unique_ptr<InspectorPauseEditorModel, LaterDeleter> editor_;
};

}  // namespace corvane
