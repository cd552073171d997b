#include "corvane/app/modules/ModuleManager.hpp"

#include <utility>

namespace corvane {

ModuleManager::ModuleManager(RulesClient* rules, ClockPtr clock, std::shared_ptr<SystemResolvers> resolvers,
                             InboundBlockStore inboundStore, QObject* parent)
    : LinkedModules(parent),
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
  if (rules_) rules_->addSettingsObserver(this);
}

ModuleManager::~ModuleManager() {
  if (rules_) rules_->removeSettingsObserver(this);
}

void ModuleManager::filterSettingsReported(const FilterSettings& settings) {
  filterSettings_ = settings;
  Q_EMIT filterSettingsReceived();
}

void ModuleManager::setInboundBlocks(InboundBlockList blocks) {
  if (blocks == inboundBlocks_) return;
  inboundBlocks_ = std::move(blocks);
  Q_EMIT inboundBlocksChanged();
}

void ModuleManager::installSenders(Senders senders) {
  trackerSender = std::move(senders.tracker);
  blocklist().indexSender = std::move(senders.index);
  inboundSender = std::move(senders.inbound);
}

void ModuleManager::resendBlocklist() { blocklist().resendToFilter(); }

void ModuleManager::observeFlow(const FlowEvent& flow) {
  QPointer<ModuleManager> self(this);
  dns().observeFlow(flow);
  // The DNS centre may have let go of the manager meanwhile.
  if (self) throttle().observeFlow(flow);
}

void ModuleManager::recordDNSActivity(const DNSActivity& activity) { dns().recordActivity(activity); }

void ModuleManager::setActivations(ModuleActivations activations) {
  if (activations == activations_) return;
  activations_ = std::move(activations);
  if (dataBudget_) dataBudget_->setActive(activations_.enabled.contains(dataBudgetModule));
  Q_EMIT activationsChanged();
}

void ModuleManager::setDataBudget(std::unique_ptr<DataBudgetCenter> center) {
  dataBudget_ = std::move(center);
  if (dataBudget_) dataBudget_->setActive(activations_.enabled.contains(dataBudgetModule));
}

}  // namespace corvane
