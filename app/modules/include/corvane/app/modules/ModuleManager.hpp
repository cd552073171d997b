#pragma once
// The owner of the module centres that the filter link feeds and resends after each registration:
// the blocklist centre, the inbound port blocks, the DNS centre and the throttle centre; the link
// reaches them through LinkedModules. It also hears of every settings record the filter reports.
// Main thread.

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "corvane/app/blocklists/BlocklistCenter.hpp"
#include "corvane/app/blocklists/InboundBlockStore.hpp"
#include "corvane/app/dns/DNSCenter.hpp"
#include "corvane/app/filtercontrol/LinkedModules.hpp"
#include "corvane/app/filtercontrol/RulesClient.hpp"
#include "corvane/app/modules/CLIInstaller.hpp"
#include "corvane/app/modules/ModuleActivations.hpp"
#include "corvane/app/throttle/ThrottleCenter.hpp"
#include "corvane/app/traffic/DataBudgetCenter.hpp"
#include "corvane/platform/Clock.hpp"
#include "corvane/shared/dns/SystemResolvers.hpp"
#include "corvane/shared/protocol/FilterSettings.hpp"
#include "corvane/shared/records/InboundBlockList.hpp"

namespace corvane {

class ModuleManager : public LinkedModules, public FilterSettingsObserver {
  Q_OBJECT

 public:
  // Loads the inbound blocks from `inboundStore` and observes the settings `rules` receives, first
  // of its observers.
  ModuleManager(RulesClient* rules, ClockPtr clock, std::shared_ptr<SystemResolvers> resolvers,
                InboundBlockStore inboundStore, QObject* parent = nullptr);
  ~ModuleManager() override;

  // The settings the filter reported, kept for the module centres.
  void filterSettingsReported(const FilterSettings& settings) override;

  BlocklistCenter& blocklist() { return *blocklist_; }
  DNSCenter& dns() { return *dns_; }
  ThrottleCenter& throttle() { return *throttle_; }
  // The command-line tool's link; none until start-up hands it over.
  CLIInstaller* cliInstaller() const { return cliInstaller_.get(); }
  void setCLIInstaller(std::unique_ptr<CLIInstaller> installer) { cliInstaller_ = std::move(installer); }
  const InboundBlockStore& inboundBlockStore() const { return inboundStore_; }
  // The application's one data budget centre, handed over at start-up; it tracks traffic while
  // the data-budget module is enabled. None before.
  static constexpr const char* dataBudgetModule = "dataBudget";
  DataBudgetCenter* dataBudget() const { return dataBudget_.get(); }
  void setDataBudget(std::unique_ptr<DataBudgetCenter> center);

  // Installed by the filter client (installSenders).
  std::function<void(const std::vector<std::string>& domains)> trackerSender;
  std::function<void(const std::vector<InboundBlockList::Entry>& entries)> inboundSender;

  // The inbound port blocks, resent to the filter after each registration.
  const InboundBlockList& inboundBlocks() const override { return inboundBlocks_; }
  void setInboundBlocks(InboundBlockList blocks);

  // LinkedModules: the tracker and inbound senders are stored here, the index sender in the
  // blocklist centre; a flow goes to the DNS centre, then to the throttle centre; a DNS answer to
  // the DNS centre.
  void installSenders(Senders senders) override;
  void resendBlocklist() override;
  void observeFlow(const FlowEvent& flow) override;
  void recordDNSActivity(const DNSActivity& activity) override;

  // The installed and enabled modules. Nothing reads or writes the module file yet: every module
  // starts out neither installed nor enabled.
  const ModuleActivations& activations() const { return activations_; }
  // Notifies only when the value differs.
  void setActivations(ModuleActivations activations);

  // The settings record the filter reported last; none before the first.
  const std::optional<FilterSettings>& filterSettings() const { return filterSettings_; }

 Q_SIGNALS:
  void inboundBlocksChanged();
  void activationsChanged();
  // Each time the filter reports its settings.
  void filterSettingsReceived();

 private:
  QPointer<RulesClient> rules_;
  InboundBlockStore inboundStore_;
  QPointer<BlocklistCenter> blocklist_;
  QPointer<DNSCenter> dns_;
  QPointer<ThrottleCenter> throttle_;
  InboundBlockList inboundBlocks_;
  std::optional<FilterSettings> filterSettings_;
  ModuleActivations activations_;
  std::unique_ptr<CLIInstaller> cliInstaller_;
  std::unique_ptr<DataBudgetCenter> dataBudget_;
};

}  // namespace corvane
