// Installing, switching and removing modules: what reaches the centres, the filter settings and
// modules.json; the Inspector's one-time move; the inbound firewall's blocks and listener scan.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <fstream>
#include <map>
#include <memory>

#include "RecordingRulesLink.hpp"
#include "TempFolder.hpp"
#include "TestModuleManager.hpp"
#include "corvane/app/filtercontrol/RulesClient.hpp"
#include "corvane/app/modules/GuardUnit.hpp"
#include "corvane/app/modules/ModuleManager.hpp"
#include "corvane/platform/SystemResolverSource.hpp"
#include "corvane/platform/sim/FixedSystemResolverSource.hpp"
#include "corvane/platform/sim/ManualClock.hpp"
#include "corvane/platform/sim/ManualScheduler.hpp"
#include "corvane/platform/sim/RecordingSystemUnitServices.hpp"
#include "corvane/testsupport/NetworkNamespace.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;

class ModuleSwitching : public ::testing::Test {
 protected:
  ModuleSwitching() { rules.setLink(link); }

  std::unique_ptr<ModuleManager> makeManager() {
    return testing::makeTestModuleManager(rules, clock, defaults, folder.path());
  }
  ModuleActivations stored() const { return ModuleActivationsStore(folder / "modules.json", clock).load(); }
  void store(const ModuleActivations& record) const {
    ASSERT_TRUE(ModuleActivationsStore(folder / "modules.json", clock).save(record));
  }

  testing::TempFolder folder;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date{760'000'000});
  std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>(clock);
  std::shared_ptr<UserDefaults> defaults = std::make_shared<UserDefaults>(folder / "defaults.json", clock);
  RulesClient rules{scheduler, clock, defaults};
  std::shared_ptr<testing::RecordingRulesLink> link = std::make_shared<testing::RecordingRulesLink>();
};

TEST_F(ModuleSwitching, AFirstStartHasEveryCentreOffAndSendsNothingBeforeTheFiltersSettingsAreKnown) {
  auto manager = makeManager();
  EXPECT_EQ(manager->activations(), ModuleActivations{});
  EXPECT_FALSE(manager->dns().isActive());
  EXPECT_FALSE(manager->throttle().isActive());
  EXPECT_FALSE(manager->vpnKillSwitch().isActive());
  EXPECT_FALSE(manager->wifiGuard().isActive());
  EXPECT_FALSE(manager->processGuard().isActive());
  EXPECT_FALSE(manager->geo().isActive());
  EXPECT_FALSE(manager->agentPrices().isActive());
  EXPECT_FALSE(manager->blocklist().moduleEnabled());
  EXPECT_TRUE(link->settings.empty()) << "the application's copy holds defaults until the filter reports";
}

TEST_F(ModuleSwitching, TheStoredRecordIsRestoredAndTheFirstReportIsCorrectedOnce) {
  ModuleActivations record;
  record.installed = {"trackerBlocker", "inboundFirewall", "dnsControl", "throttle", "geoLocation"};
  record.enabled = {"trackerBlocker", "dnsControl", "geoLocation"};
  store(record);
  auto manager = makeManager();
  EXPECT_TRUE(manager->dns().isActive());
  EXPECT_FALSE(manager->throttle().isActive());
  EXPECT_TRUE(manager->geo().isActive());
  EXPECT_TRUE(manager->blocklist().moduleEnabled());

  FilterSettings reported;
  reported.blockInbound = true;  // left on by an earlier run whose module is off now
  rules.receiveSettings(reported);
  ASSERT_EQ(link->settings.size(), 1u) << "one whole record corrects both fields";
  EXPECT_TRUE(link->settings.back().blockTrackers);
  EXPECT_FALSE(link->settings.back().blockInbound);
  rules.receiveSettings(reported);
  EXPECT_EQ(link->settings.size(), 1u) << "only the first report is corrected";
}

