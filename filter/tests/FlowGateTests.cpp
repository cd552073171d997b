// The verdict pipeline: the order of its steps for outbound and inbound flows, the open-flow lock
// test and the compiled-engine cache.

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "FlowGateTestSupport.hpp"
#include "corvane/filter/Watchdog.hpp"
#include "corvane/platform/Scheduler.hpp"
#include "corvane/platform/helpers/AtomicFile.hpp"
#include "corvane/platform/sim/ManualScheduler.hpp"

namespace corvane {
namespace {

using namespace corvane::testing;

using SettingsChange = std::function<void(FilterSettings&)>;

// Default settings with `change` applied, sent as the application sends them.
bool sendSettings(FlowGate& gate, const SettingsChange& change) {
  FilterSettings settings;
  if (change) change(settings);
  return gate.updateSettings(settings);
}

struct OutboundCase {
  std::string name;
  SettingsChange settings;
  std::vector<Rule> user;
  std::vector<Rule> organization;
  std::vector<Rule> session;
  std::vector<std::string> trackers;
  bool crashBlocking = false;
  // The gate's vouching check for the product's processes; none vouched when empty.
  std::function<bool(const FlowEvent&)> vouch;
  FlowEvent event;
  Verdict expected;
};

// Runs each case on a fresh gate: rules, trackers and settings go in through the update
// operations, as the application sends them.
void runOutbound(const std::vector<OutboundCase>& cases) {
  for (const OutboundCase& c : cases) {
    SCOPED_TRACE(c.name);
    GateHarness harness;
    harness.vouch = c.vouch;
    std::unique_ptr<FlowGate> gate = harness.open();
    ASSERT_TRUE(sendSettings(*gate, c.settings));
    ASSERT_TRUE(gate->replaceRules(c.user));
    ASSERT_TRUE(gate->updateOrganizationRules(c.organization));
    for (const Rule& r : c.session) gate->addSessionRule(r, gateNow);
    if (!c.trackers.empty()) {
      ASSERT_TRUE(gate->updateTrackerList(c.trackers));
    }
    harness.crash->blocking = c.crashBlocking;
    EXPECT_EQ(gate->evaluate(c.event), c.expected);
  }
}

const auto networkLock = [](FilterSettings& s) { s.networkLock = true; };
const auto updateLockFor = [](double seconds) {
  return [seconds](FilterSettings& s) { s.updateLockUntil = gateNow + seconds; };
};
// An update lock with the VPN program listed as a VPN client.
const auto vpnUpdateLock = [](double seconds) {
  return [seconds](FilterSettings& s) {
    s.updateLockUntil = gateNow + seconds;
    s.vpnClients = {vpnEntry};
  };
};
const auto killSwitch = [](FilterSettings& s) {
  s.killSwitchActive = true;
  s.vpnClients = {vpnEntry};
  s.vpnServerEndpoints = {"203.0.113.7", "vpn.example.net"};
};
const auto travel = [](FilterSettings& s) { s.travelMode = true; };
const auto trackersOn = [](FilterSettings& s) { s.blockTrackers = true; };
const auto crashBlockResponse = [](FilterSettings& s) { s.crashResponse = CrashResponse::block; };

TEST(FlowGateOptions, AGateIsNotMadeWithoutAClock) {
  GateHarness harness;
  FlowGate::Options options = harness.options();
  options.clock.reset();
  EXPECT_THROW(FlowGate(harness.folder.path(), options), std::invalid_argument);
}

TEST(FlowGateOutbound, LocksComeFirst) {
  const Rule allowBrowser = rule(browser, std::nullopt, Verdict::allow);
  const Rule allowVPN = rule(vpnTunnel, std::nullopt, Verdict::allow);
  runOutbound({
      {.name = "network lock denies a flow a rule allows",
       .settings = networkLock,
       .user = {allowBrowser},
       .event = web(browser),
       .expected = Verdict::deny},
      {.name = "network lock denies own components",
       .settings = networkLock,
       .vouch = vouchesForAll,
       .event = helperLookup(),
       .expected = Verdict::deny},
      {.name = "network lock denies VPN clients",
       .settings =
           [](FilterSettings& s) {
             s.networkLock = true;
             s.vpnClients = {vpnEntry};
           },
       .user = {allowVPN},
       .event = web(vpnTunnel),
       .expected = Verdict::deny},
      {.name = "update lock denies a program that is no VPN client",
       .settings = updateLockFor(60),
       .user = {allowBrowser},
       .event = web(browser),
       .expected = Verdict::deny},
      {.name = "update lock denies own components",
       .settings = updateLockFor(60),
       .vouch = vouchesForAll,
       .event = helperLookup(),
       .expected = Verdict::deny},
      {.name = "update lock passes a VPN client on to its rule",
       .settings = vpnUpdateLock(60),
       .user = {allowVPN},
       .event = web(vpnTunnel),
       .expected = Verdict::allow},
      {.name = "update lock passes a VPN client on to the default verdict",
       .settings = vpnUpdateLock(60),
       .event = web(vpnTunnel),
       .expected = Verdict::ask},
      {.name = "update lock that ended a second ago",
       .settings = updateLockFor(-1),
       .user = {allowBrowser},
       .event = web(browser),
       .expected = Verdict::allow},
      {.name = "update lock ending at this instant has ended",
       .settings = updateLockFor(0),
       .user = {allowBrowser},
       .event = web(browser),
       .expected = Verdict::allow},
  });
}

TEST(FlowGateOutbound, KillSwitchLetsOnlyTheVPNsOwnTrafficThrough) {
  const Rule allowEverything = rule(AppMatcher::any(), std::nullopt, Verdict::allow);
  runOutbound({
      {.name = "VPN client to a public address",
       .settings = killSwitch,
       .event = web(vpnTunnel),
       .expected = Verdict::ask},
      {.name = "DNS responder to any resolver",
       .settings = killSwitch,
       .event = outbound(responder, std::nullopt, "8.8.8.8", 53, TransportProtocol::udp),
       .expected = Verdict::ask},
      {.name = "DNS responder off port 53",
       .settings = killSwitch,
       .event = outbound(responder, std::nullopt, "8.8.8.8", 443),
       .expected = Verdict::deny},
      {.name = "any program to a system resolver on port 53",
       .settings = killSwitch,
       .event = outbound(browser, std::nullopt, "192.168.1.1", 53, TransportProtocol::udp),
       .expected = Verdict::ask},
      {.name = "a system resolver off port 53",
       .settings = killSwitch,
       .event = outbound(browser, std::nullopt, "192.168.1.1", 443),
       .expected = Verdict::deny},
      {.name = "port 53 of a server that is no system resolver",
       .settings = killSwitch,
       .event = outbound(browser, std::nullopt, "8.8.8.8", 53, TransportProtocol::udp),
       .expected = Verdict::deny},
      {.name = "a listed VPN server",
       .settings = killSwitch,
       .event = outbound(browser, std::nullopt, "203.0.113.7", 443),
       .expected = Verdict::ask},
      {.name = "a listed VPN server written as a mapped address",
       .settings = killSwitch,
       .event = outbound(browser, std::nullopt, "::ffff:203.0.113.7", 443),
       .expected = Verdict::ask},
      {.name = "loopback",
       .settings = killSwitch,
       .event = outbound(browser, std::nullopt, "127.0.0.1", 8080),
       .expected = Verdict::ask},
      {.name = "a browser to any other public address, even with an allow rule",
       .settings = killSwitch,
       .user = {allowEverything},
       .event = web(browser),
       .expected = Verdict::deny},
      {.name = "own components are not exempt from the kill switch",
       .settings = killSwitch,
       .vouch = vouchesForAll,
       .event = helperLookup(),
       .expected = Verdict::deny},
  });
}

TEST(FlowGateOutbound, VouchedHelperDaemonsPassBeforeRulesTrackersAndCrashBlock) {
  const AppIdentity lookalike{"quillot.corvane.dnshelper", "OTHERTEAM1", "/usr/lib/corvane/dnshelper", std::nullopt};
  const Rule denyEverything = rule(AppMatcher::any(), std::nullopt, Verdict::deny);
  const auto everything = [](FilterSettings& s) {
    s.blockTrackers = true;
    s.crashResponse = CrashResponse::block;
    s.travelMode = true;
  };
  runOutbound({
      {.name = "an organisation deny rule does not reach own components",
       .organization = {denyEverything},
       .vouch = vouchesForAll,
       .event = helperLookup(),
       .expected = Verdict::allow},
      {.name = "crash block, tracker host and travel mode",
       .settings = everything,
       .trackers = {"tracker.example"},
       .crashBlocking = true,
       .vouch = vouchesForAll,
       .event = helperLookup(ownHelper, "ads.tracker.example"),
       .expected = Verdict::allow},
      {.name = "another team's program of the same name is judged",
       .user = {denyEverything},
       .vouch = vouchesForAll,
       .event = helperLookup(lookalike),
       .expected = Verdict::deny},
  });
}

// The update's package manager reaches its sources through the update lock, known by its unit's
// cgroup alone: apt's methods run as _apt, from files no manifest names.
TEST(FlowGateOutbound, TheUpdatesInstallUnitPassesTheUpdateLockByItsCgroupAlone) {
  const AppIdentity aptMethod{std::nullopt, std::nullopt, "/usr/lib/apt/methods/http", std::nullopt};
  const Rule denyEverything = rule(AppMatcher::any(), std::nullopt, Verdict::deny);
  struct Case {
    const char* name;
    std::optional<std::string> cgroup;
    SettingsChange settings;
    Verdict expected;
    bool cutOpen;
  };
  const std::vector<Case> cases{
      {"the transient unit systemd-run made", "/system.slice/quillot.corvane.update-install.service", updateLockFor(60),
       Verdict::allow, false},
      {"its own cgroup where systemd does not run", "/quillot.corvane.update-install.service", updateLockFor(60),
       Verdict::allow, false},
      {"a folder of that name in a user's own cgroup",
       "/user.slice/user-1000.slice/user@1000.service/quillot.corvane.update-install.service", updateLockFor(60),
       Verdict::deny, true},
      {"a cgroup below the unit's", "/system.slice/quillot.corvane.update-install.service/inner", updateLockFor(60),
       Verdict::deny, true},
      {"another unit's apt", "/system.slice/apt-daily.service", updateLockFor(60), Verdict::deny, true},
      {"a process that could not be read", std::nullopt, updateLockFor(60), Verdict::deny, true},
      {"no lock: the unit is judged by the rules like any program",
       "/system.slice/quillot.corvane.update-install.service",
       {},
       Verdict::deny,
       false},
      {"a lock that ended", "/system.slice/quillot.corvane.update-install.service", updateLockFor(-1), Verdict::deny,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GateHarness harness;
    harness.helperProcess = [cgroup = c.cgroup](const FlowEvent&) -> std::optional<FlowGate::HelperProcess> {
      if (!cgroup) return std::nullopt;
      return FlowGate::HelperProcess{false, 105, 105, *cgroup};
    };
    std::unique_ptr<FlowGate> gate = harness.open();
    ASSERT_TRUE(sendSettings(*gate, c.settings));
    ASSERT_TRUE(gate->replaceRules({denyEverything}));
    const FlowEvent download = web(aptMethod);
    EXPECT_EQ(gate->evaluate(download), c.expected);
    std::optional<Date> kernelUntil;
    gate->evaluate(download, kernelUntil);
    EXPECT_FALSE(kernelUntil) << "a pass that hangs on the process is never the kernel's";
    EXPECT_EQ(gate->blocksOpenFlow(&aptMethod, gate->passesUpdateLock(download)), c.cutOpen);
  }
}

TEST(FlowGateOutbound, TheProductsExecutableAloneEarnsNoPass) {
  const Rule denyEverything = rule(AppMatcher::any(), std::nullopt, Verdict::deny);
  const auto everything = [](FilterSettings& s) {
    s.blockTrackers = true;
    s.crashResponse = CrashResponse::block;
    s.travelMode = true;
  };
  // The helper whose process runs as pid 4242 is vouched for; every other process is not.
  const auto onlyPID4242 = [](const FlowEvent& event) { return event.pid == 4242; };
  const auto helperAs = [](std::int32_t pid) {
    FlowEvent event = helperLookup();
    event.pid = pid;
    return event;
  };
  runOutbound({
      {.name = "a helper without a vouching check is judged",
       .organization = {denyEverything},
       .event = helperLookup(),
       .expected = Verdict::deny},
      {.name = "a helper without a vouching check gets the default verdict",
       .event = helperLookup(),
       .expected = Verdict::ask},
      {.name = "a helper the check does not vouch for is judged",
       .organization = {denyEverything},
       .vouch = onlyPID4242,
       .event = helperAs(4243),
       .expected = Verdict::deny},
      {.name = "a helper in travel mode and under crash block, not vouched for",
       .settings = everything,
       .crashBlocking = true,
       .vouch = onlyPID4242,
       .event = helperAs(4243),
       .expected = Verdict::deny},
      {.name = "the same helper's process the check vouches for",
       .organization = {denyEverything},
       .vouch = onlyPID4242,
       .event = helperAs(4242),
       .expected = Verdict::allow},
      {.name = "the application is judged even when vouched for",
       .organization = {denyEverything},
       .vouch = vouchesForAll,
       .event = web(ownApplication),
       .expected = Verdict::deny},
      {.name = "the application gets the default verdict",
       .vouch = vouchesForAll,
       .event = web(ownApplication),
       .expected = Verdict::ask},
      {.name = "the application in travel mode",
       .settings = travel,
       .vouch = vouchesForAll,
       .event = web(ownApplication),
       .expected = Verdict::deny},
      {.name = "the application under crash block",
       .settings = crashBlockResponse,
       .crashBlocking = true,
       .vouch = vouchesForAll,
       .event = web(ownApplication),
       .expected = Verdict::deny},
      {.name = "the command-line tool is judged even when vouched for",
       .user = {denyEverything},
       .vouch = vouchesForAll,
       .event = web(ownCommandLineTool),
       .expected = Verdict::deny},
      {.name = "the filter's executable is judged even when vouched for",
       .user = {denyEverything},
       .vouch = vouchesForAll,
       .event = web(ownFilter),
       .expected = Verdict::deny},
      {.name = "the application may still be allowed by a rule of its own",
       .user = {rule(ownApplication, std::nullopt, Verdict::allow)},
       .vouch = vouchesForAll,
       .event = web(ownApplication),
       .expected = Verdict::allow},
  });
}

// The filter's own process needs its name lookups and nothing else: to a system resolver's port 53
// it passes before the rules; anywhere else it is judged like any program, and the locks hold.
TEST(FlowGateOutbound, TheFiltersOwnProcessPassesOnlyToTheSystemsResolvers) {
  const auto ofFilter = [](std::string address, std::uint16_t port) {
    FlowEvent event = outbound(ownFilter, std::nullopt, std::move(address), port, TransportProtocol::udp);
    event.filterProcessConnection = true;
    return event;
  };
  const Rule denyEverything = rule(AppMatcher::any(), std::nullopt, Verdict::deny);
  runOutbound({
      {.name = "a system resolver's port 53",
       .organization = {denyEverything},
       .event = ofFilter("192.168.1.1", 53),
       .expected = Verdict::allow},
      {.name = "a system resolver written as a mapped address",
       .organization = {denyEverything},
       .event = ofFilter("::ffff:192.168.1.1", 53),
       .expected = Verdict::allow},
      {.name = "another port of the resolver",
       .organization = {denyEverything},
       .event = ofFilter("192.168.1.1", 443),
       .expected = Verdict::deny},
      {.name = "port 53 of a server that is no system resolver",
       .organization = {denyEverything},
       .event = ofFilter("8.8.8.8", 53),
       .expected = Verdict::deny},
      {.name = "no rule: the default verdict", .event = ofFilter("203.0.113.9", 443), .expected = Verdict::ask},
      {.name = "the network lock holds",
       .settings = networkLock,
       .event = ofFilter("192.168.1.1", 53),
       .expected = Verdict::deny},
      {.name = "the filter's executable on a flow not of its process is judged",
       .organization = {denyEverything},
       .event = outbound(ownFilter, std::nullopt, "192.168.1.1", 53, TransportProtocol::udp),
       .expected = Verdict::deny},
  });
}

TEST(FlowGateOutbound, AnUnclaimedRelayConnectionIsRefusedWhateverTheRules) {
  const auto unclaimed = [](const AppIdentity& app) {
    FlowEvent event = web(app);
    event.unclaimedRelayConnection = true;
    return event;
  };
  const Rule allowEverything = rule(AppMatcher::any(), std::nullopt, Verdict::allow);
  runOutbound({
      {.name = "an allow rule for every program",
       .user = {allowEverything},
       .event = unclaimed(ownFilter),
       .expected = Verdict::deny},
      {.name = "default verdict allow",
       .settings = [](FilterSettings& s) { s.defaultVerdict = Verdict::allow; },
       .event = unclaimed(ownFilter),
       .expected = Verdict::deny},
      {.name = "named as a vouched helper",
       .vouch = vouchesForAll,
       .event = unclaimed(ownHelper),
       .expected = Verdict::deny},
      {.name = "the same connection claimed is judged by the rules",
       .user = {allowEverything},
       .event = web(ownFilter),
       .expected = Verdict::allow},
  });
}

TEST(FlowGateOutbound, OrganisationRulesOverTheUsersAndSessionRules) {
  runOutbound({
      {.name = "organisation deny over user allow",
       .user = {rule(browser, std::nullopt, Verdict::allow)},
       .organization = {rule(browser, HostMatcher::exact("example.com"), Verdict::deny)},
       .event = web(browser),
       .expected = Verdict::deny},
      {.name = "organisation rule of another program leaves the user's",
       .user = {rule(browser, std::nullopt, Verdict::allow)},
       .organization = {rule(vpnTunnel, std::nullopt, Verdict::deny)},
       .event = web(browser),
       .expected = Verdict::allow},
      {.name = "a session rule joins the user tier",
       .session = {rule(browser, std::nullopt, Verdict::allow)},
       .event = web(browser),
       .expected = Verdict::allow},
      {.name = "an expired session rule is not used",
       .session = {[] {
         Rule r = rule(browser, std::nullopt, Verdict::allow);
         r.expiresAt = gateNow;
         return r;
       }()},
       .event = web(browser),
       .expected = Verdict::ask},
      {.name = "a user ask rule",
       .settings = [](FilterSettings& s) { s.defaultVerdict = Verdict::allow; },
       .user = {rule(browser, HostMatcher::exact("example.com"), Verdict::ask)},
       .event = web(browser),
       .expected = Verdict::ask},
  });
}

TEST(FlowGateOutbound, TravelModeTurnsEverythingButAllowIntoDeny) {
  runOutbound({
      {.name = "no matching rule", .settings = travel, .event = web(browser), .expected = Verdict::deny},
      {.name = "no matching rule, default allow",
       .settings =
           [](FilterSettings& s) {
             s.travelMode = true;
             s.defaultVerdict = Verdict::allow;
           },
       .event = web(browser),
       .expected = Verdict::deny},
      {.name = "a matching ask rule",
       .settings = travel,
       .user = {rule(browser, std::nullopt, Verdict::ask)},
       .event = web(browser),
       .expected = Verdict::deny},
      {.name = "a matching allow rule",
       .settings = travel,
       .user = {rule(browser, std::nullopt, Verdict::allow)},
       .event = web(browser),
       .expected = Verdict::allow},
      {.name = "no pass for a system program", .settings = travel, .event = web(timesync), .expected = Verdict::deny},
  });
}

TEST(FlowGateOutbound, TrackersYieldOnlyToAnAllowRuleNamingTheHost) {
  const std::vector<std::string> list = {"tracker.example"};
  const std::string host = "ads.tracker.example";
  runOutbound({
      {.name = "exact-host allow rule",
       .settings = trackersOn,
       .user = {rule(browser, HostMatcher::exact(host), Verdict::allow)},
       .trackers = list,
       .event = web(browser, host),
       .expected = Verdict::allow},
      {.name = "suffix allow rule",
       .settings = trackersOn,
       .user = {rule(browser, HostMatcher::suffix("tracker.example"), Verdict::allow)},
       .trackers = list,
       .event = web(browser, host),
       .expected = Verdict::allow},
      {.name = "whole-program allow rule",
       .settings = trackersOn,
       .user = {rule(browser, std::nullopt, Verdict::allow)},
       .trackers = list,
       .event = web(browser, host),
       .expected = Verdict::deny},
      {.name = "ask rule naming the host",
       .settings = trackersOn,
       .user = {rule(browser, HostMatcher::exact(host), Verdict::ask)},
       .trackers = list,
       .event = web(browser, host),
       .expected = Verdict::deny},
      {.name = "default verdict allow",
       .settings =
           [](FilterSettings& s) {
             s.blockTrackers = true;
             s.defaultVerdict = Verdict::allow;
           },
       .trackers = list,
       .event = web(browser, host),
       .expected = Verdict::deny},
      {.name = "host in capitals with a trailing dot",
       .settings = trackersOn,
       .trackers = list,
       .event = web(browser, "ADS.Tracker.Example."),
       .expected = Verdict::deny},
      {.name = "the listed domain itself",
       .settings = trackersOn,
       .trackers = list,
       .event = web(browser, "tracker.example"),
       .expected = Verdict::deny},
      {.name = "host not listed",
       .settings = trackersOn,
       .trackers = list,
       .event = web(browser, "example.com"),
       .expected = Verdict::ask},
      {.name = "no host name",
       .settings = trackersOn,
       .trackers = list,
       .event = web(browser, std::nullopt),
       .expected = Verdict::ask},
      {.name = "host name that does not normalise",
       .settings = trackersOn,
       .trackers = {"ads..tracker.example"},
       .event = web(browser, "ads..tracker.example"),
       .expected = Verdict::ask},
      {.name = "tracker blocking off", .trackers = list, .event = web(browser, host), .expected = Verdict::ask},
  });
}

TEST(FlowGateOutbound, SystemProgramsPassWhereNoRuleDecidedAnAsk) {
  runOutbound({
      {.name = "flagged system program, no rule", .event = web(timesync), .expected = Verdict::allow},
      {.name = "flagged system program with a matching ask rule",
       .user = {rule(timesync, std::nullopt, Verdict::ask)},
       .event = web(timesync),
       .expected = Verdict::ask},
      {.name = "the pass switched off",
       .settings = [](FilterSettings& s) { s.allowSystemPrograms = false; },
       .event = web(timesync),
       .expected = Verdict::ask},
      {.name = "a daemon the manifest does not flag", .event = web(unflaggedDaemon), .expected = Verdict::ask},
      {.name = "a default deny is not turned into allow",
       .settings = [](FilterSettings& s) { s.defaultVerdict = Verdict::deny; },
       .event = web(timesync),
       .expected = Verdict::deny},
  });
}

TEST(FlowGateOutbound, CrashBlockPassesOnlyExplicitAllowRules) {
  const Rule allowBrowser = rule(browser, std::nullopt, Verdict::allow);
  runOutbound({
      {.name = "a flow that would be asked",
       .settings = crashBlockResponse,
       .crashBlocking = true,
       .event = web(browser),
       .expected = Verdict::deny},
      {.name = "a flow the default verdict allows",
       .settings =
           [](FilterSettings& s) {
             s.crashResponse = CrashResponse::block;
             s.defaultVerdict = Verdict::allow;
           },
       .crashBlocking = true,
       .event = web(browser),
       .expected = Verdict::deny},
      {.name = "a flow a matched allow rule allows",
       .settings = crashBlockResponse,
       .user = {allowBrowser},
       .crashBlocking = true,
       .event = web(browser),
       .expected = Verdict::allow},
      {.name = "an organisation allow rule",
       .settings = crashBlockResponse,
       .organization = {rule(browser, std::nullopt, Verdict::allow)},
       .crashBlocking = true,
       .event = web(browser),
       .expected = Verdict::allow},
      {.name = "a system program's pass",
       .settings = crashBlockResponse,
       .crashBlocking = true,
       .event = web(timesync),
       .expected = Verdict::deny},
      {.name = "an allow rule whose flow the tracker check denied",
       .settings =
           [](FilterSettings& s) {
             s.crashResponse = CrashResponse::block;
             s.blockTrackers = true;
           },
       .user = {allowBrowser},
       .trackers = {"tracker.example"},
       .crashBlocking = true,
       .event = web(browser, "ads.tracker.example"),
       .expected = Verdict::deny},
      {.name = "response keepOpen: the watchdog's block is ignored",
       .crashBlocking = true,
       .event = web(browser),
       .expected = Verdict::ask},
      {.name = "response block, watchdog not blocking",
       .settings = crashBlockResponse,
       .event = web(browser),
       .expected = Verdict::ask},
  });
}

TEST(FlowGateOutbound, SystemFlagGivenWithTheProgramOverridesTheManifestLookup) {
  GateHarness harness;
  std::unique_ptr<FlowGate> gate = harness.open();
  EXPECT_EQ(gate->evaluate(web(unflaggedDaemon), true), Verdict::allow);
  EXPECT_EQ(gate->evaluate(web(timesync), false), Verdict::ask);
  // The flag alone is not enough: a program with a team is a vendor's.
  EXPECT_EQ(gate->evaluate(web(browser), true), Verdict::ask);
}

TEST(FlowGateOutbound, KillSwitchAsksForResolversOnlyForPort53) {
  GateHarness harness;
  int reads = 0;
  FlowGate::Options options = harness.options();
  options.resolverAddresses = [&reads](Date) {
    ++reads;
    return std::set<std::string>{"192.168.1.1"};
  };
  FlowGate gate(harness.folder.path(), options);
  FilterSettings settings;
  killSwitch(settings);
  ASSERT_TRUE(gate.updateSettings(settings));
  EXPECT_EQ(gate.evaluate(outbound(browser, std::nullopt, "192.168.1.1", 443)), Verdict::deny);
  EXPECT_EQ(reads, 0);
  EXPECT_EQ(gate.evaluate(outbound(browser, std::nullopt, "192.168.1.1", 53, TransportProtocol::udp)), Verdict::ask);
  EXPECT_EQ(reads, 1);
}

TEST(FlowGateOutbound, TrackerIndexAnswersInsteadOfThePlainList) {
  GateHarness harness;
  // An index installed at an earlier run, naming other hosts than the plain list.
  const std::vector<std::uint8_t> bytes =
      BlocklistIndex::make(std::vector<std::uint64_t>{BlocklistIndex::hash("indexed.example")});
  std::unique_ptr<FlowGate> gate;
  {
    const std::string text(bytes.begin(), bytes.end());
    ASSERT_TRUE(writeFileAtomically(harness.folder.path() / "blocklist.index", text));
    gate = harness.open();
  }
  FilterSettings settings;
  settings.blockTrackers = true;
  ASSERT_TRUE(gate->updateSettings(settings));
  ASSERT_TRUE(gate->updateTrackerList({"listed.example"}));
  EXPECT_EQ(gate->evaluate(web(browser, "cdn.indexed.example")), Verdict::deny);
  EXPECT_EQ(gate->evaluate(web(browser, "listed.example")), Verdict::ask);
}

TEST(FlowGateOutbound, WithoutACrashSourceTheWatchdogSetLaterDecides) {
  GateHarness harness;
  FlowGate::Options options = harness.options();
  options.crashBlock = nullptr;
  FlowGate gate(harness.folder.path(), options);
  FilterSettings settings;
  settings.crashResponse = CrashResponse::block;
  ASSERT_TRUE(gate.updateSettings(settings));
  EXPECT_EQ(gate.evaluate(web(browser)), Verdict::ask) << "no watchdog set yet";

  TempFolder watchFolder;
  WatchdogPtr watchdog = Watchdog::create(
      Watchdog::Environment{watchFolder.path(), "1", harness.clock, std::make_shared<ManualScheduler>(harness.clock),
                            [] { return CrashResponse::block; }, [] { return BootTime{}; }});
  watchdog->start();
  watchdog->appCheckIn();
  watchdog->appConnectionLost();
  ASSERT_TRUE(watchdog->isBlocking());
  gate.setCrashBlockSource(watchdog);
  EXPECT_EQ(gate.evaluate(web(browser)), Verdict::deny);
  EXPECT_EQ(gate.evaluateInbound(inbound(22)), Verdict::deny);
  watchdog->appCheckIn();
  EXPECT_EQ(gate.evaluate(web(browser)), Verdict::ask);
  EXPECT_EQ(gate.evaluateInbound(inbound(22)), Verdict::allow);
}

// --- The engine cache

TEST(FlowGateEngineCache, ReusesOneEngineUntilAKeyValueChanges) {
  GateHarness harness;
  std::unique_ptr<FlowGate> gate = harness.open();
  FilterSettings settings;
  ASSERT_TRUE(gate->updateSettings(settings));
  EXPECT_EQ(gate->evaluate(web(browser)), Verdict::ask);
  EXPECT_EQ(gate->evaluate(web(browser)), Verdict::ask);
  EXPECT_EQ(gate->engineBuilds(), 1u);

  // Settings outside the key leave the engine alone.
  settings.blockInbound = true;
  ASSERT_TRUE(gate->updateSettings(settings));
  gate->evaluate(web(browser));
  EXPECT_EQ(gate->engineBuilds(), 1u);

  settings.preferExactHost = false;
  ASSERT_TRUE(gate->updateSettings(settings));
  gate->evaluate(web(browser));
  EXPECT_EQ(gate->engineBuilds(), 2u);
}

TEST(FlowGateEngineCache, EachRuleListChangeIsSeenByTheNextFlow) {
  GateHarness harness;
  std::unique_ptr<FlowGate> gate = harness.open();
  EXPECT_EQ(gate->evaluate(web(browser)), Verdict::ask);

  ASSERT_TRUE(gate->replaceRules({rule(browser, std::nullopt, Verdict::allow)}));
  EXPECT_EQ(gate->evaluate(web(browser)), Verdict::allow);

  gate->addSessionRule(rule(browser, HostMatcher::exact("example.com"), Verdict::deny), gateNow);
  EXPECT_EQ(gate->evaluate(web(browser)), Verdict::deny);

  ASSERT_TRUE(gate->updateOrganizationRules({rule(browser, std::nullopt, Verdict::allow)}));
  EXPECT_EQ(gate->evaluate(web(browser)), Verdict::allow);

  ASSERT_TRUE(gate->updateOrganizationRules({}));
  EXPECT_EQ(gate->evaluate(web(browser)), Verdict::deny);
  EXPECT_EQ(gate->evaluate(web(browser, "other.example")), Verdict::allow);

  // A rule stored by a prompt answer goes through the store alone.
  const std::uint64_t before = gate->engineBuilds();
  ASSERT_TRUE(gate->store().add(rule(browser, HostMatcher::exact("other.example"), Verdict::deny)));
  EXPECT_EQ(gate->evaluate(web(browser, "other.example")), Verdict::deny);
  EXPECT_EQ(gate->engineBuilds(), before + 1);
}

// Verdicts read a published snapshot without the gate's lock: a change, once its call has
// returned, must be what every reader thread judges by, on every slot the threads are spread over
// (more threads here than slots), whether it changed the state (settings) or the rule store.
TEST(FlowGateEngineCache, EveryReaderThreadJudgesByAChangeOnceItHasReturned) {
  GateHarness harness;
  std::unique_ptr<FlowGate> gate = harness.open();
  FilterSettings settings;
  settings.defaultVerdict = Verdict::ask;
  ASSERT_TRUE(gate->updateSettings(settings));

  // Each stage's verdict tells which changes a reader saw: none (ask), the rule (allow), the lock too (deny).
  const auto stageOf = [](Verdict verdict) { return verdict == Verdict::ask ? 0 : verdict == Verdict::allow ? 1 : 2; };
  constexpr int readers = 40;
  std::atomic<int> started{0};
  std::atomic<int> stagesDone{0};
  std::atomic<int> stale{0};
  std::atomic<int> sawLast{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < readers; ++i) {
    threads.emplace_back([&] {
      bool counted = false;
      started.fetch_add(1);
      for (int afterLast = 0; afterLast < 50;) {
        const int done = stagesDone.load(std::memory_order_acquire);
        const int seen = stageOf(gate->evaluate(web(browser)));
        if (seen < done) stale.fetch_add(1);
        if (done == 2) {
          ++afterLast;
          if (seen == 2 && !counted) {
            counted = true;
            sawLast.fetch_add(1);
          }
        }
      }
    });
  }
  while (started.load() < readers) std::this_thread::yield();
  ASSERT_TRUE(gate->replaceRules({rule(browser, std::nullopt, Verdict::allow)}));
  stagesDone.store(1, std::memory_order_release);
  settings.networkLock = true;
  ASSERT_TRUE(gate->updateSettings(settings));
  stagesDone.store(2, std::memory_order_release);
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(stale.load(), 0);
  EXPECT_EQ(sawLast.load(), readers);
}

TEST(FlowGateEngineCache, TravelModeOffRestoresTheUsersDefaultAtOnce) {
  // Two ways to arrive at an engine compiled during travel mode: the filter starts in it, or the
  // rules change while it is on. Leaving it changes only the effective default verdict.
  for (const bool rulesChangeDuringTravel : {false, true}) {
    SCOPED_TRACE(rulesChangeDuringTravel ? "rules changed during travel" : "started in travel mode");
    GateHarness harness;
    std::unique_ptr<FlowGate> gate = harness.open();
    FilterSettings settings;
    settings.defaultVerdict = Verdict::ask;
    if (rulesChangeDuringTravel) {
      ASSERT_TRUE(gate->updateSettings(settings));
      EXPECT_EQ(gate->evaluate(web(browser)), Verdict::ask);
    }
    settings.travelMode = true;
    ASSERT_TRUE(gate->updateSettings(settings));
    if (rulesChangeDuringTravel) {
      ASSERT_TRUE(gate->replaceRules({rule(vpnTunnel, std::nullopt, Verdict::allow)}));
    }
    EXPECT_EQ(gate->evaluate(web(browser)), Verdict::deny);

    settings.travelMode = false;
    ASSERT_TRUE(gate->updateSettings(settings));
    EXPECT_EQ(gate->evaluate(web(browser)), Verdict::ask);
    // The system programs' pass depends on that restored ask.
    EXPECT_EQ(gate->evaluate(web(timesync)), Verdict::allow);
  }
}

TEST(FlowGateEngineCache, ConcurrentVerdictsDuringRuleChangesStayConsistent) {
  GateHarness harness;
  std::unique_ptr<FlowGate> gate = harness.open();
  const Rule allowBrowser = rule(browser, std::nullopt, Verdict::allow);
  const Rule denyBrowser = rule(browser, std::nullopt, Verdict::deny);
  ASSERT_TRUE(gate->replaceRules({denyBrowser}));
  std::atomic<bool> stop{false};
  std::atomic<int> asked{0};
  std::vector<std::thread> judges;
  for (int t = 0; t < 4; ++t) {
    judges.emplace_back([&] {
      // Every list in force holds a rule for the browser, so no verdict may fall to the default.
      while (!stop.load()) {
        if (gate->evaluate(web(browser)) == Verdict::ask) asked.fetch_add(1);
      }
    });
  }
  for (int i = 0; i < 50; ++i) {
    EXPECT_TRUE(gate->replaceRules({i % 2 == 0 ? allowBrowser : denyBrowser}));
  }
  stop = true;
  for (auto& judge : judges) judge.join();
  EXPECT_EQ(asked.load(), 0);
  EXPECT_EQ(gate->evaluate(web(browser)), Verdict::deny);
}

// --- Inbound flows

struct InboundCase {
  std::string name;
  SettingsChange settings;
  std::vector<InboundBlockList::Entry> blocks;
  bool crashBlocking = false;
  FlowEvent event;
  Verdict expected;
};

TEST(FlowGateInbound, OrderOfChecks) {
  using Entry = InboundBlockList::Entry;
  const auto blockInbound = [](FilterSettings& s) { s.blockInbound = true; };
  const std::vector<Entry> sshForever = {{22, TransportProtocol::tcp, std::nullopt}};
  const std::vector<InboundCase> cases = {
      {"network lock", networkLock, {}, false, inbound(8080), Verdict::deny},
      {"update lock, even for a VPN client",
       vpnUpdateLock(60),
       {},
       false,
       inbound(8080, TransportProtocol::tcp, vpnTunnel),
       Verdict::deny},
      {"update lock that ended a second ago", updateLockFor(-1), {}, false, inbound(8080), Verdict::allow},
      {"crash block", crashBlockResponse, {}, true, inbound(8080), Verdict::deny},
      {"crash response keepOpen", {}, {}, true, inbound(8080), Verdict::allow},
      {"blocking off, port listed", {}, sshForever, false, inbound(22), Verdict::allow},
      {"blocking on, no entries", blockInbound, {}, false, inbound(22), Verdict::allow},
      {"no local endpoint", blockInbound, sshForever, false, inbound(std::nullopt), Verdict::allow},
      {"port blocked for ever", blockInbound, sshForever, false, inbound(22), Verdict::deny},
      {"other transport", blockInbound, sshForever, false, inbound(22, TransportProtocol::udp), Verdict::allow},
      {"other port", blockInbound, sshForever, false, inbound(2222), Verdict::allow},
      {"blocked until a time past",
       blockInbound,
       {{22, TransportProtocol::tcp, gateNow - 1}},
       false,
       inbound(22),
       Verdict::allow},
      {"blocked until a time to come",
       blockInbound,
       {{22, TransportProtocol::tcp, gateNow + 1}},
       false,
       inbound(22),
       Verdict::deny},
  };
  for (const InboundCase& c : cases) {
    SCOPED_TRACE(c.name);
    GateHarness harness;
    std::unique_ptr<FlowGate> gate = harness.open();
    ASSERT_TRUE(sendSettings(*gate, c.settings));
    // A deny rule for everything: inbound flows are not matched against it.
    ASSERT_TRUE(gate->replaceRules({rule(AppMatcher::any(), std::nullopt, Verdict::deny)}));
    ASSERT_TRUE(gate->updateInboundBlocks(c.blocks));
    harness.crash->blocking = c.crashBlocking;
    EXPECT_EQ(gate->evaluateInbound(c.event), c.expected);
  }
}

// Bad lists never reach the gate: XPCServerTest.PayloadsThatAreNotTheirRecordsAreRefusedAtTheEdgeAndChangeNothing;
// the link's form of an entry: FilterCallTests.
TEST(FlowGateInbound, BlocksSentOverTheLinkReplaceTheList) {
  GateHarness harness;
  std::unique_ptr<FlowGate> gate = harness.open();
  FilterSettings settings;
  settings.blockInbound = true;
  ASSERT_TRUE(gate->updateSettings(settings));
  ASSERT_TRUE(gate->updateInboundBlocks({{22, TransportProtocol::tcp, std::nullopt}}));
  EXPECT_EQ(gate->evaluateInbound(inbound(22)), Verdict::deny);
  ASSERT_TRUE(gate->updateInboundBlocks({}));
  EXPECT_EQ(gate->evaluateInbound(inbound(22)), Verdict::allow);
}

// --- Open flows

TEST(FlowGateOpenFlows, LocksCutOpenFlowsAsTheyCutNewOnes) {
  struct Case {
    const char* name;
    SettingsChange settings;
    const AppIdentity* program;
    bool blocked;
  };
  const std::vector<Case> cases = {
      {"nothing on", {}, &browser, false},
      {"network lock", networkLock, &vpnTunnel, true},
      {"network lock, program unknown", networkLock, nullptr, true},
      {"update lock, program unknown", vpnUpdateLock(60), nullptr, true},
      {"update lock, other program", vpnUpdateLock(60), &browser, true},
      {"update lock, VPN client", vpnUpdateLock(60), &vpnTunnel, false},
      {"update lock in the past", vpnUpdateLock(-1), nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GateHarness harness;
    std::unique_ptr<FlowGate> gate = harness.open();
    ASSERT_TRUE(sendSettings(*gate, c.settings));
    EXPECT_EQ(gate->blocksOpenFlow(c.program), c.blocked);
  }
}

TEST(FlowGateOpenFlows, UpdateLockEndsWithTheClock) {
  GateHarness harness;
  std::unique_ptr<FlowGate> gate = harness.open();
  FilterSettings settings;
  settings.updateLockUntil = gateNow + 30;
  ASSERT_TRUE(gate->updateSettings(settings));
  EXPECT_TRUE(gate->blocksOpenFlow(&browser));
  EXPECT_EQ(gate->evaluate(web(browser)), Verdict::deny);
  EXPECT_EQ(gate->evaluateInbound(inbound(22)), Verdict::deny);
  harness.clock->setNow(gateNow + 31);
  EXPECT_FALSE(gate->blocksOpenFlow(&browser));
  EXPECT_EQ(gate->evaluate(web(browser)), Verdict::ask);
  EXPECT_EQ(gate->evaluateInbound(inbound(22)), Verdict::allow);
}

// --- Verdicts the kernel fast path may give

struct KernelAnswerCase {
  std::string name;
  SettingsChange settings;
  std::vector<Rule> user;
  std::vector<Rule> session;
  std::function<bool(const FlowEvent&)> vouch;
  FlowEvent event;
  Verdict expected;
  // Seconds from now the verdict lasts in the kernel; none: it is not given to it.
  std::optional<double> lasts;
  // Seconds from now the DNS answer that named the event's host ends; none: the name came
  // from no answer.
  std::optional<double> nameAnswerEnds;
  std::vector<std::string> trackers;
};

Rule expiringIn(Rule rule, double seconds) {
  rule.expiresAt = gateNow + seconds;
  return rule;
}

// Only a verdict drawn from the program and the destination alone lasts, and never past the next
// boundary of a rule's time.
TEST(FlowGateKernelAnswers, OnlyVerdictsOfTheProgramAndTheDestinationLast) {
  const Rule allowBrowser = rule(browser, std::nullopt, Verdict::allow);
  const Rule denyBrowser = rule(browser, std::nullopt, Verdict::deny);
  const Rule allowVPN = rule(vpnTunnel, std::nullopt, Verdict::allow);
  const FlowEvent unnamed = web(browser, std::nullopt);
  FlowEvent ownFlow = unnamed;
  ownFlow.filterProcessConnection = true;
  FlowEvent relay = unnamed;
  relay.unclaimedRelayConnection = true;
  const double longest = FlowGate::kernelAnswerSeconds;
  const Rule allowName = rule(browser, HostMatcher::exact("example.com"), Verdict::allow);
  const Rule denySuffix = rule(browser, HostMatcher::suffix("example.com"), Verdict::deny);
  const SettingsChange blockTrackers = [](FilterSettings& settings) { settings.blockTrackers = true; };
  const std::vector<KernelAnswerCase> cases = {
      {.name = "a name rule's allow, while the name's answer holds",
       .user = {allowName},
       .event = web(browser),
       .expected = Verdict::allow,
       .lasts = 30,
       .nameAnswerEnds = 30},
      {.name = "a name rule's allow, an answer longer than the bound",
       .user = {allowName},
       .event = web(browser),
       .expected = Verdict::allow,
       .lasts = longest,
       .nameAnswerEnds = 600},
      {.name = "a suffix rule's deny",
       .user = {denySuffix},
       .event = web(browser, "cdn.example.com"),
       .expected = Verdict::deny,
       .lasts = 12,
       .nameAnswerEnds = 12},
      {.name = "a tracker by its name",
       .settings = blockTrackers,
       .user = {allowBrowser},
       .event = web(browser, "ads.example.com"),
       .expected = Verdict::deny,
       .lasts = 20,
       .nameAnswerEnds = 20,
       .trackers = {"example.com"}},
      {.name = "a program rule, with a name read",
       .user = {allowBrowser},
       .event = web(browser),
       .expected = Verdict::allow,
       .lasts = 25,
       .nameAnswerEnds = 25},
      {.name = "a name rule that ends before the answer",
       .user = {expiringIn(allowName, 8)},
       .event = web(browser),
       .expected = Verdict::allow,
       .lasts = 8,
       .nameAnswerEnds = 30},
      {.name = "a name whose answer has ended",
       .user = {allowName},
       .event = web(browser),
       .expected = Verdict::allow,
       .nameAnswerEnds = 0},
      {.name = "a name rule's ask", .event = web(browser), .expected = Verdict::ask, .nameAnswerEnds = 30},
      {.name = "a name under the kill switch",
       .settings = killSwitch,
       .user = {rule(vpnTunnel, HostMatcher::exact("example.com"), Verdict::allow)},
       .event = outbound(vpnTunnel, "example.com", "203.0.113.7", 443),
       .expected = Verdict::allow,
       .nameAnswerEnds = 30},
      {.name = "an allow rule, no name",
       .user = {allowBrowser},
       .event = unnamed,
       .expected = Verdict::allow,
       .lasts = longest},
      {.name = "a deny rule, no name",
       .user = {denyBrowser},
       .event = unnamed,
       .expected = Verdict::deny,
       .lasts = longest},
      {.name = "travel mode's deny", .settings = travel, .event = unnamed, .expected = Verdict::deny, .lasts = longest},
      {.name = "a name the decision could read",
       .user = {allowBrowser},
       .event = web(browser),
       .expected = Verdict::allow},
      {.name = "an ask", .event = unnamed, .expected = Verdict::ask},
      {.name = "the network lock",
       .settings = networkLock,
       .user = {allowBrowser},
       .event = unnamed,
       .expected = Verdict::deny},
      {.name = "an update lock",
       .settings = updateLockFor(60),
       .user = {allowBrowser},
       .event = unnamed,
       .expected = Verdict::deny},
      {.name = "a VPN client under an update lock, until it ends",
       .settings = vpnUpdateLock(20),
       .user = {allowVPN},
       .event = web(vpnTunnel, std::nullopt),
       .expected = Verdict::allow,
       .lasts = 20},
      {.name = "the kill switch",
       .settings = killSwitch,
       .user = {allowVPN},
       .event = outbound(vpnTunnel, std::nullopt, "203.0.113.7", 443),
       .expected = Verdict::allow},
      {.name = "the crash response block, not blocking",
       .settings = crashBlockResponse,
       .user = {allowBrowser},
       .event = unnamed,
       .expected = Verdict::allow},
      {.name = "a vouched helper", .vouch = vouchesForAll, .event = helperLookup(), .expected = Verdict::allow},
      {.name = "the system programs' pass", .event = web(timesync, std::nullopt), .expected = Verdict::allow},
      {.name = "the filter's own flow", .user = {allowBrowser}, .event = ownFlow, .expected = Verdict::allow},
      {.name = "an unclaimed relay flow", .user = {allowBrowser}, .event = relay, .expected = Verdict::deny},
      {.name = "a session rule's expiry",
       .session = {expiringIn(allowBrowser, 10)},
       .event = unnamed,
       .expected = Verdict::allow,
       .lasts = 10},
      {.name = "another program's rule expires first",
       .user = {allowBrowser, expiringIn(rule(vpnTunnel, std::nullopt, Verdict::deny), 30)},
       .event = unnamed,
       .expected = Verdict::allow,
       .lasts = 30},
      {.name = "an expired rule bounds nothing",
       .user = {allowBrowser, expiringIn(denyBrowser, -5)},
       .event = unnamed,
       .expected = Verdict::allow,
       .lasts = longest},
  };
  for (const KernelAnswerCase& c : cases) {
    SCOPED_TRACE(c.name);
    GateHarness harness;
    harness.vouch = c.vouch;
    std::unique_ptr<FlowGate> gate = harness.open();
    ASSERT_TRUE(sendSettings(*gate, c.settings));
    ASSERT_TRUE(gate->replaceRules(c.user));
    for (const Rule& r : c.session) gate->addSessionRule(r, gateNow);
    if (!c.trackers.empty()) {
      ASSERT_TRUE(gate->updateTrackerList(c.trackers));
    }
    std::optional<Date> until = gateNow;
    const std::optional<Date> nameAnswerEnds =
        c.nameAnswerEnds ? std::optional<Date>(gateNow + *c.nameAnswerEnds) : std::nullopt;
    EXPECT_EQ(gate->evaluate(c.event, until, nameAnswerEnds), c.expected);
    EXPECT_EQ(until, c.lasts ? std::optional<Date>(gateNow + *c.lasts) : std::nullopt);
    // The plain verdict is the same one, and so is the queue's at every moment the kernel would
    // answer for it (the name, while its answer holds, is the one the queue reads too).
    EXPECT_EQ(gate->evaluate(c.event), c.expected);
    if (until) {
      for (const Date moment : {gateNow + 0.001, gateNow + (*until - gateNow) / 2, *until - 0.001}) {
        harness.clock->setNow(moment);
        std::optional<Date> unused;
        EXPECT_EQ(gate->evaluate(c.event, unused, nameAnswerEnds), c.expected) << (moment - gateNow) << " s on";
      }
      harness.clock->setNow(gateNow);
    }
  }
}

// Every change that may change a verdict tells the observer, after it is in force.
TEST(FlowGateKernelAnswers, EveryChangeOfWhatVerdictsReadIsAnnounced) {
  GateHarness harness;
  std::unique_ptr<FlowGate> gate = harness.open();
  int heard = 0;
  Verdict seen = Verdict::ask;
  const FlowEvent unnamed = web(browser, std::nullopt);
  gate->onVerdictsChanged([&] {
    ++heard;
    seen = gate->evaluate(unnamed);
  });
  struct Change {
    std::string name;
    std::function<void()> make;
    // The verdict the observer reads, when the change decides it: it hears of it once in force.
    std::optional<Verdict> seen;
  };
  const std::vector<Change> changes = {
      {"rules", [&] { ASSERT_TRUE(gate->replaceRules({rule(browser, std::nullopt, Verdict::allow)})); },
       Verdict::allow},
      {"settings", [&] { ASSERT_TRUE(sendSettings(*gate, travel)); }},
      {"organisation rules", [&] { ASSERT_TRUE(gate->updateOrganizationRules({})); }},
      {"a session rule", [&] { gate->addSessionRule(rule(vpnTunnel, std::nullopt, Verdict::deny), gateNow); }},
      {"the tracker list", [&] { ASSERT_TRUE(gate->updateTrackerList({"tracker.example"})); }},
      {"the inbound blocks", [&] { ASSERT_TRUE(gate->updateInboundBlocks({})); }},
      {"the crash block's source", [&] { gate->setCrashBlockSource(harness.crash); }},
      {"a rule added through the store",
       [&] {
         ASSERT_TRUE(gate->store().add(rule(browser, std::nullopt, Verdict::deny)).has_value());
         gate->noteVerdictsChanged();
       },
       Verdict::deny},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.name);
    const int before = heard;
    change.make();
    EXPECT_GE(heard, before + 1);
    if (change.seen) {
      EXPECT_EQ(seen, *change.seen);
    }
  }
  gate->onVerdictsChanged({});
  const int before = heard;
  ASSERT_TRUE(sendSettings(*gate, networkLock));
  EXPECT_EQ(heard, before);
}

}  // namespace
}  // namespace corvane
