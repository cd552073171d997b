#include "corvane/app/inspector/rules/InspectorPausedQueueModel.hpp"

#include <QFileDialog>
#include <algorithm>

namespace corvane {

std::optional<std::filesystem::path> chooseFileWithDialog() {
  const QString chosen = QFileDialog::getOpenFileName(nullptr, QStringLiteral("Choose a file for the body"));
  if (chosen.isEmpty()) return std::nullopt;
  return std::filesystem::path(chosen.toStdString());
}

InspectorPausedQueueModel::InspectorPausedQueueModel(InspectorPauseParts parts, InsertBefore insert, QObject* parent)
    : QObject(parent), parts_(std::move(parts)), insert_(std::move(insert)) {
  if (parts_.store) {
    connect(parts_.store, &InspectorRulesStore::pausedChanged, this, &InspectorPausedQueueModel::update);
    connect(parts_.store, &InspectorRulesStore::reachableChanged, this, &InspectorPausedQueueModel::changed);
  }
  if (parts_.settings) {
    connect(parts_.settings, &FilterSettingsState::settingsChanged, this, [this] {
      if (editor_) editor_->setRules(parts_.settings->settings().inspector.rules);
    });
  }
  update();
}

std::vector<InspectorPausedItem> InspectorPausedQueueModel::shownItems() const {
  return parts_.store ? parts_.store->paused() : std::vector<InspectorPausedItem>{};
}

std::optional<InspectorPausedItem> InspectorPausedQueueModel::pick() const {
  const std::vector<InspectorPausedItem> items = shownItems();
  if (items.empty()) return std::nullopt;
  if (selection_) {
    const auto found = std::ranges::find(items, *selection_, &InspectorPausedItem::id);
    if (found != items.end()) return *found;
  }
  return items.front();
}

QString InspectorPausedQueueModel::emptyDescription() const {
  if (parts_.store && !parts_.store->isReachable()) {
    return QStringLiteral("The filter does not answer, so paused requests cannot be shown.");
  }
  return QStringLiteral(
      "A request that matches a Breakpoint rule waits here. Edit it, answer it yourself, or let it go. After 60 "
      "seconds it continues unchanged.");
}

QString InspectorPausedQueueModel::waitingText() const {
  return QString::number(shownItems().size()) + QStringLiteral(" waiting");
}

void InspectorPausedQueueModel::rebuildChips() {
  std::vector<QVariantMap> out;
  const std::optional<Uuid> shown = editor_ ? std::optional<Uuid>(editor_->id()) : std::nullopt;
  for (const InspectorPausedItem& item : shownItems()) {
    const QString id = QString::fromStdString(item.id.text());
    out.push_back(QVariantMap{
        {QStringLiteral("key"), id},
        {QStringLiteral("id"), id},
        {QStringLiteral("label"), QString::fromStdString(item.request.method + " " + urlPathText(item.request.url))},
        {QStringLiteral("shown"), shown == item.id},
    });
  }
  chips_.setRows(std::move(out));
}

void InspectorPausedQueueModel::selectPaused(const QString& id) {
  if (const std::optional<Uuid> parsed = Uuid::parse(id.toStdString())) selectPaused(*parsed);
}

void InspectorPausedQueueModel::selectPaused(const Uuid& id) {
  selection_ = id;
  // Picking another item also closes a refusal that was read.
  if (editor_ && editor_->holdsOn() && !editor_->sending() && editor_->id() != id) editor_->dismissOutcome();
  update();
}

void InspectorPausedQueueModel::update() {
  if (editor_ && editor_->holdsOn()) {
    rebuildChips();
    Q_EMIT changed();
    return;
  }
  const std::optional<InspectorPausedItem> next = pick();
  const bool same = editor_ && next && editor_->id() == next->id;
  if (!same) {
    if (editor_) disconnect(editor_.get(), nullptr, this, nullptr);
    editor_.reset();
    if (next) {
      InspectorPauseEditorModel::Parts parts;
      parts.store = parts_.store;
      parts.clock = parts_.clock;
      parts.mainThread = parts_.mainThread;
      parts.chooseFile = parts_.chooseFile;
      const Uuid breakpoint = next->ruleID;
      parts.saveRewrite = [insert = insert_, breakpoint](const InspectorRule& rule) {
        if (insert) insert(rule, breakpoint);
      };
      std::vector<InspectorRule> rules =
          parts_.settings ? parts_.settings->settings().inspector.rules : std::vector<InspectorRule>{};
      editor_.reset(new InspectorPauseEditorModel(*next, std::move(rules), std::move(parts)));
      connect(editor_.get(), &InspectorPauseEditorModel::released, this, &InspectorPausedQueueModel::update);
    }
    Q_EMIT editorChanged();
  }
  rebuildChips();
  Q_EMIT changed();
}

}  // namespace corvane