TEST_F(ModuleSwitching, InstallSwitchAndRemoveDriveTheCentresAndTheFile) {
  auto manager = makeManager();
  rules.receiveSettings(FilterSettings{});
  int changes = 0;
  QObject::connect(manager.get(), &ModuleManager::activationsChanged, [&] { ++changes; });

  manager->install(ModuleID::trackerBlocker);
  EXPECT_EQ(changes, 1) << "installed and on in one change";
  EXPECT_TRUE(manager->isOn(ModuleID::trackerBlocker));
  EXPECT_TRUE(rules.settings().blockTrackers);
  EXPECT_EQ(manager->blocklist().installs(), 1u);
  manager->install(ModuleID::trackerBlocker);
  EXPECT_EQ(manager->blocklist().installs(), 2u) << "the first-install step runs again";
  EXPECT_EQ(changes, 1);

  manager->install(ModuleID::inboundFirewall);
  EXPECT_TRUE(rules.settings().blockInbound);
  manager->setEnabled(ModuleID::inboundFirewall, false);
  EXPECT_FALSE(rules.settings().blockInbound);
  EXPECT_TRUE(manager->isInstalled(ModuleID::inboundFirewall));
  manager->install(ModuleID::inboundFirewall);
  EXPECT_TRUE(manager->isOn(ModuleID::inboundFirewall)) << "installing again switches it on";

  manager->install(ModuleID::dnsControl);
  manager->install(ModuleID::throttle);
  manager->install(ModuleID::vpnKillSwitch);
  EXPECT_TRUE(manager->dns().isActive());
  EXPECT_TRUE(manager->throttle().isActive());
  EXPECT_TRUE(manager->vpnKillSwitch().isActive());
  EXPECT_EQ(stored(), manager->activations());

  manager->remove(ModuleID::dnsControl);
  EXPECT_FALSE(manager->dns().isActive());
  EXPECT_FALSE(manager->isInstalled(ModuleID::dnsControl));
  manager->remove(ModuleID::trackerBlocker);
  EXPECT_FALSE(rules.settings().blockTrackers);
  EXPECT_FALSE(manager->blocklist().moduleEnabled());
  EXPECT_EQ(stored(), manager->activations());
}

TEST_F(ModuleSwitching, SwitchingAModuleThatIsNotInstalledChangesNothingButStillSavesAndApplies) {
  auto manager = makeManager();
  rules.receiveSettings(FilterSettings{});
  const std::size_t sent = link->settings.size();
  manager->setEnabled(ModuleID::inboundFirewall, true);
  EXPECT_EQ(manager->activations(), ModuleActivations{});
  EXPECT_TRUE(fs::exists(folder / "modules.json"));
  EXPECT_EQ(link->settings.size(), sent + 1) << "apply sends blockInbound off";
  EXPECT_FALSE(link->settings.back().blockInbound);
}

