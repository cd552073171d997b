#include "corvane/app/ModuleManager.hpp"

#include <utility>

namespace corvane {

ModuleManager::ModuleManager(RulesClient* rules, ClockPtr clock, std::shared_ptr<SystemResolvers> resolvers,
                             InboundBlockStore inboundStore, QObject* parent)
    : QObject(parent),
      rules_(rules),
      inboundStore_(std::move(inboundStore)),
      blocklist_(new BlocklistCenter(this)),
      dns_(new DNSCenter(std::move(resolvers), clock, this)),
      throttle_(new ThrottleCenter(clock, this)) {
  inboundBlocks_.entries = inboundStore_.load();

  QPointer<ModuleManager> self(this);
  blocklist_->sender = [self](const std::vector<std::string>& domains) {
    if (self && self->trackerSender) self->trackerSender(domains);
  };
  if (rules_) {
    rules_->settingsObserver = [self](const FilterSettings& settings) {
      if (!self) return;
      self->filterSettings_ = settings;
      Q_EMIT self->filterSettingsReceived();
    };
  }
}

ModuleManager::~ModuleManager() = default;

void ModuleManager::setInboundBlocks(InboundBlockList blocks) {
  if (blocks == inboundBlocks_) return;
  inboundBlocks_ = std::move(blocks);
  Q_EMIT inboundBlocksChanged();
}

}  // namespace corvane
