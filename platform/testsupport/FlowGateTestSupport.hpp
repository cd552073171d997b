#pragma once
// A flow gate over a folder of the test's own, with a manual clock, a crash block the test
// switches, fixed resolver addresses and system programs, and a record of traffic-meter switches.

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "TempFolder.hpp"
#include "corvane/filter/FlowGate.hpp"
#include "corvane/platform/Uuid.hpp"
#include "corvane/platform/sim/ManualClock.hpp"
#include "corvane/shared/records/ProgramClasses.hpp"

namespace corvane::testing {

class SwitchableCrashBlock final : public CrashBlockSource {
 public:
  bool isBlocking() const override { return blocking.load(); }
  std::atomic<bool> blocking{false};
};

inline constexpr Date gateNow{700'000'000};

struct GateHarness {
  TempFolder folder;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(gateNow);
  std::shared_ptr<SwitchableCrashBlock> crash = std::make_shared<SwitchableCrashBlock>();
  std::set<std::string> resolvers{"192.168.1.1"};
  std::set<std::string> systemPaths{"/usr/lib/systemd/systemd-timesyncd"};
  std::shared_ptr<std::mutex> meterMutex = std::make_shared<std::mutex>();
  std::shared_ptr<std::vector<bool>> meterSwitches = std::make_shared<std::vector<bool>>();
  // The gate's vouching check for the product's processes; none vouched when empty.
  std::function<bool(const FlowEvent&)> vouch;
  // A helper's process as the gate reads it when `vouch` is set: root in its own unit's cgroup
  // unless `helperProcess` says otherwise.
  std::function<std::optional<FlowGate::HelperProcess>(const FlowEvent&)> helperProcess;
  std::optional<std::string> helperUnitCgroupOfTests;
  // The DNS helper's own destinations, as its state file would name them.
  std::set<std::string> dnsHelperResolvers{"192.0.2.53", "127.0.0.1"};

  FlowGate::Options options() const {
    FlowGate::Options o;
    o.clock = clock;
    o.crashBlock = crash;
    o.resolverAddresses = [resolvers = resolvers](Date) { return resolvers; };
    o.isSystemProgram = [paths = systemPaths](const AppIdentity& app) { return paths.contains(app.path); };
    o.setMeasureTraffic = [mutex = meterMutex, switches = meterSwitches](bool on) {
      std::lock_guard lock(*mutex);
      switches->push_back(on);
    };
    if (helperProcess) {
      o.helperProcess = helperProcess;
    } else if (vouch) {
      o.helperProcess = [vouch = vouch](const FlowEvent& event) {
        const std::string unit(productHelperUnit(event.app).value_or("no.unit"));
        return std::optional{FlowGate::HelperProcess{vouch(event), 0, 0, "/system.slice/" + unit}};
      };
    }
    o.helperUnitCgroupOfTests = helperUnitCgroupOfTests;
    o.dnsHelperResolvers = [resolvers = dnsHelperResolvers] { return resolvers; };
    return o;
  }

  std::unique_ptr<FlowGate> open() const { return std::make_unique<FlowGate>(folder.path(), options()); }

  std::vector<bool> meter() const {
    std::lock_guard lock(*meterMutex);
    return *meterSwitches;
  }
};

inline const AppIdentity browser{"org.mozilla.firefox", "BROWSER123", "/usr/lib/firefox/firefox", std::nullopt};
// A helper of the VPN program, signed under the listed bundle identifier.
inline const AppIdentity vpnTunnel{"com.example.vpn.tunnel", "VPNTEAM1", "/opt/vpn/tunnel", std::nullopt};
inline const VPNClient vpnEntry{"com.example.vpn", "VPNTEAM1"};
inline const AppIdentity ownHelper{"quillot.corvane.dnshelper", "QJ2HV6TW3Z", "/usr/lib/corvane/dnshelper",
                                   std::nullopt};
inline const AppIdentity ownApplication{"quillot.corvane", "QJ2HV6TW3Z", "/usr/lib/corvane/Corvane", std::nullopt};
inline const AppIdentity ownCommandLineTool{"corvanectl", "QJ2HV6TW3Z", "/usr/bin/corvanectl", std::nullopt};
inline const AppIdentity ownFilter{"quillot.corvane.filter", "QJ2HV6TW3Z",
                                   "/usr/libexec/corvane/quillot.corvane.filter", std::nullopt};
// A vouching check that vouches for every process: what is left to decide is the identity's.
inline bool vouchesForAll(const FlowEvent&) { return true; }
inline const AppIdentity responder{"deb.systemd-resolved.systemd-resolved", std::nullopt,
                                   "/usr/lib/systemd/systemd-resolved", std::nullopt};
// Flagged `system` by the harness.
inline const AppIdentity timesync{"deb.systemd.systemd-timesyncd", std::nullopt, "/usr/lib/systemd/systemd-timesyncd",
                                  std::nullopt};
inline const AppIdentity unflaggedDaemon{"deb.food.food", std::nullopt, "/usr/sbin/food", std::nullopt};

inline FlowEvent outbound(const AppIdentity& app, std::optional<std::string> host, std::string address,
                          std::uint16_t port, TransportProtocol transport = TransportProtocol::tcp) {
  FlowEvent event;
  event.id = Uuid::random();
  event.date = gateNow;
  event.app = app;
  event.remote = RemoteEndpoint{std::move(address), port, std::move(host)};
  event.transport = transport;
  event.direction = FlowDirection::outbound;
  return event;
}

inline FlowEvent web(const AppIdentity& app, std::optional<std::string> host = "example.com") {
  return outbound(app, std::move(host), "93.184.216.34", 443);
}

// A name lookup of `app` at the resolver the harness names as the DNS helper's own.
inline constexpr const char* helperResolver = "192.0.2.53";
inline FlowEvent helperLookup(const AppIdentity& app = ownHelper, std::optional<std::string> host = std::nullopt) {
  return outbound(app, std::move(host), helperResolver, 53, TransportProtocol::udp);
}

inline FlowEvent inbound(std::optional<std::uint16_t> localPort, TransportProtocol transport = TransportProtocol::tcp,
                         const AppIdentity& app = browser) {
  FlowEvent event = outbound(app, std::nullopt, "198.51.100.9", 50123, transport);
  event.direction = FlowDirection::inbound;
  if (localPort) event.local = RemoteEndpoint{"192.168.1.20", *localPort, std::nullopt};
  return event;
}

inline AppMatcher matcherFor(const AppIdentity& app) {
  if (app.signingIdentifier) return AppMatcher::signedBy(*app.signingIdentifier, app.teamIdentifier);
  return AppMatcher::path(app.path);
}

inline Rule rule(AppMatcher app, std::optional<HostMatcher> host, Verdict action,
                 std::optional<std::uint16_t> port = std::nullopt) {
  Rule r;
  r.id = Uuid::random();
  r.app = std::move(app);
  r.host = std::move(host);
  r.port = port;
  r.action = action;
  r.createdAt = Date{600'000'000};
  return r;
}

inline Rule rule(const AppIdentity& app, std::optional<HostMatcher> host, Verdict action) {
  return rule(matcherFor(app), std::move(host), action);
}

inline json::Value rulesPayload(const std::vector<Rule>& rules) {
  return json::writeRecords(rules, json::DateForm::referenceSeconds);
}

inline json::Value settingsPayload(const FilterSettings& settings) { return json::to(settings); }

inline json::Value stringsPayload(const std::vector<std::string>& names) {
  json::Value array = json::Value::array();
  for (const auto& name : names) array.push_back(name);
  return array;
}

}  // namespace corvane::testing