// Switching the process guard off, and removing it, tell the guard mode Off (its rules kept) and
// then stop and disable its unit, in that order; removing it once it is off stops the unit alone.
TEST_F(ModuleSwitching, SwitchingOffOrRemovingTheProcessGuardTellsItOffThenStopsItsUnit) {
  using Kind = RecordingSystemUnitServices::RequestKind;
  auto manager = makeManager();
  ProcessGuardCenter& guard = manager->processGuard();
  const auto services = std::make_shared<RecordingSystemUnitServices>(scheduler);
  GuardUnit unit(&guard, services);
  // The link's part, as GuardClient plays it: what it is asked to send, then its word.
  std::vector<std::string> timeline;
  std::vector<GuardConfig> sent;
  QObject::connect(&guard, &ProcessGuardCenter::releaseRequested, [&] {
    sent.push_back(guard.configForGuard());
    timeline.push_back("mode " + std::string(guardModeRawValue(sent.back().mode)));
  });
  const auto stops = [&] { return services->requests(Kind::deactivation).size(); };
  const auto release = [&] {
    EXPECT_EQ(stops(), 0u + timeline.size() / 2) << "the unit is not stopped before the guard was told Off";
    guard.guardReleased();
    timeline.push_back("stop " + services->requests(Kind::deactivation).back().identifier);
  };

  manager->install(ModuleID::processGuard);
  ASSERT_TRUE(guard.isActive());
  guard.setMode(GuardMode::lockdown);
  guard.addRule(GuardRule{Uuid::random(), GuardRule::Kind::pathPrefix, "/opt/bad", std::nullopt,
                          GuardRule::Action::block, std::nullopt, true, Date{1}});
  manager->setEnabled(ModuleID::processGuard, false);
  EXPECT_FALSE(guard.isActive());
  release();
  manager->setEnabled(ModuleID::processGuard, true);
  manager->remove(ModuleID::processGuard);
  EXPECT_FALSE(guard.isActive());
  release();
  EXPECT_EQ(timeline, (std::vector<std::string>{"mode off", "stop quillot.corvane.guard", "mode off",
                                                "stop quillot.corvane.guard"}));
  for (const GuardConfig& config : sent) EXPECT_EQ(config.rules, guard.config().rules);
  EXPECT_EQ(guard.config().mode, GuardMode::lockdown) << "the owner's choice stays for the next switch-on";

  // Removed while off: no guard to tell, the unit alone.
  manager->remove(ModuleID::processGuard);
  EXPECT_EQ(sent.size(), 2u);
  EXPECT_EQ(stops(), 3u);
}

TEST_F(ModuleSwitching, RemovingTheGeoModuleRemovesItsDatabase) {
  auto manager = makeManager();

  manager->install(ModuleID::geoLocation);
  fs::create_directories(folder / "GeoIP");
  std::ofstream(folder / "GeoIP" / "city.mmdb") << "data";
  manager->geo().setInstallation(GeoInstallation{.version = "2026-12"});
  manager->remove(ModuleID::geoLocation);
  EXPECT_FALSE(fs::exists(folder / "GeoIP" / "city.mmdb"));
  EXPECT_EQ(manager->geo().installation(), std::nullopt);
  EXPECT_FALSE(manager->geo().isActive());
}

TEST_F(ModuleSwitching, TheInspectorModuleOffSwitchesTheInspectorOffKeepingItsOtherSettings) {
  auto manager = makeManager();
  FilterSettings reported;
  reported.inspector.enabled = true;
  reported.inspector.hosts = {"api.example"};
  rules.receiveSettings(reported);
  ASSERT_TRUE(manager->isOn(ModuleID::inspector)) << "an Inspector in use is moved into the module list";
  manager->setEnabled(ModuleID::inspector, false);
  ASSERT_FALSE(link->inspector.empty());
  EXPECT_FALSE(link->inspector.back().inspector.enabled);
  EXPECT_EQ(link->inspector.back().inspector.hosts, std::vector<std::string>{"api.example"});
  EXPECT_FALSE(manager->agentPrices().isActive());

  const std::size_t sent = link->inspector.size();
  manager->setEnabled(ModuleID::inspector, false);
  EXPECT_EQ(link->inspector.size(), sent) << "already off: nothing is sent";
}

