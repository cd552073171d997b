#include "corvane/app/shell/MenuBarViewModel.hpp"

#include "corvane/app/shell/MenuCommands.hpp"
#include "corvane/app/shell/QtText.hpp"
#include "corvane/app/shell/SidebarContent.hpp"

namespace corvane {

MenuBarViewModel::MenuBarViewModel(AppModel* model, QObject* parent) : QObject(parent), model_(model) {
  connect(&model->protection(), &AppProtection::protectionStatusChanged, this, &MenuBarViewModel::changed);
  connect(&model->prompts(), &PromptCenter::pendingChanged, this, &MenuBarViewModel::changed);
  connect(&model->rules(), &RulesClient::settingsChanged, this, &MenuBarViewModel::changed);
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
