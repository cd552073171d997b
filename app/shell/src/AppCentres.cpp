#include "corvane/app/shell/AppCentres.hpp"

#include <unistd.h>
#include <QCoreApplication>
#include <QMetaObject>

#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>

#include "corvane/app/inspector/agents/InterpreterScripts.hpp"
#include "corvane/app/lan/AvahiBonjour.hpp"
#include "corvane/app/lan/LANNetworkReader.hpp"
#include "corvane/app/lan/LANSystemWatch.hpp"
#include "corvane/app/shell/FilterCrashWatchLink.hpp"
#include "corvane/app/shell/NoticeAlert.hpp"
#include "corvane/app/traffic/DataBudgetDemo.hpp"
#include "corvane/app/traffic/DesktopNotificationService.hpp"
#include "corvane/app/traffic/TrafficFiles.hpp"
#include "corvane/platform/SystemResolverSource.hpp"
#include "corvane/platform/interfaces/InterfaceReader.hpp"
#include "corvane/platform/linux/Paths.hpp"
#include "corvane/platform/linux/Threads.hpp"
#include "corvane/shared/managed/ManagedSettings.hpp"

namespace corvane {

AppCentres::AppCentres(Parts parts, bool isDemo, Environment environment)
    : isDemo_(isDemo),
      environment_(std::move(environment)),
      connectionLog_(std::move(parts.connectionLog)),
      prompts_(std::move(parts.prompts)),
      rules_(std::move(parts.rules)),
      inspectorProxy_(std::move(parts.inspectorProxy)),
      devices_(std::move(parts.devices)),
      trafficFeed_(std::move(parts.trafficFeed)),
      client_(std::move(parts.client)),
      rulesLink_(std::move(parts.rulesLink)),
      controller_(std::move(parts.controller)) {
  const ClockPtr& clock = environment_.clock;
  std::shared_ptr<SystemResolvers> resolvers = environment_.resolvers;
  if (!resolvers) throw std::invalid_argument("The application model needs the system's resolvers.");
  modules_ = std::make_unique<ModuleManager>(&rules_->filterSettings(), moduleManagerParts(std::move(resolvers)));
  // The packaged tool only, wherever this copy of the application runs from.
  modules_->setCLIInstaller(makeCLIInstaller());
  // The DNS centre's helper (systemd through pkexec), stored settings and system readings.
  modules_->dns().configure(DNSCenter::installedSetup(isDemo_, &rules_->rulesState(), environment_.defaults, clock,
                                                      environment_.privilegedCommands));
  // The blocked-launch notices' switch survives a restart.
  modules_->processGuard().setDefaults(environment_.defaults);
  modules_->processGuard().setProgramEntries(environment_.programEntries);
  if (!isDemo_) {
    guardClient_ = std::make_unique<GuardClient>(&modules_->processGuard(), GuardClient::installedSetup());
    guardUnit_ = std::make_unique<GuardUnit>(&modules_->processGuard(), environment_.daemonServices);
  }
  setUpDataBudget();
  setUpDeviceMonitor();
  sceneProfiles_ = std::make_unique<SceneProfilesManager>(
      &rules_->filterSettings(), modules_.get(), environment_.sceneProfilesStore.value_or(SceneProfilesStore(clock)),
      isDemo_);
  setUpLANMonitor();
  setUpTraffic();
  setUpManaged();
  launchAtLogin_ = std::make_unique<LaunchAtLogin>(isDemo_, environment_.defaults, environment_.loginItems);
  launchAtLogin_->applyFirstRunDefault(controller_->programFolder());
  setUpCrashGuard();
  startManaged();
  startLANMonitor();
  if (!isDemo_) checkFilterVersion();
  if (isDemo_) setUpDemo();
  setUpInspectorStore(isDemo_ ? demoInspector_ : std::move(parts.inspectorFeed));
  inspectorRuleState_ = isDemo_ ? std::make_shared<DemoInspectorRuleState>(environment_.mainThread, clock)
                                : std::move(parts.inspectorRuleState);
  reportInspectorProxyFailures();
}

std::unique_ptr<CLIInstaller> AppCentres::makeCLIInstaller() const {
  if (!isDemo_) return std::make_unique<CLIInstaller>(environment_.privilegedCommands);
  // Demo mode changes nothing on this computer, even where it could write the shell's folder (as
  // root): its link lives in this user's private folder, or nowhere it may write.
  std::filesystem::path link = std::filesystem::path(CLIInstall::linkPath);
  bool writable = false;
  if (const auto folder = paths::privateDirectory()) {
    link = *folder / "demo-bin" / "corvanectl";
    std::error_code error;
    std::filesystem::create_directories(link.parent_path(), error);
    writable = !error;
  }
  auto installer = std::make_unique<CLIInstaller>(environment_.privilegedCommands, CLIInstall::packagedToolPath, link);
  if (!writable) installer->isWritable = [](const std::filesystem::path&) { return false; };
  return installer;
}

void AppCentres::setUpInspectorStore(InspectorSessionFeedPtr feed) {
  InspectorStore::Options options;
  options.feed = std::move(feed);
  options.mainThread = environment_.mainThread;
  options.clock = environment_.clock;
  if (demoAuthority_) {
    options.trust = demoAuthority_->trust();
  } else if (environment_.inspectorTrust) {
    options.trust = environment_.inspectorTrust;
  } else if (environment_.privilegedCommands) {
    options.trust =
        std::make_shared<const CATrustInstaller>(environment_.privilegedCommands, CATrustInstaller::installedPlaces());
  }
  InspectorAnalysis::Options analysis;
  analysis.feed = options.feed;
  // Demo mode keeps the month's agent costs to itself, as it writes nothing of real use.
  if (!isDemo_) analysis.defaults = environment_.defaults;
  analysis.clock = environment_.clock;
  // The demo's processes are not this machine's: its pids name nothing here.
  if (!isDemo_) {
    analysis.scripts = [scripts = InterpreterScripts::ofThisMachine()](const AppIdentity& app, std::int32_t pid,
                                                                       Date started) {
      return scripts->script(app, pid, started);
    };
  }
  inspectorStore_ = std::make_unique<InspectorStore>(std::move(options));
  inspectorAnalysis_ = std::make_unique<InspectorAnalysis>(std::move(analysis));
}

void AppCentres::setUpTraffic() {
  const ClockPtr& clock = environment_.clock;
  ThroughputMonitor::Links links;
  links.clock = clock;
  links.scheduler = environment_.mainThread;
  links.programEntries = environment_.programEntries;
  if (isDemo_) {
    // Demo data never reaches the stored history of real use: demo mode writes nothing.
    links.demoReader = [clock] { return std::optional(ThroughputMonitor::demoSnapshot(clock->now())); };
    throughput_ = std::make_unique<ThroughputMonitor>(std::move(links));
    throughput_->fillWithDemoData(clock->now());
    interfaces_ =
        std::make_unique<InterfaceMonitor>(InterfaceMonitor::demoReader(clock), clock, environment_.mainThread);
  } else {
    const auto folder = trafficGroupFolder();
    auto store = folder ? std::make_shared<TrafficHistoryStore>(*folder / "traffic-history.json", clock) : nullptr;
    links.feed = trafficFeed_.get();
    links.loadHistory = [store](std::function<void(TrafficHistory)> done) {
      QCoreApplication* application = QCoreApplication::instance();
      if (!store || application == nullptr) return done(TrafficHistory{});
      // Read off the main thread; adopted on it.
      std::thread reader([store, done = std::move(done), context = QPointer<QCoreApplication>(application)] {
        TrafficHistory loaded = store->load();
        if (context) {
          QMetaObject::invokeMethod(
              context, [done, loaded = std::move(loaded)]() mutable { done(std::move(loaded)); }, Qt::QueuedConnection);
        }
      });
      nameThread(reader, "traffic history");
      reader.detach();
    };
    links.readHistory = [store] { return store ? store->load() : TrafficHistory{}; };
    // Saves run one at a time on a thread of their own and the one at quit on the main thread;
    // each is numbered, so an older one that comes late never replaces a newer file.
    struct Saves {
      std::mutex mutex;
      std::uint64_t asked = 0;
      std::uint64_t written = 0;
    };
    const auto saves = std::make_shared<Saves>();
    const auto save = [store, saves](const TrafficHistory& history, std::uint64_t number) {
      const std::lock_guard lock(saves->mutex);
      if (number < saves->written) return true;
      if (!store || !store->save(history)) return false;
      saves->written = number;
      return true;
    };
    links.writeHistory = [save, saves](const TrafficHistory& history) { return save(history, ++saves->asked); };
    links.saveHistory = [save, saves](TrafficHistory history, std::function<void(bool)> done) {
      QCoreApplication* application = QCoreApplication::instance();
      if (application == nullptr) return done(save(history, ++saves->asked));
      std::thread writer([save, number = ++saves->asked, history = std::move(history), done = std::move(done),
                          context = QPointer<QCoreApplication>(application)] {
        const bool written = save(history, number);
        if (context)
          QMetaObject::invokeMethod(
              context, [done, written] { done(written); }, Qt::QueuedConnection);
      });
      nameThread(writer, "traffic history");
      writer.detach();
    };
    throughput_ = std::make_unique<ThroughputMonitor>(std::move(links));
    interfaces_ =
        std::make_unique<InterfaceMonitor>([] { return InterfaceReader::read(); }, clock, environment_.mainThread);
    if (QCoreApplication* application = QCoreApplication::instance()) {
      connect(application, &QCoreApplication::aboutToQuit, this,
              [monitor = QPointer<ThroughputMonitor>(throughput_.get())] {
                if (monitor) monitor->handleTermination();
              });
    }
  }
  throughput_->start();
}

ModuleManager::Parts AppCentres::moduleManagerParts(std::shared_ptr<SystemResolvers> resolvers) {
  const ClockPtr& clock = environment_.clock;
  ModuleManager::Parts parts{clock,
                             std::move(resolvers),
                             environment_.inboundBlockStore.value_or(InboundBlockStore(clock)),
                             environment_.moduleActivationsStore.value_or(ModuleActivationsStore(clock)),
                             environment_.defaults,
                             {},
                             environment_.geoDirectory,
                             isDemo_,
                             {}};
  if (parts.geoDirectory.empty()) {
    if (auto group = paths::applicationGroupDirectory()) parts.geoDirectory = *group / "GeoIP";
  }
  if (auto group = paths::applicationGroupDirectory()) parts.guardConfigFile = *group / "guard-config.json";
  // The demo writes nothing: its trusted networks live in memory.
  if (!isDemo_) parts.wifiGuardStore = WifiGuardStore(clock);
  parts.throttleSetup =
      ThrottleCenter::installedSetup(isDemo_, clock, environment_.mainThread, environment_.privilegedCommands);
  // The demo's kill switch follows no tunnel of this machine's; its screens hand it readings.
  if (isDemo_) parts.killSwitchMonitor = VPNKillSwitchCenter::MonitorFactory{};
  // The installed application keeps its blocklists in its group folder and updates them from the
  // signed feed; the demo shows the ones it is handed.
  if (!isDemo_) {
    const UserDefaultsPtr defaults = environment_.defaults;
    std::optional<BlocklistCenter::Setup> setup = BlocklistCenter::installedSetup(
        [defaults] { return defaults && defaults->boolValue("corvane.trackerAutoUpdate").value_or(false); },
        [defaults](bool on) {
          if (defaults) (void)defaults->setBool("corvane.trackerAutoUpdate", on);
        });
    if (setup) {
      setup->mainThread = environment_.mainThread;
      // Reading, hashing and compiling lists of a million names: a thread of its own per job.
      setup->background = [](std::function<void()> work) {
        std::thread worker([work = std::move(work)] { (void)runTask("quillot.corvane.blocklists", work); });
        nameThread(worker, "quillot.corvane.blocklists");
        worker.detach();
      };
      parts.blocklistSetup = std::move(setup);
    }
  }
  parts.connectionEvents = [log = QPointer<ConnectionLog>(connectionLog_.get())] {
    return log ? log->events() : std::vector<FlowEvent>{};
  };
  // The scan reads every process's descriptors: a thread of its own, its rows back on the main
  // thread through the scheduler.
  parts.runScan = [mainThread = environment_.mainThread](std::function<std::vector<Listener>()> scan,
                                                         std::function<void(std::vector<Listener>)> done) {
    std::thread worker([mainThread, scan = std::move(scan), done = std::move(done)]() mutable {
      std::vector<Listener> rows;
      (void)runTask("quillot.corvane.listeners", [&] { rows = scan(); });
      mainThread->post([done = std::move(done), rows = std::move(rows)]() mutable { done(std::move(rows)); });
    });
    nameThread(worker, "quillot.corvane.listeners");
    worker.detach();
  };
  return parts;
}

void AppCentres::reportInspectorProxyFailures() {
  // The Inspector's proxy is switched as a consequence of settings the filter reported, with no
  // view waiting on it, so a failure is shown where the user sees it at once.
  connect(&inspectorProxy(), &InspectorProxyController::failed, this, [this](const QString& message) {
    const AlertPresenterPtr alerts = crashGuard_ ? crashGuard_->alerts : nullptr;
    if (!alerts) return;
    alerts->present(inspectorProxyFailureAlert(message.toStdString()), [](std::size_t) {});
  });
}

NoticeAlert AppCentres::inspectorProxyFailureAlert(const std::string& sentence) {
  return NoticeAlert{NoticeAlert::Style::warning, "The Inspector was not switched", sentence, {"OK"}};
}

AppCentres::~AppCentres() {
  if (lanStart_) environment_.mainThread->cancel(*lanStart_);
  if (rules_) rules_->removeSettingsObserver(managed_.get());
}

void AppCentres::startManaged() {
  ManagedSettingsCenter::Watch watch;
  watch.scheduler = environment_.mainThread;
  watch.clock = environment_.clock;
  watch.controller = controller_.get();
  // Switching the filter on writes root's content-filter configuration: only where this process
  // may write it without a password (root's own session), never through a prompt from a timer.
  watch.reenableWithoutPrompt = [] { return ::access(paths::etcDirectory().c_str(), W_OK) == 0; };
  if (environment_.defaults) watch.defaultsFile = environment_.defaults->file();
  managed_->start(std::move(watch), isDemo_);
}

void AppCentres::setUpManaged() {
  managed_ = std::make_unique<ManagedSettingsCenter>(&rules_->filterSettings(), &rules_->organizationRulesState(),
                                                     &rules_->crashResponseState(), environment_.defaults,
                                                     environment_.managedPreferences.value_or(ManagedPreferences()));
  if (isDemo_) return;
  managed_->apply(ManagedSettings::load(managed_->preferences()));
  managed_->settings().logProblems();
  // After the module manager, which observes from its start.
  rules_->addSettingsObserver(managed_.get());
  managed_->enforce();
}

void AppCentres::setUpCrashGuard() {
  CrashGuard::Environment guard;
  guard.mainThread = environment_.mainThread;
  guard.clock = environment_.clock;
  guard.defaults = environment_.defaults;
  guard.build = environment_.buildVersion;
  guard.bootTime = environment_.bootTime;
  guard.quitRecord = environment_.quitRecord;
  guard.activities = environment_.activities;
  guard.report = environment_.report;
  CrashWatchLinkPtr crashWatch;
  if (client_) crashWatch = std::make_shared<FilterCrashWatchLink>(client_.get(), rulesLink_.get());
  crashGuard_ = std::make_unique<CrashGuard>(std::move(crashWatch), &rules_->filterSettings(),
                                             &rules_->crashResponseState(), isDemo_, std::move(guard));
  // Each check-in's answer tells the filter controller whether the filter runs; a due re-check is
  // another check-in. The report's environment lines and the way to the settings are the root
  // model's, which gives them before anything asks.
  const QPointer<AppCentres> self(this);
  crashGuard_->onStatus = [self](const CrashWatchStatus& status) {
    if (!self) return;
    self->controller_->updateHealth(status.filterRunning, [self] {
      if (self && self->client_) self->crashGuard_->checkIn();
    });
  };
  crashGuard_->isManaged = [self] { return self && self->managed_->settings().holdsCrashResponse(); };
  crashGuard_->presence = environment_.presence;
  connect(crashGuard_.get(), &CrashGuard::statusChanged, lan_.get(), &LANMonitor::refreshProbing);
  crashGuard_->start();
}

DesktopNotifierPtr AppCentres::desktopNotifier() {
  if (environment_.desktopNotifier) return *environment_.desktopNotifier;
  if (isDemo_) return nullptr;
  if (!desktopNotifier_) desktopNotifier_ = std::make_shared<DesktopNotificationService>();
  return desktopNotifier_;
}

void AppCentres::setUpDeviceMonitor() {
  if (isDemo_ || !devices_->monitor()) return;
  devices_->setNotifier(std::make_unique<DeviceNotifier>(desktopNotifier(), environment_.defaults));
  devices_->startMonitoring();
}

void AppCentres::setUpLANMonitor() {
  if (isDemo_) {
    // The demo devices, remembered and read on this clock; nothing written, nothing posted.
    LANMonitor::Settings demo;
    demo.clock = environment_.clock;
    lan_ = std::make_unique<LANMonitor>(isDemo_, std::move(demo));
    return;
  }
  LANMonitor::Settings lan;
  lan.clock = environment_.clock;
  lan.defaults = environment_.defaults.get();
  if (environment_.lanReader) {
    lan.reader = *environment_.lanReader;
  } else {
    // The filter's word at the latest check-in: its probes would otherwise be prompts about Corvane.
    const QPointer<AppCentres> self(this);
    lan.probing = [self] {
      const std::optional<CrashWatchStatus>* status =
          self && self->crashGuard_ ? &self->crashGuard_->status() : nullptr;
      if (!status || !*status || !(*status)->lanScanPasses) return LANProbing::withheldUnknown;
      return *(*status)->lanScanPasses ? LANProbing::sent : LANProbing::withheldByFilter;
    };
    LANNetworkReaderSettings reading{environment_.clock, std::make_shared<ReverseDNSCache>()};
    // Bonjour names come from Avahi; without it the devices go unnamed by their announcements.
    lan.bonjour =
        std::make_shared<BonjourBrowser>(std::make_shared<AvahiBonjourPlatform>(QDBusConnection::systemBus()));
    reading.bonjour = lan.bonjour;
    reading.probes = [probing = lan.probing] { return probing() == LANProbing::sent; };
    lan.reader = liveLANReader(std::move(reading));
    lan.observe = &LANSystemWatch::observe;
  }
  lan.timers = environment_.mainThread;
  lan.store = LANKnownStore::file(LANKnownStore::standardFile(), environment_.clock);
  lan.notifier = std::make_shared<LANDeviceNotifier>(desktopNotifier(), environment_.defaults);
  lan_ = std::make_unique<LANMonitor>(isDemo_, std::move(lan));
  // Seen times and addresses are written at most every ten minutes: what is left goes at the quit.
  if (QCoreApplication* application = QCoreApplication::instance()) {
    connect(application, &QCoreApplication::aboutToQuit, this, [monitor = QPointer<LANMonitor>(lan_.get())] {
      if (monitor) monitor->flushIfNeeded();
    });
  }
}

void AppCentres::startLANMonitor() {
  if (isDemo_) {
    lan_->start();
    return;
  }
  const QPointer<AppCentres> self(this);
  lanStart_ = environment_.mainThread->scheduleAfter(lanStartDelay, [self] {
    if (!self) return;
    self->lanStart_.reset();
    self->lan_->start();
  });
}

void AppCentres::checkFilterVersion() {
  const std::optional<std::string> stored = environment_.defaults->stringValue(activatedFilterVersionKey);
  if (stored == environment_.buildVersion) return;
  (void)environment_.defaults->setString(activatedFilterVersionKey, environment_.buildVersion);
  controller_->activate();
}

void AppCentres::setUpDataBudget() {
  if (!trafficFeed_) return;
  DataBudgetCenter::Parts parts;
  parts.feed = trafficFeed_.get();
  parts.clock = environment_.clock;
  parts.programEntries = environment_.programEntries;
  if (isDemo_) {
    parts.read = [clock = environment_.clock] { return demoDataBudgetState(clock->now(), systemBudgetCalendar()); };
    parts.write = [](const DataBudgetState&) { return true; };
  } else {
    auto store =
        std::make_shared<DataBudgetStore>(environment_.dataBudgetStore.value_or(DataBudgetStore(environment_.clock)));
    parts.read = [store] { return store->load(); };
    parts.write = [store](const DataBudgetState& state) { return store->save(state); };
  }
  parts.notifier = desktopNotifier();
  // One notifier for every area's alerts.
  modules_->processGuard().setNotifier(parts.notifier);
  modules_->wifiGuard().setNotifier(parts.notifier);
  modules_->setDataBudget(std::make_unique<DataBudgetCenter>(std::move(parts)));
}

void AppCentres::setUpDemo() {
  const UserDefaults& defaults = *environment_.defaults;
  demo_ = std::make_unique<DemoEngine>(
      connectionLog_.get(), rules_.get(), prompts_.get(),
      std::make_unique<DemoDevices>(devices_.get(), environment_.mainThread, environment_.clock, environment_.defaults),
      environment_.mainThread, environment_.clock, environment_.defaults, DemoEngine::Generator(environment_.demoSeed));
  // The demo's root authority is ready and trusted from the start, as after the set-up's
  // certificate step (its sessions are decrypted);
  // its sessions come from the engine as it runs.
  demoAuthority_ =
      std::make_unique<DemoInspectorAuthority>(environment_.clock->now(), DemoInspectorAuthority::Trust::trusted);
  demoInspector_ = std::make_shared<DemoInspectorFeed>(environment_.mainThread, demoAuthority_->status());
  demo_->attachInspector(demoInspector_);
  demo_->start();
  if (defaults.boolValue(demoLockKey).value_or(false)) {
    FilterSettings changed = rules_->settings();
    changed.networkLock = true;
    rules_->updateSettings(changed);
  }
  if (defaults.boolValue(demoTravelKey).value_or(false)) {
    FilterSettings changed = rules_->settings();
    changed.travelMode = true;
    rules_->updateSettings(changed);
  }
  if (defaults.boolValue(demoNoPromptKey).value_or(false)) {
    const std::vector<PromptRequest> pending = prompts_->pending();
    for (const PromptRequest& request : pending) prompts_->remove(request.id);
  }
}

void AppCentres::applicationBecameActive() {
  if (!isDemo_ && devices_->notifier()) devices_->notifier()->refreshAuthorization();
}

void AppCentres::setManagedCrashResponse(std::optional<CrashResponse> response) {
  ManagedSettings changed = managed_->settings();
  changed.crashResponse = response;
  managed_->apply(std::move(changed));
  if (rules_->hasFilterSettings()) managed_->reapply(rules_->settings());
}

void AppCentres::quit(CrashGuard::QuitRequest request) { crashGuard_->quit(request); }

}  // namespace corvane