TEST_F(ModuleSwitching, TheInspectorIsMovedIntoTheModuleListOnlyOnce) {
  auto manager = makeManager();
  FilterSettings reported;
  reported.inspector.enabled = true;
  rules.receiveSettings(reported);
  EXPECT_TRUE(manager->isOn(ModuleID::inspector));
  EXPECT_TRUE(manager->agentPrices().isActive());
  EXPECT_EQ(defaults->boolValue(ModuleManager::inspectorMigratedKey), true);
  manager->remove(ModuleID::inspector);
  rules.receiveSettings(reported);
  EXPECT_FALSE(manager->isInstalled(ModuleID::inspector)) << "the second delivery does nothing";

  // An Inspector never set up: only the flag is stored.
  testing::TempFolder other;
  auto otherDefaults = std::make_shared<UserDefaults>(other / "defaults.json", clock);
  ModuleManager fresh(
      nullptr, ModuleManager::Parts{clock,
                                    std::make_shared<SystemResolvers>(std::make_shared<FixedSystemResolverSource>()),
                                    InboundBlockStore(other / "inbound-blocks.json", clock),
                                    ModuleActivationsStore(other / "modules.json", clock),
                                    otherDefaults,
                                    {},
                                    other / "GeoIP",
                                    false,
                                    {}});
  fresh.migrateInspector(InspectorSettings{});
  EXPECT_EQ(otherDefaults->boolValue(ModuleManager::inspectorMigratedKey), true);
  EXPECT_FALSE(fresh.isInstalled(ModuleID::inspector));
  EXPECT_FALSE(fs::exists(other / "modules.json"));
}

TEST_F(ModuleSwitching, EnablingTheInspectorWhenItIsOnSavesNothing) {
  auto manager = makeManager();
  manager->enableInspector();
  EXPECT_TRUE(manager->isOn(ModuleID::inspector));
  EXPECT_TRUE(manager->agentPrices().isActive());
  fs::remove(folder / "modules.json");
  manager->enableInspector();
  EXPECT_FALSE(fs::exists(folder / "modules.json"));
}

TEST_F(ModuleSwitching, ATerminalMonitorWhoseLinkCannotBeMadeEndsInstalledAndOff) {
  auto manager = makeManager();
  manager->setCLIInstaller(
      std::make_unique<CLIInstaller>(nullptr, folder / "no-such-tool", folder / "bin" / "corvanectl"));
  manager->install(ModuleID::terminalMonitor);
  EXPECT_TRUE(manager->isInstalled(ModuleID::terminalMonitor));
  EXPECT_FALSE(manager->isOn(ModuleID::terminalMonitor));
  EXPECT_FALSE(stored().isEnabled(ModuleID::terminalMonitor));
  ASSERT_TRUE(manager->cliInstaller()->lastError());
}

TEST_F(ModuleSwitching, ProfilesSwitchModulesQuietlyIntoOneSettingsRecord) {
  ModuleActivations record;
  record.installed = {"trackerBlocker", "inboundFirewall", "dataBudget"};
  store(record);
  auto manager = makeManager();
  std::vector<bool> budget;
  manager->setDataBudgetPort({[&](bool on) { budget.push_back(on); }});
  rules.receiveSettings(FilterSettings{});
  const std::size_t sent = link->settings.size();
  FilterSettings settings = rules.settings();
  manager->setEnabledQuietly(
      {{ModuleID::trackerBlocker, true}, {ModuleID::inboundFirewall, true}, {ModuleID::dataBudget, true}}, settings);
  EXPECT_EQ(link->settings.size(), sent) << "the caller sends the record";
  EXPECT_TRUE(settings.blockTrackers);
  EXPECT_TRUE(settings.blockInbound);
  EXPECT_EQ(budget, (std::vector<bool>{false, true}));
  EXPECT_TRUE(manager->blocklist().moduleEnabled());
  EXPECT_EQ(stored(), manager->activations());
}

