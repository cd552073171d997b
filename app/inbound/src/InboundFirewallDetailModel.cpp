#include "corvane/app/inbound/InboundFirewallDetailModel.hpp"

#include "corvane/app/inbound/InboundTexts.hpp"

namespace corvane {

InboundFirewallDetailModel::InboundFirewallDetailModel(ModuleManager* modules, QObject* parent)
    : QObject(parent), modules_(modules) {
  connect(modules_, &ModuleManager::listenersChanged, this, &InboundFirewallDetailModel::changed);
  connect(modules_, &ModuleManager::inboundBlocksChanged, this, &InboundFirewallDetailModel::changed);
}

QString InboundFirewallDetailModel::title() const {
  if (!modules_) return {};
  // Every entry as held, an expired one too until the next change prunes it.
  return QString::fromStdString(
      inboundDetailTitle(modules_->inboundBlocks().entries.size(), modules_->listeners().size()));
}

QString InboundFirewallDetailModel::subtitle() const {
  if (!modules_) return {};
  const std::vector<Listener>& listeners = modules_->listeners();
  return QString::fromStdString(inboundDetailSubtitle(listeners.size(), exposedCount(listeners)));
}

void InboundFirewallDetailModel::setGeekMode(bool geek) {
  if (geek == geekMode_) return;
  geekMode_ = geek;
  Q_EMIT changed();
}

void InboundFirewallDetailModel::appear() {
  if (modules_ && modules_->listeners().empty()) modules_->refreshListeners();
}

void InboundFirewallDetailModel::open() {
  if (geekMode_) Q_EMIT openRequested();
}

}  // namespace corvane
