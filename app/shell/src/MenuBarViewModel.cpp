#include "corvane/app/shell/MenuBarViewModel.hpp"

#include "corvane/app/kit/PulseChart.hpp"
#include "corvane/app/shell/MenuCommands.hpp"
#include "corvane/app/shell/QtText.hpp"
#include "corvane/app/shell/SidebarContent.hpp"

namespace corvane {

MenuBarViewModel::MenuBarViewModel(AppModel* model, QObject* parent) : QObject(parent), model_(model) {
  connect(&model->protection(), &AppProtection::protectionStatusChanged, this, &MenuBarViewModel::changed);
  connect(&model->prompts(), &PromptCenter::pendingChanged, this, &MenuBarViewModel::changed);
  connect(&model->rules(), &RulesClient::settingsChanged, this, &MenuBarViewModel::changed);
  connect(&model->connectionLog(), &ConnectionLog::eventsChanged, this, [this] {
    if (tick_) refreshPulse();
  });
}

MenuBarViewModel::~MenuBarViewModel() { setPanelVisible(false); }

void MenuBarViewModel::setPanelVisible(bool visible) {
  if (visible == tick_.has_value() || !model_) return;
  const SchedulerPtr& scheduler = model_->environment().mainThread;
  if (!visible) {
    if (scheduler) scheduler->cancel(*tick_);
    tick_.reset();
    return;
  }
  QPointer<MenuBarViewModel> self(this);
  tick_ = scheduler->scheduleRepeating(pulseInterval, [self] {
    if (self) self->refreshPulse();
  });
  refreshPulse();
}

void MenuBarViewModel::refreshPulse() {
  if (!model_) return;
  QVariantList samples;
  for (const PulseSample& sample :
       PulseSample::series(model_->connectionLog().events(), model_->environment().clock->now(), pulseMinutes)) {
    samples.push_back(QVariantMap{{QStringLiteral("start"), sample.start.unixTime()},
                                  {QStringLiteral("verdict"), static_cast<int>(sample.verdict)},
                                  {QStringLiteral("count"), static_cast<qlonglong>(sample.count)}});
  }
  if (samples == pulse_) return;
  pulse_ = std::move(samples);
  Q_EMIT pulseChanged();
}

QString MenuBarViewModel::symbol() const {
  if (!model_) return {};
  return qText(menuBarSymbol(model_->prompts().pending().size(), model_->protection().protectionStatus()));
}

QString MenuBarViewModel::statusTitle() const { return model_ ? qText(model_->protection().statusTitle()) : QString(); }

QString MenuBarViewModel::statusSymbol() const {
  if (!model_) return {};
  return qText(sidebarStatus({model_->protection().protectionStatus()}).symbol);
}

bool MenuBarViewModel::promptsWaiting() const { return model_ && !model_->prompts().pending().empty(); }

QString MenuBarViewModel::waitingTitle() const {
  if (!promptsWaiting()) return {};
  return QString::number(model_->prompts().pending().size()) +
         QStringLiteral(" waiting for a decision. Show the prompt.");
}

void MenuBarViewModel::showWaitingPrompts() {
  if (promptsWaiting()) Q_EMIT showPromptPosted();
}

int MenuBarViewModel::statusSymbolTone() const {
  if (!model_) return 0;
  return static_cast<int>(sidebarStatus({model_->protection().protectionStatus()}).symbolTone);
}

}  // namespace corvane
