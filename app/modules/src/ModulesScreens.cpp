#include "corvane/app/modules/ModulesScreens.hpp"

#include <utility>

namespace corvane {
namespace {

// A notification service the user has switched off, for the banner's picture.
class RefusingNotifier final : public DesktopNotifier {
 public:
  void readAuthorization(std::function<void(NotificationAuthorization)> done) override {
    done(NotificationAuthorization::denied);
  }
  void requestAuthorization(std::function<void(bool)> done) override { done(false); }
  void post(const DesktopNotification&, std::function<void(bool)> done) override { done(false); }
};

// Plain HTTP on the café's network: three programs, four hosts.
std::vector<FlowEvent> cafeFlows() {
  const auto flow = [](const char* path, const char* address, const char* host, double date) {
    FlowEvent event;
    event.id = Uuid::random();
    event.date = Date{date};
    event.app = AppIdentity{std::nullopt, std::nullopt, path, std::nullopt};
    event.remote = {address, 80, std::string(host)};
    event.direction = FlowDirection::outbound;
    event.verdict = Verdict::allow;
    return event;
  };
  return {flow("/usr/bin/apt", "151.101.2.132", "deb.debian.org", 820'000'300),
          flow("/usr/bin/apt", "151.101.2.132", "deb.debian.org", 820'000'200),
          flow("/usr/lib/firefox/firefox", "93.184.216.34", "example.com", 820'000'250),
          flow("/usr/bin/curl", "34.107.221.82", "detectportal.firefox.com", 820'000'100),
          flow("/usr/lib/firefox/firefox", "192.0.2.80", "captive.cafe-corner.example", 820'000'050)};
}

// The Wi-Fi guard's own screens, each on a network of the picture's own.
void wifiOn(const ModulesScreenStage& s, std::optional<CurrentNetwork> network) {
  WifiGuardCenter& guard = s.modules->wifiGuard();
  guard.setMonitorFactory({});
  guard.setTrusted({"wifi|wlp2s0@192.168.1.1", "wired|enp3s0@192.168.7.1", "wifi|wlp2s0@10.0.0.10"});
  s.modules->install(ModuleID::wifiGuard);
  guard.apply(std::move(network));
}
CurrentNetwork cafeNetwork() {
  return {NetworkIdentity::from(NetworkKind::wifi, "wlp2s0", {"10.1.0.1"}), WiFiSecurity::open};
}
void wifiNone(const ModulesScreenStage& s) { wifiOn(s, std::nullopt); }
void wifiWired(const ModulesScreenStage& s) {
  wifiOn(s, CurrentNetwork{NetworkIdentity::from(NetworkKind::wired, "enp3s0", {"192.168.7.1"}), std::nullopt});
}
// On an untrusted network the guard takes its stance as soon as the filter has told its settings,
// which a connected program always has: the pictures show the stance, not the moment before.
void wifiUntrusted(const ModulesScreenStage& s) {
  s.modules->wifiGuard().setEventsProvider([] { return cafeFlows(); });
  if (s.filterReported) s.filterReported();
  wifiOn(s, cafeNetwork());
}
void wifiQuiet(const ModulesScreenStage& s) {
  s.modules->wifiGuard().setEventsProvider([] { return std::vector<FlowEvent>{}; });
  s.modules->wifiGuard().setNotifier(std::make_shared<RefusingNotifier>());
  if (s.filterReported) s.filterReported();
  wifiOn(s, cafeNetwork());
}
// Left the café, and the owner declined the password dialog that giving Allow back asked for.
void wifiKept(const ModulesScreenStage& s) {
  wifiWired(s);
  s.modules->wifiGuard().setKeptNotice(
      "The default stays Ask: giving your usual Allow back did not go through, so the guard still holds it. The "
      "filter refused the change.");
}
void wifiTrusted(const ModulesScreenStage& s) {
  wifiOn(s, CurrentNetwork{NetworkIdentity::from(NetworkKind::wifi, "wlp2s0", {"192.168.1.1"}), WiFiSecurity::wpa2});
}

ModuleActivations demoModules() {
  ModuleActivations a;
  a.installed = {"trackerBlocker", "inboundFirewall", "dataBudget",   "sceneProfiles",
                 "dnsControl",     "throttle",        "vpnKillSwitch"};
  a.enabled = {"trackerBlocker", "inboundFirewall", "sceneProfiles", "dnsControl", "throttle"};
  return a;
}

constexpr const char* officeProfile = "5d3c1f0e-8a2b-4c6d-9e7f-1a2b3c4d5e6f";

void switchKillSwitchOn(const ModulesScreenStage& stage) {
  stage.modules->install(ModuleID::vpnKillSwitch);
  stage.modules->setEnabled(ModuleID::vpnKillSwitch, true);
}

VPNPathSnapshot killSwitchOnWifi() {
  VPNPathSnapshot reading;
  reading.defaultInterfaces = {"wlp2s0"};
  reading.networkSatisfied = true;
  reading.configuredProfiles = std::vector<std::string>{officeProfile};
  return reading;
}

VPNPathSnapshot killSwitchTunnelUp() {
  VPNPathSnapshot reading = killSwitchOnWifi();
  reading.defaultInterfaces = {"wg0"};
  reading.tunnelActive = true;
  reading.connectedServers = {{officeProfile, {"203.0.113.7", "wg2.example.net"}}};
  return reading;
}

}  // namespace

void registerModulesScreens(ScreenRegistry& registry, const ModulesScreenStage& stage, bool dark) {
  const QString tone = dark ? QStringLiteral("dark") : QStringLiteral("light");
  const AppearanceValues look{.dark = dark, .reduceMotion = true};
  const auto settle = [stage] {
    stage.modules->setActivations(demoModules());
    // Every centre follows its module as it does in the running program. The terminal monitor's
    // link is a real file: the screens leave it alone.
    for (const ModuleID id : allModuleIDs) {
      if (id != ModuleID::terminalMonitor) stage.modules->apply(id);
    }
    // The DNS module on with its helper approved, as the demo's consent leaves it; a real helper
    // is never registered for a picture.
    if (stage.modules->dns().helper().isDemo()) stage.modules->dns().helper().registerHelper();
    // The lists as an installed copy holds them after its first update, and their merged index.
    std::vector<BlocklistCenter::Row> lists;
    for (const BlocklistSource& source : BlocklistSource::builtIn()) lists.push_back({source, false, 0, "", false});
    lists.front() = {BlocklistSource::trackers(), true, 48213, "28 Dec 2026, 09:14", false};
    stage.modules->blocklist().showLists(std::move(lists));
    stage.modules->blocklist().setMergedIndex(
        MergedBlocklistIndex{"/var/lib/corvane/group/blocklist.idx", "00", 48213});
    stage.modules->setInboundBlocks(
        InboundBlockList{{{22, TransportProtocol::tcp, std::nullopt}, {5353, TransportProtocol::udp, std::nullopt}}});
  };
  struct CatalogScreen {
    const char* name;
    ModuleID selected;
    bool removal;
    bool consent;
    bool inspectorOff = false;  // the Inspector installed and switched off
    bool profileInEffect = false;
    // Sets up the module's own state, after the selection.
    void (*prepare)(const ModulesScreenStage&) = nullptr;
  };
  // The process guard half set up: installed and approved, waiting for the kernel's permission.
  const auto guardHalfway = [](const ModulesScreenStage& s) {
    s.modules->install(ModuleID::processGuard);
    s.modules->processGuard().report(GuardSetupStage::active, GuardClientState::needsFullDiskAccess,
                                     GuardMode::protect);
  };
  // The Wi-Fi guard on a café's network, with three networks trusted at home and at the desk.
  const auto wifiAtCafe = [](const ModulesScreenStage& s) {
    // The pictures show a network of their own, never this computer's.
    s.modules->wifiGuard().setMonitorFactory({});
    s.modules->install(ModuleID::wifiGuard);
    s.modules->wifiGuard().setTrusted({"wifi|wlp2s0@192.168.1.1", "wifi|wlp2s0@10.0.0.10", "wired|enp3s0"});
    s.modules->wifiGuard().setCurrentNetwork(NetworkIdentity{NetworkKind::wifi, "wlp2s0@10.1.0.1", "Cafe Corner"});
  };
  // Throttling before the shaper is turned on: a limit kept, not yet applied.
  const auto throttleWaiting = [](const ModulesScreenStage& s) {
    s.modules->throttle().setLimit("org.mozilla.firefox", "firefox", 2'000'000);
  };
  // Throttling at work: a 16 Mb/s cap and three limits, two of whose programs reach one server.
  const auto throttleLimits = [](const ModulesScreenStage& s) {
    ThrottleCenter& throttle = s.modules->throttle();
    if (throttle.helper().isDemo()) throttle.helper().registerHelper();
    throttle.setCapEnabled(true);
    throttle.setCapRate(16'000'000);
    throttle.setLimit("org.mozilla.firefox", "firefox", 2'000'000);
    throttle.setLimit("/usr/bin/rsync", "rsync", 800'000);
    throttle.setLimit("/usr/bin/apt", "apt", 4'000'000);
    throttle.setLimitEnabled("/usr/bin/apt", false);
    const auto flow = [&](std::optional<std::string> identifier, std::string path, std::string address) {
      FlowEvent event;
      event.id = Uuid::random();
      event.app = AppIdentity{std::move(identifier), std::nullopt, std::move(path), std::nullopt};
      event.remote = {std::move(address), 443};
      event.direction = FlowDirection::outbound;
      throttle.observeFlow(event);
    };
    flow("org.mozilla.firefox", "/usr/lib/firefox/firefox", "151.101.1.91");
    flow("org.mozilla.firefox", "/usr/lib/firefox/firefox", "185.199.108.153");
    flow(std::nullopt, "/usr/bin/rsync", "185.199.108.153");
  };
  // The kill switch on, handed the readings its monitor would make: none of a tunnel yet, the
  // office's WireGuard tunnel up, then that tunnel gone with the default route back on Wi-Fi.
  const auto killSwitchWatching = [](const ModulesScreenStage& s) {
    switchKillSwitchOn(s);
    s.modules->vpnKillSwitch().apply(killSwitchOnWifi());
  };
  const auto killSwitchUp = [](const ModulesScreenStage& s) {
    switchKillSwitchOn(s);
    s.modules->vpnKillSwitch().apply(killSwitchTunnelUp());
  };
  const auto killSwitchBlocking = [](const ModulesScreenStage& s) {
    switchKillSwitchOn(s);
    s.modules->vpnKillSwitch().apply(killSwitchTunnelUp());
    s.modules->vpnKillSwitch().apply(killSwitchOnWifi());
  };
  // Blocking, and the owner declined the password dialog that turning it off asked for.
  const auto killSwitchKept = [](const ModulesScreenStage& s) {
    switchKillSwitchOn(s);
    s.modules->vpnKillSwitch().apply(killSwitchTunnelUp());
    s.modules->vpnKillSwitch().apply(killSwitchOnWifi());
    s.modules->vpnKillSwitch().setKeptNotice(
        "The kill switch stays on and the filter still blocks: turning it off did not go through. The filter "
        "refused the change.");
  };
  const auto killSwitchOff = [](const ModulesScreenStage& s) {
    s.modules->install(ModuleID::vpnKillSwitch);
    s.modules->setEnabled(ModuleID::vpnKillSwitch, false);
  };
  const CatalogScreen catalogScreens[] = {
      {"modules-catalog-", ModuleID::trackerBlocker, false, false},
      {"modules-detail-not-installed-", ModuleID::geoLocation, false, false},
      {"modules-detail-off-", ModuleID::vpnKillSwitch, false, false},
      {"modules-detail-on-", ModuleID::inboundFirewall, false, false},
      {"modules-detail-data-budget-", ModuleID::dataBudget, false, false},
      {"modules-removal-", ModuleID::throttle, true, false},
      {"modules-dns-consent-", ModuleID::dnsControl, false, true},
      {"modules-detail-inspector-missing-", ModuleID::inspector, false, false},
      {"modules-detail-inspector-off-", ModuleID::inspector, false, false, true},
      {"modules-detail-profiles-", ModuleID::sceneProfiles, false, false, false, true},
      {"modules-detail-process-guard-", ModuleID::processGuard, false, false, false, false, guardHalfway},
      {"modules-detail-wifi-guard-", ModuleID::wifiGuard, false, false, false, false, wifiAtCafe},
      {"wifi-guard-none-", ModuleID::wifiGuard, false, false, false, false, wifiNone},
      {"wifi-guard-wired-", ModuleID::wifiGuard, false, false, false, false, wifiWired},
      {"wifi-guard-untrusted-", ModuleID::wifiGuard, false, false, false, false, wifiUntrusted},
      {"wifi-guard-notifications-off-", ModuleID::wifiGuard, false, false, false, false, wifiQuiet},
      {"wifi-guard-trusted-", ModuleID::wifiGuard, false, false, false, false, wifiTrusted},
      {"wifi-guard-kept-", ModuleID::wifiGuard, false, false, false, false, wifiKept},
      {"throttle-shaper-off-", ModuleID::throttle, false, false, false, false, throttleWaiting},
      {"throttle-limits-", ModuleID::throttle, false, false, false, false, throttleLimits},
      {"killswitch-watching-", ModuleID::vpnKillSwitch, false, false, false, false, killSwitchWatching},
      {"killswitch-up-", ModuleID::vpnKillSwitch, false, false, false, false, killSwitchUp},
      {"killswitch-blocking-", ModuleID::vpnKillSwitch, false, false, false, false, killSwitchBlocking},
      {"killswitch-kept-", ModuleID::vpnKillSwitch, false, false, false, false, killSwitchKept},
      {"killswitch-off-", ModuleID::vpnKillSwitch, false, false, false, false, killSwitchOff},
  };
  for (const CatalogScreen& screen : catalogScreens) {
    registry.add({QString::fromLatin1(screen.name) + tone, look,
                  [stage, settle, screen](ScreenStage&) {
                    settle();
                    stage.showSettings();
                    stage.catalog->select(QString::fromUtf8(rawValue(screen.selected).data()));
                    if (screen.inspectorOff) {
                      stage.modules->install(ModuleID::inspector);
                      stage.modules->setEnabled(ModuleID::inspector, false);
                    }
                    if (screen.profileInEffect) stage.profiles->apply(SceneProfile::defaults()[1].id);
                    if (screen.prepare) screen.prepare(stage);
                    if (screen.removal) stage.catalog->askRemoval();
                    if (screen.consent) {
                      stage.modules->remove(ModuleID::dnsControl);
                      stage.catalog->turnOn(QStringLiteral("dnsControl"));
                    }
                    return stage.showWindow();
                  },
                  [stage] {
                    stage.catalog->cancelRemoval();
                    stage.catalog->cancelConsent();
                    WifiGuardCenter& guard = stage.modules->wifiGuard();
                    guard.setActive(false);
                    guard.setTrusted({});
                    guard.setCurrentNetwork(std::nullopt);
                    guard.setNotifier(nullptr);
                    guard.refreshAuthorization();
                    guard.setEventsProvider([modules = stage.modules] { return modules->recentConnections(); });
                    ThrottleCenter& throttle = stage.modules->throttle();
                    for (const AppThrottleRule& rule : std::vector(throttle.config().apps))
                      throttle.removeLimit(rule.appKey);
                    throttle.setCapEnabled(false);
                    throttle.setCapRate(0);
                    stage.hideWindow();
                  }});
  }

  struct ProfileScreen {
    const char* name;
    int applied;  // index of the default profile put in effect, -1 for a custom setup
    bool expand;
    bool saveForm;
  };
  const ProfileScreen profileScreens[] = {
      {"scene-profiles-table-", -1, false, false},
      {"scene-profiles-now-", 0, false, false},
      {"scene-profiles-details-", 0, true, false},
      {"scene-profiles-save-", -1, false, true},
  };
  for (const ProfileScreen& screen : profileScreens) {
    registry.add({QString::fromLatin1(screen.name) + tone, look,
                  [stage, settle, screen](ScreenStage&) {
                    settle();
                    stage.profiles->restoreDefaults();
                    FilterSettings custom = stage.settings->settings();
                    custom.promptTimeout = 45;
                    stage.settings->updateSettings(custom);
                    if (screen.applied >= 0) {
                      stage.profiles->apply(SceneProfile::defaults()[static_cast<std::size_t>(screen.applied)].id);
                    }
                    if (screen.expand) {
                      stage.section->toggleExpanded(QString::fromStdString(SceneProfile::defaults()[3].id.text()));
                    }
                    if (screen.saveForm) {
                      stage.section->openSave();
                      stage.section->setSaveName(QStringLiteral("Café"));
                    }
                    stage.showProfiles();
                    return stage.showWindow();
                  },
                  [stage, screen] {
                    if (screen.expand) {
                      stage.section->toggleExpanded(QString::fromStdString(SceneProfile::defaults()[3].id.text()));
                    }
                    stage.section->cancelSave();
                    stage.hideWindow();
                  }});
  }

  registry.add({QStringLiteral("managed-settings-") + tone, look,
                [stage, settle](ScreenStage&) {
                  settle();
                  ManagedSettings forced;
                  forced.mode = "simple";
                  forced.filterAlwaysOn = true;
                  forced.defaultVerdict = Verdict::deny;
                  forced.crashResponse = CrashResponse::block;
                  forced.rulesManaged = true;
                  forced.rules.resize(2);
                  forced.updateChecks = true;
                  forced.problems = {{"LockSettings", "expected a boolean"}, {"Rules[2]", "missing app"}};
                  // Read and enforced, as a change of managed.json is: the window takes the forced
                  // mode and the panes the forced choices.
                  stage.managed->apply(std::move(forced));
                  stage.managed->enforce();
                  stage.showSettings();
                  return stage.showWindow();
                },
                [stage] {
                  stage.managed->apply(ManagedSettings{});
                  stage.managed->enforce();
                  stage.hideWindow();
                }});
}

}  // namespace corvane