// The blocklist with a store of its own and a stand-in feed that answers every upstream address
// with a small list; the centre's background work is a queue the test runs.
class BlocklistModuleSwitching : public ModuleSwitching {
 protected:
  std::unique_ptr<ModuleManager> makeManagerWithLists() {
    auto feed = std::make_shared<const BlocklistFeed>(
        std::vector<std::string>{}, std::nullopt,
        [this](const FeedRequest& request) {
          fetched.push_back(request.url);
          return FeedResponse{std::nullopt, false, 200, "0.0.0.0 fresh-tracker.example\n"};
        },
        std::map<std::string, std::vector<std::string>>{{"trackers", {"https://up.test/trackers"}},
                                                        {"malware", {"https://up.test/malware"}},
                                                        {"p2p", {"https://up.test/p2p"}}});
    BlocklistCenter::Setup setup{
        .directory = folder / "blocklists",
        .feed = std::move(feed),
        .mainThread = scheduler,
        .background = [this](std::function<void()> work) { jobs.push_back(std::move(work)); },
        .readAutoUpdate = [this] { return autoUpdate; },
        .storeAutoUpdate = [this](bool on) { autoUpdate = on; },
        .nowText = [] { return std::string("30 Dec 2026, 08:00"); },
    };
    fs::create_directories(folder / "blocklists");
    ModuleManager::Parts parts{clock,
                               std::make_shared<SystemResolvers>(std::make_shared<FixedSystemResolverSource>()),
                               InboundBlockStore(folder / "inbound-blocks.json", clock),
                               ModuleActivationsStore(folder / "modules.json", clock),
                               defaults,
                               {},
                               folder / "GeoIP",
                               false,
                               {}};
    parts.blocklistSetup = std::move(setup);
    auto manager = std::make_unique<ModuleManager>(&rules.filterSettings(), std::move(parts));
    manager->installSenders({});
    settle();
    return manager;
  }
  void settle() {
    for (;;) {
      if (!jobs.empty()) {
        auto job = std::move(jobs.front());
        jobs.pop_front();
        job();
        continue;
      }
      if (scheduler->runPending() == 0) return;
    }
  }

  bool autoUpdate = false;
  std::deque<std::function<void()>> jobs;
  std::vector<std::string> fetched;
};

