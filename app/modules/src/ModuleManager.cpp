#include "corvane/app/modules/ModuleManager.hpp"

#include <utility>

#include "corvane/app/modules/WifiNetworkMonitor.hpp"

namespace corvane {

ModuleManager::ModuleManager(FilterSettingsState* rules, Parts parts, QObject* parent)
    : LinkedModules(parent),
      rules_(rules),
      clock_(parts.clock),
      inboundStore_(std::move(parts.inboundStore)),
      activationsStore_(std::move(parts.activationsStore)),
      defaults_(std::move(parts.defaults)),
      demo_(parts.demo),
      runScan_(std::move(parts.runScan)),
      blocklist_(parts.blocklistSetup ? new BlocklistCenter(std::move(*parts.blocklistSetup), this)
                                      : new BlocklistCenter(this)),
      dns_(new DNSCenter(std::move(parts.resolvers), parts.clock, this)),
      throttle_(new ThrottleCenter(
          parts.throttleSetup ? std::move(*parts.throttleSetup) : ThrottleCenter::Setup{parts.clock, {}, {}, {}},
          this)),
      vpnKillSwitch_(new VPNKillSwitchCenter(
          rules, this,
          parts.killSwitchMonitor ? std::move(*parts.killSwitchMonitor)
                                  : VPNKillSwitchCenter::systemMonitor([this] { return &networkChanges(); }))),
      wifiGuard_(
          new WifiGuardCenter({rules, parts.connectionEvents, std::move(parts.wifiGuardStore),
                               parts.wifiMonitor ? std::move(*parts.wifiMonitor)
                                                 : WifiNetworkMonitor::factory([this] { return &networkChanges(); })},
                              this)),
      processGuard_(new ProcessGuardCenter(parts.demo, parts.guardConfigFile, this)),
      geo_(new GeoDatabaseManager(std::move(parts.geoDirectory), std::move(parts.geoSources), this)),
      agentPrices_(new AgentPriceCheckSwitch(this)) {
  connectionEvents_ = std::move(parts.connectionEvents);
  activations_ = activationsStore_.load();
  inboundBlocks_.entries = inboundStore_.load();
  // Demo mode shows the demo's desktop, never this machine's own sockets.
  if (demo_) {
    listenerScan = [] { return Listener::demo(); };
  } else {
    listenerScan = [] { return Listener::scan(); };
  }

  // Until the filter has reported its settings the application's copy holds defaults: sending it
  // would overwrite the filter's own. The two fields are then set on the first report instead.
  if (rules_ && rules_->hasFilterSettings()) {
    sendField(&FilterSettings::blockTrackers, isOn(ModuleID::trackerBlocker));
    sendField(&FilterSettings::blockInbound, isOn(ModuleID::inboundFirewall));
  }
  for (ModuleID id : {ModuleID::wifiGuard, ModuleID::vpnKillSwitch, ModuleID::processGuard, ModuleID::dnsControl,
                      ModuleID::throttle, ModuleID::geoLocation}) {
    applyCentre(id, isOn(id));
  }
  agentPrices_->setActive(isOn(ModuleID::inspector));

  QPointer<ModuleManager> self(this);
  blocklist_->sender = [self](const std::vector<std::string>& domains) {
    if (self && self->trackerSender) self->trackerSender(domains);
  };
  blocklist_->setModuleEnabled(isOn(ModuleID::trackerBlocker));
  if (rules_) rules_->addSettingsObserver(this);
}

NetworkChangeWatcher& ModuleManager::networkChanges() {
  if (!networkChanges_) networkChanges_ = std::make_unique<NetworkChangeWatcher>();
  return *networkChanges_;
}

ModuleManager::~ModuleManager() {
  if (rules_) rules_->removeSettingsObserver(this);
}

void ModuleManager::setCLIInstaller(std::unique_ptr<CLIInstaller> installer) {
  cliInstaller_ = std::move(installer);
  if (cliInstaller_) cliInstaller_->refreshStatus();
}

void ModuleManager::setDataBudget(std::unique_ptr<DataBudgetCenter> center) {
  dataBudgetCenter_ = std::move(center);
  DataBudgetCenter* kept = dataBudgetCenter_.get();
  setDataBudgetPort({kept ? std::function<void(bool)>([kept](bool on) { kept->setActive(on); }) : nullptr});
}

void ModuleManager::setDataBudgetPort(DataBudgetPort port) {
  dataBudget_ = std::move(port);
  if (dataBudget_.setActive) dataBudget_.setActive(isOn(ModuleID::dataBudget));
}

void ModuleManager::filterSettingsReported(const FilterSettings& settings) {
  const bool first = !filterSettings_;
  filterSettings_ = settings;
  if (first && rules_) {
    FilterSettings corrected = rules_->settings();
    corrected.blockTrackers = isOn(ModuleID::trackerBlocker);
    corrected.blockInbound = isOn(ModuleID::inboundFirewall);
    if (corrected != rules_->settings()) rules_->updateSettings(corrected);
  }
  migrateInspector(settings.inspector);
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
  // The stored lists are built into the index once the filter can be handed it.
  if (!blocklistStarted_ && blocklist_->hasStore()) {
    blocklistStarted_ = true;
    blocklist_->start(isOn(ModuleID::trackerBlocker));
  }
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
  Q_EMIT activationsChanged();
}

void ModuleManager::save() {
  // Demo mode shows a made-up set-up: the user's own record stays as it is.
  if (demo_) return;
  (void)activationsStore_.save(activations_);
}

void ModuleManager::sendField(bool FilterSettings::*field, bool value) {
  if (!rules_) return;
  FilterSettings changed = rules_->settings();
  changed.*field = value;
  rules_->updateSettings(changed);
}

void ModuleManager::install(ModuleID id) {
  if (ModuleManifest::manifest(id).availability != ModuleManifest::Availability::available) return;
  ModuleActivations changed = activations_;
  const std::string raw(rawValue(id));
  changed.installed.insert(raw);
  changed.enabled.insert(raw);
  setActivations(std::move(changed));
  save();
  apply(id);
  if (id == ModuleID::trackerBlocker) blocklist_->moduleInstalled();
}

bool ModuleManager::liftsKillSwitchFirst(ModuleID id, bool on, void (ModuleManager::*then)(ModuleID)) {
  if (id != ModuleID::vpnKillSwitch || on || !vpnKillSwitch_->isBlocking()) return false;
  // The module stays on until the filter took the lifted block; then the switch goes on as asked.
  const QPointer<ModuleManager> self(this);
  vpnKillSwitch_->switchOff([self, id, then] {
    if (self) (self->*then)(id);
  });
  return true;
}

void ModuleManager::switchOff(ModuleID id) { setEnabled(id, false); }

void ModuleManager::setEnabled(ModuleID id, bool on) {
  if (isOn(id) && liftsKillSwitchFirst(id, on, &ModuleManager::switchOff)) return;
  const bool wasOn = isOn(id);
  ModuleActivations changed = activations_;
  const std::string raw(rawValue(id));
  if (changed.installed.contains(raw)) {
    if (on) {
      changed.enabled.insert(raw);
    } else {
      changed.enabled.erase(raw);
    }
  }
  setActivations(std::move(changed));
  save();
  apply(id);
  if (id == ModuleID::trackerBlocker && !wasOn) updateBlocklistsOnSwitchOn();
}

void ModuleManager::updateBlocklistsOnSwitchOn() {
  // Lists kept while the module was off may be old by now; the launch switch is the user's word on
  // whether they are fetched without asking. An install downloads them whatever it says.
  if (isOn(ModuleID::trackerBlocker) && blocklist_->autoUpdate()) blocklist_->updateAll();
}

void ModuleManager::setEnabledQuietly(const std::vector<std::pair<ModuleID, bool>>& switches,
                                      FilterSettings& settings) {
  const bool blocklistWasOn = isOn(ModuleID::trackerBlocker);
  ModuleActivations changed = activations_;
  for (const auto& [id, on] : switches) {
    // A blocking kill switch goes off on its own, once the filter took it.
    if (isOn(id) && liftsKillSwitchFirst(id, on, &ModuleManager::switchOff)) continue;
    const std::string raw(rawValue(id));
    if (!changed.installed.contains(raw)) continue;
    if (on) {
      changed.enabled.insert(raw);
    } else {
      changed.enabled.erase(raw);
    }
  }
  setActivations(std::move(changed));
  save();
  settings.blockTrackers = isOn(ModuleID::trackerBlocker);
  settings.blockInbound = isOn(ModuleID::inboundFirewall);
  for (const auto& [id, on] : switches) {
    (void)on;
    if (id == ModuleID::trackerBlocker) {
      blocklist_->setModuleEnabled(isOn(id));
      if (!blocklistWasOn) updateBlocklistsOnSwitchOn();
    } else if (id != ModuleID::inboundFirewall) {
      apply(id);
    }
  }
}

void ModuleManager::remove(ModuleID id) {
  if (liftsKillSwitchFirst(id, false, &ModuleManager::remove)) return;
  ModuleActivations changed = activations_;
  const std::string raw(rawValue(id));
  changed.installed.erase(raw);
  changed.enabled.erase(raw);
  setActivations(std::move(changed));
  save();
  if (id == ModuleID::processGuard) {
    processGuard_->deactivateUnit();
    return;
  }
  if (id == ModuleID::geoLocation) {
    geo_->cancelDownload();
    geo_->setInstallation(std::nullopt);
    geo_->removeDatabase(geo_->directory());
  }
  apply(id);
}

void ModuleManager::applyCentre(ModuleID id, bool on) {
  switch (id) {
    case ModuleID::vpnKillSwitch: vpnKillSwitch_->setActive(on); break;
    case ModuleID::wifiGuard: wifiGuard_->setActive(on); break;
    case ModuleID::dataBudget:
      if (dataBudget_.setActive) dataBudget_.setActive(on);
      break;
    case ModuleID::processGuard: processGuard_->setActive(on); break;
    case ModuleID::dnsControl: dns_->setActive(on); break;
    case ModuleID::throttle: throttle_->setActive(on); break;
    case ModuleID::geoLocation: geo_->setActive(on); break;
    default: break;
  }
}

void ModuleManager::apply(ModuleID id) {
  const bool on = isOn(id);
  switch (id) {
    case ModuleID::trackerBlocker:
      sendField(&FilterSettings::blockTrackers, on);
      blocklist_->setModuleEnabled(on);
      break;
    case ModuleID::inboundFirewall: sendField(&FilterSettings::blockInbound, on); break;
    case ModuleID::sceneProfiles: break;
    case ModuleID::terminalMonitor: applyTerminalMonitor(); break;
    case ModuleID::inspector:
      agentPrices_->setActive(on);
      if (!on && rules_ && rules_->settings().inspector.enabled) {
        InspectorSettings off = rules_->settings().inspector;
        off.enabled = false;
        rules_->applyInspector(off);
      }
      break;
    default: applyCentre(id, on); break;
  }
}

void ModuleManager::applyTerminalMonitor() {
  if (!cliInstaller_) return;
  if (!isOn(ModuleID::terminalMonitor)) {
    (void)cliInstaller_->uninstall();
    return;
  }
  if (cliInstaller_->install()) return;
  ModuleActivations changed = activations_;
  changed.enabled.erase(std::string(rawValue(ModuleID::terminalMonitor)));
  setActivations(std::move(changed));
  save();
}

void ModuleManager::enableInspector() {
  if (isOn(ModuleID::inspector)) return;
  ModuleActivations changed = activations_;
  const std::string raw(rawValue(ModuleID::inspector));
  changed.installed.insert(raw);
  changed.enabled.insert(raw);
  setActivations(std::move(changed));
  save();
  agentPrices_->setActive(true);
}

void ModuleManager::migrateInspector(const InspectorSettings& settings) {
  if (!defaults_) return;
  if (defaults_->boolValue(inspectorMigratedKey).value_or(false)) return;
  (void)defaults_->setBool(inspectorMigratedKey, true);
  if (isInstalled(ModuleID::inspector)) return;
  if (!settings.enabled && settings.apps.empty()) return;
  ModuleActivations changed = activations_;
  const std::string raw(rawValue(ModuleID::inspector));
  changed.installed.insert(raw);
  changed.enabled.insert(raw);
  setActivations(std::move(changed));
  save();
  agentPrices_->setActive(true);
}

std::optional<InboundBlockList::Entry> ModuleManager::inboundBlock(const Listener& listener) const {
  const Date now = clock_->now();
  for (const InboundBlockList::Entry& entry : inboundBlocks_.entries) {
    if (entry.port != listener.port || entry.proto != listener.proto) continue;
    if (entry.until && *entry.until <= now) return std::nullopt;
    return entry;
  }
  return std::nullopt;
}

void ModuleManager::updateInboundBlock(bool blocked, std::uint16_t port, TransportProtocol proto,
                                       std::optional<Date> until) {
  // Two observed changes, so views redraw after each: the expired blocks go, then this one.
  InboundBlockList next = inboundBlocks_;
  next.removeExpired(clock_->now());
  setInboundBlocks(next);
  next.update(blocked, port, proto, until);
  setInboundBlocks(std::move(next));
  (void)inboundStore_.save(inboundBlocks_.entries);
  if (inboundSender) inboundSender(inboundBlocks_.entries);
  sendField(&FilterSettings::blockInbound, isOn(ModuleID::inboundFirewall));
}

void ModuleManager::refreshListeners() {
  if (scanningListeners_) return;
  scanningListeners_ = true;
  Q_EMIT scanningListenersChanged();
  QPointer<ModuleManager> self(this);
  auto done = [self](std::vector<Listener> rows) {
    if (!self) return;
    if (rows != self->listeners_) {
      self->listeners_ = std::move(rows);
      Q_EMIT self->listenersChanged();
    }
    self->scanningListeners_ = false;
    Q_EMIT self->scanningListenersChanged();
  };
  if (runScan_) {
    runScan_(listenerScan, std::move(done));
  } else {
    done(listenerScan());
  }
}

}  // namespace corvane
