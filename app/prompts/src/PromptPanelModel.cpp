#include "corvane/app/prompts/PromptPanelModel.hpp"

namespace corvane {

PromptPanelModel::PromptPanelModel(Inputs inputs, QObject* parent) : QObject(parent), inputs_(std::move(inputs)) {
  coalesce_.setSingleShot(true);
  coalesce_.setInterval(0);
  connect(&coalesce_, &QTimer::timeout, this, &PromptPanelModel::recompute);
  if (inputs_.prompts) connect(inputs_.prompts, &PromptCenter::pendingChanged, this, &PromptPanelModel::refresh);
  if (inputs_.connectionLog) {
    connect(inputs_.connectionLog, &ConnectionLog::eventsChanged, this, &PromptPanelModel::refresh);
  }
  recompute();
}

void PromptPanelModel::refresh() {
  if (!coalesce_.isActive()) coalesce_.start();
}

void PromptPanelModel::flush() {
  if (!coalesce_.isActive()) return;
  coalesce_.stop();
  recompute();
}

void PromptPanelModel::recompute() {
  const std::vector<PromptRequest> empty;
  const std::vector<PromptRequest>& pending = inputs_.prompts ? inputs_.prompts->pending() : empty;
  if (pending.empty()) {
    if (!prompt_) return;
    // The old model goes after the view has let go of it.
    prompt_.release()->deleteLater();
    Q_EMIT promptChanged();
    return;
  }
  const PromptRequest& front = pending.front();
  PromptViewModel::Inputs values;
  values.queue = static_cast<int>(pending.size());
  values.simple = inputs_.simpleMode ? inputs_.simpleMode() : true;
  values.history = PromptHistory::collect(
      front.event.app, inputs_.connectionLog ? inputs_.connectionLog->events() : std::vector<FlowEvent>{},
      front.event.id);
  for (std::size_t i = 1; i < pending.size(); ++i) values.waiting.push_back(pending[i].event.app);
  values.reAsk = inputs_.reAsk ? inputs_.reAsk() : 300;
  if (inputs_.prompts) values.viewer = inputs_.prompts->viewer();
  values.programEntries = inputs_.programEntries;

  if (prompt_ && prompt_->request().id == front.id) {
    prompt_->setInputs(std::move(values));
    return;
  }
  const Uuid id = front.id;
  QPointer<PromptCenter> prompts = inputs_.prompts;
  auto decide = [prompts, id](const PromptDecision& decision) {
    if (prompts) prompts->resolve(id, decision);
  };
  if (prompt_) prompt_.release()->deleteLater();
  prompt_ = std::make_unique<PromptViewModel>(front, std::move(values), inputs_.clock, decide);
  Q_EMIT promptChanged();
}

void PromptPanelModel::reportSize(double width, double height) {
  const QSizeF size(width, height);
  if (size == reported_) return;
  reported_ = size;
  if (onSize) onSize(size);
}

}  // namespace corvane