TEST_F(BlocklistModuleSwitching, SwitchingTheModuleOnUpdatesTheListsWhenTheLaunchSwitchIsOn) {
  struct Case {
    const char* what;
    bool autoUpdate;
    bool byProfile;
    std::vector<std::string> fetched;
  };
  const Case cases[] = {
      {"by its switch, updates at launch", true, false, {"https://up.test/trackers"}},
      {"by a profile, updates at launch", true, true, {"https://up.test/trackers"}},
      {"by its switch, no updates at launch", false, false, {}},
      {"by a profile, no updates at launch", false, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ModuleActivations record;
    record.installed = {"trackerBlocker"};
    store(record);
    autoUpdate = c.autoUpdate;
    auto manager = makeManagerWithLists();
    rules.receiveSettings(FilterSettings{});
    ASSERT_TRUE(fetched.empty()) << "an installed module that is off fetches nothing at launch";

    if (c.byProfile) {
      FilterSettings settings = rules.settings();
      manager->setEnabledQuietly({{ModuleID::trackerBlocker, true}}, settings);
    } else {
      manager->setEnabled(ModuleID::trackerBlocker, true);
    }
    settle();
    EXPECT_TRUE(manager->isOn(ModuleID::trackerBlocker));
    EXPECT_EQ(fetched, c.fetched) << "only the list the user has on is fetched";
    if (!c.fetched.empty()) {
      const auto& rows = manager->blocklist().rows();
      const auto trackers =
          std::find_if(rows.begin(), rows.end(), [](const auto& r) { return r.source.id == "trackers"; });
      ASSERT_NE(trackers, rows.end());
      EXPECT_EQ(trackers->version, "30 Dec 2026, 08:00") << "the download was installed";
      EXPECT_FALSE(trackers->updating);
    }

    // Switching on what is on already fetches nothing more.
    const std::size_t before = fetched.size();
    manager->setEnabled(ModuleID::trackerBlocker, true);
    settle();
    EXPECT_EQ(fetched.size(), before);
    manager.reset();
    fetched.clear();
    fs::remove_all(folder / "blocklists");
  }
}

class InboundOperations : public ModuleSwitching {};

TEST_F(InboundOperations, ABlockHoldsUntilItsEndAndOnlyForItsProtocol) {
  auto manager = makeManager();
  manager->setInboundBlocks(InboundBlockList{{{53, TransportProtocol::udp, std::nullopt},
                                              {8080, TransportProtocol::tcp, clock->now()},
                                              {22, TransportProtocol::tcp, clock->now() + 60}}});
  const auto listener = [](std::uint16_t port, TransportProtocol proto) {
    Listener l;
    l.port = port;
    l.proto = proto;
    return l;
  };
  EXPECT_EQ(manager->inboundBlock(listener(53, TransportProtocol::tcp)), std::nullopt);
  EXPECT_TRUE(manager->inboundBlock(listener(53, TransportProtocol::udp)));
  EXPECT_EQ(manager->inboundBlock(listener(8080, TransportProtocol::tcp)), std::nullopt) << "ends now: expired";
  EXPECT_TRUE(manager->inboundBlock(listener(22, TransportProtocol::tcp)));
  clock->advance(std::chrono::seconds(60));
  EXPECT_EQ(manager->inboundBlock(listener(22, TransportProtocol::tcp)), std::nullopt);
}

TEST_F(InboundOperations, UpdatingABlockPrunesSavesSendsTheListAndBlockInbound) {
  auto manager = makeManager();
  rules.receiveSettings(FilterSettings{});
  std::vector<std::vector<InboundBlockList::Entry>> sentLists;
  manager->inboundSender = [&](const auto& entries) { sentLists.push_back(entries); };
  manager->setInboundBlocks(
      InboundBlockList{{{8080, TransportProtocol::tcp, clock->now() - 1}, {22, TransportProtocol::tcp, std::nullopt}}});
  const std::size_t settingsBefore = link->settings.size();
  int changes = 0;
  QObject::connect(manager.get(), &ModuleManager::inboundBlocksChanged, [&] { ++changes; });

  manager->updateInboundBlock(false, 9999, TransportProtocol::tcp, std::nullopt);
  EXPECT_EQ(changes, 1) << "the pruning changed the list, lifting nothing did not";
  const std::vector<InboundBlockList::Entry> onlySSH{{22, TransportProtocol::tcp, std::nullopt}};
  EXPECT_EQ(manager->inboundBlocks().entries, onlySSH) << "lifting nothing still prunes the expired";
  EXPECT_EQ(InboundBlockStore(folder / "inbound-blocks.json", clock).load(), onlySSH);
  ASSERT_EQ(sentLists.size(), 1u);
  ASSERT_EQ(link->settings.size(), settingsBefore + 1);
  EXPECT_FALSE(link->settings.back().blockInbound) << "the module is off";

  // A block that has just ended and a new one in the same call: two changes, so views redraw after each.
  manager->setInboundBlocks(
      InboundBlockList{{{5353, TransportProtocol::udp, clock->now()}, {22, TransportProtocol::tcp, std::nullopt}}});
  changes = 0;
  manager->updateInboundBlock(true, 22, TransportProtocol::tcp, clock->now() + 300);
  EXPECT_EQ(changes, 2);
  ASSERT_EQ(manager->inboundBlocks().entries.size(), 1u) << "one entry per port and protocol";
  EXPECT_EQ(manager->inboundBlocks().entries[0].until, clock->now() + 300);
  manager->updateInboundBlock(true, 22, TransportProtocol::udp, std::nullopt);
  EXPECT_EQ(manager->inboundBlocks().entries.size(), 2u);
  EXPECT_EQ(sentLists.back(), manager->inboundBlocks().entries);
}

TEST_F(InboundOperations, TwoRefreshesInARowStartOneScan) {
  auto manager = makeManager();
  int scans = 0;
  manager->listenerScan = [&] {
    ++scans;
    Listener row;
    row.command = "cupsd";
    row.port = 631;
    return std::vector<Listener>{row};
  };
  std::function<void(std::vector<Listener>)> pending;
  // A manager whose scans finish when the test says.
  ModuleManager::Parts parts{clock,
                             std::make_shared<SystemResolvers>(std::make_shared<FixedSystemResolverSource>()),
                             InboundBlockStore(folder / "other-blocks.json", clock),
                             ModuleActivationsStore(folder / "other-modules.json", clock),
                             {},
                             {},
                             folder / "GeoIP",
                             false,
                             [&](auto scan, auto done) {
                               ++scans;
                               pending = [scan, done](std::vector<Listener>) { done(scan()); };
                             }};
  ModuleManager held(nullptr, std::move(parts));
  held.listenerScan = manager->listenerScan;
  held.refreshListeners();
  held.refreshListeners();
  EXPECT_EQ(scans, 1);
  EXPECT_TRUE(held.scanningListeners());
  EXPECT_TRUE(held.listeners().empty());
  pending({});
  EXPECT_FALSE(held.scanningListeners());
  ASSERT_EQ(held.listeners().size(), 1u);
  EXPECT_EQ(held.listeners()[0].command, "cupsd");
}

// Real sockets in a namespace of their own: a TCP listener, a bound UDP socket and a connected UDP
// socket (not a listener), all held by the namespace's child.
TEST(ListenerScan, TheKernelsSocketsAreListedWithTheirProgram) {
  if (auto why = testing::networkNamespacesUnavailable()) GTEST_SKIP() << *why;
  testing::NetworkNamespace ns;
  ASSERT_TRUE(ns.valid()) << ns.error();
  const std::optional<std::string> result = ns.run([] {
    const int tcp = ::socket(AF_INET, SOCK_STREAM, 0);
    const int udp = ::socket(AF_INET6, SOCK_DGRAM, 0);
    const int connected = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(40631);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(tcp, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(tcp, 4) != 0) return std::string("tcp");
    sockaddr_in6 b{};
    b.sin6_family = AF_INET6;
    b.sin6_port = htons(45353);
    if (::bind(udp, reinterpret_cast<sockaddr*>(&b), sizeof b) != 0) return std::string("udp");
    a.sin_port = htons(40999);
    if (::connect(connected, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return std::string("connect");
    std::string out;
    for (const Listener& row : Listener::scan()) {
      out += row.command + " " + std::to_string(row.pid == ::getpid()) + " " + row.address + " " +
             std::to_string(row.port) + " " + std::string(text(row.proto)) + " " + row.state.value_or("-") + "\n";
    }
    return out;
  });
  ASSERT_TRUE(result);
  const std::string self = fs::read_symlink("/proc/self/exe").filename().string();
  EXPECT_EQ(*result, self + " 1 127.0.0.1 40631 tcp LISTEN\n" + self + " 1 * 45353 udp -\n");
}

TEST(ListenerScan, ASocketWhoseHolderCannotBeReadIsListedWithoutItsProgram) {
  testing::TempFolder proc;
  fs::create_directories(proc / "41" / "fd");
  fs::create_symlink("socket:[777]", proc / "41" / "fd" / "3");
  fs::create_symlink("/usr/sbin/cupsd", proc / "41" / "exe");
  fs::create_directories(proc / "42");  // another user's process: no fd folder to read
  ProcNetSocket held;
  held.family = AF_INET;
  held.localPort = 631;
  held.state = ProcNetSocket::listen;
  held.inode = 777;
  ProcNetSocket foreign = held;
  foreign.localPort = 5432;
  foreign.inode = 888;
  const std::vector<Listener> rows = Listener::fromSockets({foreign, held}, proc.path());
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].port, 631);
  EXPECT_EQ(rows[0].command, "cupsd");
  EXPECT_EQ(rows[0].pid, 41);
  EXPECT_EQ(rows[1].port, 5432);
  EXPECT_EQ(rows[1].command, "root");
  EXPECT_EQ(rows[1].pid, 0);
}

}  // namespace
}  // namespace corvane
