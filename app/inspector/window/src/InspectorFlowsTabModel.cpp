#include "corvane/app/inspector/window/InspectorFlowsTabModel.hpp"

namespace corvane {

InspectorFlowsTabModel::InspectorFlowsTabModel(ComposerStore* store, QObject* parent)
    : QObject(parent),
      store_(store),
      flowList_(std::make_unique<FlowListModel>(store)),
      flowEditor_(std::make_unique<FlowEditorModel>(store)) {
  if (!store) return;
  connect(store, &ComposerStore::flowsChanged, this, &InspectorFlowsTabModel::selectionChanged);
  connect(store, &ComposerStore::selectedFlowIDChanged, this, &InspectorFlowsTabModel::selectionChanged);
  connect(store, &ComposerStore::lastErrorChanged, this, &InspectorFlowsTabModel::alertChanged);
}

void InspectorFlowsTabModel::appeared() {
  if (!store_) return;
  store_->loadIfNeeded();
  if (!store_->selectedFlowID() && !store_->flows().empty()) store_->setSelectedFlowID(store_->flows().front().id);
}

bool InspectorFlowsTabModel::hasSelectedFlow() const { return store_ && store_->selectedFlow() != nullptr; }

QString InspectorFlowsTabModel::selectedFlowName() const {
  const ComposerFlow* flow = store_ ? store_->selectedFlow() : nullptr;
  return flow ? QString::fromStdString(flow->name) : QString();
}

QString InspectorFlowsTabModel::emptyDescription() const {
  return QStringLiteral(
      "A flow runs Composer requests in order. Values saved by one step are variables for the next, and a failed "
      "check stops the run.");
}

void InspectorFlowsTabModel::newFlow() {
  if (store_) store_->newFlow("New flow");
}

bool InspectorFlowsTabModel::alertShown() const { return store_ && store_->lastError().has_value(); }

QString InspectorFlowsTabModel::alertMessage() const {
  return store_ && store_->lastError() ? QString::fromStdString(*store_->lastError()) : QString();
}

void InspectorFlowsTabModel::dismissAlert() {
  if (store_) store_->setLastError(std::nullopt);
}

}  // namespace corvane
