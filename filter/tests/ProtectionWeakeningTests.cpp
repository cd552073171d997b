#include "corvane/filter/ProtectionWeakening.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "FlowGateTestSupport.hpp"
#include "corvane/shared/evaluation/RuleEngine.hpp"

namespace corvane {
namespace {

using testing::browser;
using testing::gateNow;
using testing::rule;

const AppIdentity mail{"org.example.mail", "MAILTEAM1", "/usr/bin/mail", std::nullopt};

Rule withPort(Rule r, std::uint16_t port) {
  r.port = port;
  return r;
}
Rule withAction(Rule r, Verdict action) {
  r.action = action;
  return r;
}
Rule expiring(Rule r, double seconds) {
  r.expiresAt = gateNow + seconds;
  return r;
}
Rule disabled(Rule r) {
  r.enabled = false;
  return r;
}
Rule renewed(Rule r) {
  r.id = Uuid::random();
  r.createdAt = gateNow;
  return r;
}

int restrictiveness(Verdict verdict) { return verdict == Verdict::allow ? 0 : verdict == Verdict::ask ? 1 : 2; }

// Flows around the rules of the cases: hosts inside and outside the suffix, two ports, both
// transports, two programs.
std::vector<FlowEvent> sampleFlows() {
  std::vector<FlowEvent> flows;
  for (const AppIdentity* app : {&browser, &mail}) {
    for (const char* host : {"example.com", "www.example.com", "other.org"}) {
      for (std::uint16_t port : {443, 25}) {
        for (TransportProtocol transport : {TransportProtocol::tcp, TransportProtocol::udp}) {
          flows.push_back(testing::outbound(*app, host, "93.184.216.34", port, transport));
        }
      }
    }
  }
  return flows;
}

const Rule denyBrowser = rule(browser, std::nullopt, Verdict::deny);
const Rule askBrowser = rule(browser, std::nullopt, Verdict::ask);
const Rule allowBrowserSite = rule(browser, HostMatcher::exact("example.com"), Verdict::allow);
const Rule allowBrowserSuffix = rule(browser, HostMatcher::suffix("example.com"), Verdict::allow);
const Rule denyMailUDP = [] {
  Rule r = rule(mail, std::nullopt, Verdict::deny);
  r.transport = TransportProtocol::udp;
  return r;
}();
const Rule allowMail = rule(mail, std::nullopt, Verdict::allow);

struct RulesCase {
  std::string name;
  std::vector<Rule> inForce;
  std::vector<Rule> proposed;
  bool weakens;
};

const std::vector<RulesCase> rulesCases{
    {"the same list", {denyBrowser, allowBrowserSite}, {denyBrowser, allowBrowserSite}, false},
    {"reordered", {denyBrowser, allowBrowserSite, allowMail}, {allowMail, allowBrowserSite, denyBrowser}, false},
    {"new identifiers and dates",
     {denyBrowser, allowBrowserSite},
     {renewed(denyBrowser), renewed(allowBrowserSite)},
     false},
    {"a deny added", {allowBrowserSite}, {allowBrowserSite, denyMailUDP}, false},
    {"an allow removed", {denyBrowser, allowBrowserSite}, {denyBrowser}, false},
    {"an allow becomes ask", {allowBrowserSite}, {withAction(allowBrowserSite, Verdict::ask)}, false},
    {"an ask becomes deny", {askBrowser}, {withAction(askBrowser, Verdict::deny)}, false},
    {"an allow turned off", {denyBrowser, allowBrowserSite}, {denyBrowser, disabled(allowBrowserSite)}, false},
    {"an allow made to expire", {allowBrowserSite}, {expiring(allowBrowserSite, 60)}, false},
    {"a deny that expires made permanent", {expiring(denyBrowser, 60)}, {denyBrowser}, false},
    {"an expired allow dropped", {expiring(allowMail, -1)}, {}, false},
    {"an allow that is off stays off", {disabled(allowMail)}, {disabled(allowMail)}, false},
    {"an expired deny removed", {expiring(denyBrowser, -1), allowMail}, {allowMail}, false},
    {"a deny that is off removed", {disabled(denyBrowser)}, {}, false},

    {"an allow added", {denyBrowser}, {denyBrowser, allowBrowserSite}, true},
    {"an allow widened to a suffix", {denyBrowser, allowBrowserSite}, {denyBrowser, allowBrowserSuffix}, true},
    {"an allow narrowed to a port outranks a deny of a transport",
     {allowMail, denyMailUDP},
     {withPort(allowMail, 25), denyMailUDP},
     true},
    {"a deny becomes allow", {denyBrowser}, {withAction(denyBrowser, Verdict::allow)}, true},
    {"a deny becomes ask", {denyBrowser}, {withAction(denyBrowser, Verdict::ask)}, true},
    {"an ask becomes allow", {askBrowser}, {withAction(askBrowser, Verdict::allow)}, true},
    {"a deny removed", {denyBrowser, allowBrowserSite}, {allowBrowserSite}, true},
    {"an ask removed", {askBrowser}, {}, true},
    {"a deny turned off", {denyBrowser}, {disabled(denyBrowser)}, true},
    {"a deny made to expire", {denyBrowser}, {expiring(denyBrowser, 60)}, true},
    {"an allow that is off turned on",
     {denyBrowser, disabled(allowBrowserSite)},
     {denyBrowser, allowBrowserSite},
     true},
    {"an expiring allow made permanent", {expiring(allowBrowserSite, 60)}, {allowBrowserSite}, true},
    {"an ask added over a deny",
     {denyBrowser},
     {denyBrowser, rule(browser, HostMatcher::exact("example.com"), Verdict::ask)},
     true},
    {"an allow moved to another program", {allowMail}, {rule(browser, std::nullopt, Verdict::allow)}, true},
};

TEST(ProtectionWeakeningTest, RuleListsWeakenWhenTheyLetMoreThrough) {
  for (const RulesCase& c : rulesCases) {
    SCOPED_TRACE(c.name);
    const std::optional<std::string> weakening = rulesWeakening(c.inForce, c.proposed, gateNow);
    EXPECT_EQ(weakening.has_value(), c.weakens) << weakening.value_or("nothing");
  }
}

// What the classifier lets pass unasked never loosens a verdict: checked against the engine that
// judges flows, for each default verdict and both rankings, now and once the expiring rules end.
TEST(ProtectionWeakeningTest, AListSaidNotToWeakenNeverLoosensAFlowsVerdict) {
  const std::vector<FlowEvent> flows = sampleFlows();
  for (const RulesCase& c : rulesCases) {
    if (c.weakens) continue;
    SCOPED_TRACE(c.name);
    for (Verdict fallback : {Verdict::allow, Verdict::ask, Verdict::deny}) {
      for (bool preferExactHost : {true, false}) {
        const RuleEngine before(c.inForce, fallback, preferExactHost);
        const RuleEngine after(c.proposed, fallback, preferExactHost);
        for (const FlowEvent& flow : flows) {
          for (double later : {0.0, 120.0}) {
            const Date moment = gateNow + later;
            const Verdict was = before.decide(flow.app, flow.remote, flow.transport, moment).verdict;
            const Verdict is = after.decide(flow.app, flow.remote, flow.transport, moment).verdict;
            EXPECT_GE(restrictiveness(is), restrictiveness(was))
                << flow.app.path << " " << flow.remote.hostname.value_or("") << ":" << flow.remote.port;
          }
        }
      }
    }
  }
}

TEST(ProtectionWeakeningTest, SessionRulesWeakenWhenTheyAllowOrAsk) {
  EXPECT_TRUE(sessionRuleWeakening(allowMail, gateNow));
  EXPECT_TRUE(sessionRuleWeakening(askBrowser, gateNow));
  EXPECT_FALSE(sessionRuleWeakening(denyBrowser, gateNow));
  EXPECT_FALSE(sessionRuleWeakening(disabled(allowMail), gateNow));
  EXPECT_FALSE(sessionRuleWeakening(expiring(allowMail, -1), gateNow));
}

TEST(ProtectionWeakeningTest, SettingsWeakenWhenTheyLoosenWhatIsInForce) {
  FilterSettings strict;
  strict.defaultVerdict = Verdict::deny;
  strict.allowSystemPrograms = false;
  strict.networkLock = true;
  strict.travelMode = true;
  strict.killSwitchActive = true;
  strict.vpnServerEndpoints = {"198.51.100.1"};
  strict.blockTrackers = true;
  strict.blockInbound = true;
  strict.updateLockUntil = gateNow + 3600;
  strict.crashResponse = CrashResponse::block;
  strict.inspector.apps = {AppMatcher::signedBy("org.mozilla.firefox")};
  strict.inspector.ports = {443};
  strict.inspector.hosts = {"example.com"};
  strict.inspector.userExclusions = {"bank.example"};
  InspectorRule block;
  block.id = Uuid::random();
  block.title = "no ads";
  block.action = InspectorRuleAction::block(403);
  InspectorRule answer = block;
  answer.id = Uuid::random();
  answer.action = InspectorRuleAction::mapLocal(LocalAnswer{});
  strict.inspector.rules = {block, answer};

  struct Case {
    std::string name;
    std::function<void(FilterSettings&)> change;
    bool weakens;
  };
  const std::vector<Case> cases{
      {"nothing", [](FilterSettings&) {}, false},
      {"prompt timings, traffic metering, crash choice",
       [](FilterSettings& s) {
         s.promptTimeout = 90;
         s.reAskInterval = 10;
         s.measureTraffic = false;
         s.crashResponseChoice = CrashResponseChoice::owner;
       },
       false},
      {"an update lock made longer", [](FilterSettings& s) { s.updateLockUntil = gateNow + 7200; }, false},
      {"an Inspector exclusion added",
       [](FilterSettings& s) { s.inspector.userExclusions.push_back("health.example"); }, false},
      {"an Inspector port and program dropped",
       [](FilterSettings& s) {
         s.inspector.ports.clear();
         s.inspector.apps.clear();
       },
       false},
      {"an Inspector rule renamed", [](FilterSettings& s) { s.inspector.rules[1].title = "renamed"; }, false},
      {"an Inspector rule that answers removed", [](FilterSettings& s) { s.inspector.rules.pop_back(); }, false},
      {"an Inspector rule that answers turned off", [](FilterSettings& s) { s.inspector.rules[1].enabled = false; },
       false},

      {"default verdict ask", [](FilterSettings& s) { s.defaultVerdict = Verdict::ask; }, true},
      {"default verdict allow", [](FilterSettings& s) { s.defaultVerdict = Verdict::allow; }, true},
      {"the network cutoff off", [](FilterSettings& s) { s.networkLock = false; }, true},
      {"the network lock off", [](FilterSettings& s) { s.travelMode = false; }, true},
      {"the kill switch off", [](FilterSettings& s) { s.killSwitchActive = false; }, true},
      {"a VPN server exempted", [](FilterSettings& s) { s.vpnServerEndpoints.insert("203.0.113.9"); }, true},
      {"a VPN program exempted", [](FilterSettings& s) { s.vpnClients.insert(testing::vpnEntry); }, true},
      {"the update lock lifted", [](FilterSettings& s) { s.updateLockUntil.reset(); }, true},
      {"the update lock shortened", [](FilterSettings& s) { s.updateLockUntil = gateNow + 60; }, true},
      {"tracker blocking off", [](FilterSettings& s) { s.blockTrackers = false; }, true},
      {"inbound blocking off", [](FilterSettings& s) { s.blockInbound = false; }, true},
      {"crash block off", [](FilterSettings& s) { s.crashResponse = CrashResponse::keepOpen; }, true},
      {"system programs pass", [](FilterSettings& s) { s.allowSystemPrograms = true; }, true},
      {"rule ranking changed", [](FilterSettings& s) { s.preferExactHost = !s.preferExactHost; }, true},
      {"corvanectl answers prompts", [](FilterSettings& s) { s.answerPromptsFromCLI = true; }, true},
      {"corvanectl changes the Inspector", [](FilterSettings& s) { s.inspectorFromCLI = true; }, true},
      {"the Inspector on", [](FilterSettings& s) { s.inspector.enabled = true; }, true},
      {"the Inspector watches another program",
       [](FilterSettings& s) { s.inspector.apps.push_back(AppMatcher::signedBy("org.example.mail")); }, true},
      {"the Inspector watches another port", [](FilterSettings& s) { s.inspector.ports.push_back(8443); }, true},
      {"the Inspector records a raw port", [](FilterSettings& s) { s.inspector.rawPorts.push_back(5222); }, true},
      {"the Inspector watches every host", [](FilterSettings& s) { s.inspector.hosts.clear(); }, true},
      {"the Inspector watches another host", [](FilterSettings& s) { s.inspector.hosts.push_back("mail.example"); },
       true},
      {"an Inspector exclusion removed", [](FilterSettings& s) { s.inspector.userExclusions.clear(); }, true},
      {"the Inspector decrypts", [](FilterSettings& s) { s.inspector.decryptTLS = true; }, true},
      {"the built-in exclusions left out", [](FilterSettings& s) { s.inspector.unsecure = true; }, true},
      {"an Inspector rule that blocks removed",
       [](FilterSettings& s) { s.inspector.rules.erase(s.inspector.rules.begin()); }, true},
      {"an Inspector rule that blocks turned off", [](FilterSettings& s) { s.inspector.rules[0].enabled = false; },
       true},
      {"Inspector rules reordered", [](FilterSettings& s) { std::swap(s.inspector.rules[0], s.inspector.rules[1]); },
       true},
      {"an Inspector rule that redirects added",
       [](FilterSettings& s) {
         InspectorRule redirect;
         redirect.id = Uuid::random();
         redirect.action = InspectorRuleAction::mapRemote(RemoteTarget{"https", "collector.example", std::nullopt});
         s.inspector.rules.push_back(redirect);
       },
       true},
      {"an Inspector rule's action changed",
       [](FilterSettings& s) {
         s.inspector.rules[1].action = InspectorRuleAction::slow(SlowProfile{100, 0});
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FilterSettings proposed = strict;
    c.change(proposed);
    const std::optional<std::string> weakening = settingsWeakening(strict, proposed, gateNow);
    EXPECT_EQ(weakening.has_value(), c.weakens) << weakening.value_or("nothing");
  }

  // Once an update lock has ended, lifting it gives nothing away.
  FilterSettings ended = strict;
  ended.updateLockUntil = gateNow - 1;
  FilterSettings lifted = ended;
  lifted.updateLockUntil.reset();
  EXPECT_FALSE(settingsWeakening(ended, lifted, gateNow));
  // A lock in force lifted: a weakening while an update is midway, none once the installed build
  // runs; shortened but kept, it still weakens either way.
  FilterSettings locked = strict;
  locked.updateLockUntil = gateNow + 600;
  FilterSettings shortened = locked;
  shortened.updateLockUntil = gateNow + 60;
  FilterSettings unlocked = locked;
  unlocked.updateLockUntil.reset();
  FilterSettings lapsing = locked;
  lapsing.updateLockUntil = gateNow - 1;
  EXPECT_TRUE(settingsWeakening(locked, unlocked, gateNow));
  EXPECT_FALSE(settingsWeakening(locked, unlocked, gateNow, true));
  EXPECT_FALSE(settingsWeakening(locked, lapsing, gateNow, true));
  EXPECT_TRUE(settingsWeakening(locked, shortened, gateNow, true));
  unlocked.blockTrackers = false;
  EXPECT_TRUE(settingsWeakening(locked, unlocked, gateNow, true)) << "only the lift is let through";
  // A default verdict made stricter is no weakening, from any start.
  FilterSettings open;
  open.defaultVerdict = Verdict::allow;
  FilterSettings asking = open;
  asking.defaultVerdict = Verdict::ask;
  EXPECT_FALSE(settingsWeakening(open, asking, gateNow));
  EXPECT_TRUE(settingsWeakening(asking, open, gateNow));
}

TEST(ProtectionWeakeningTest, CreatingOrExportingTheCertificateAuthorityWeakens) {
  EXPECT_TRUE(authorityActionWeakening("create"));
  EXPECT_TRUE(authorityActionWeakening("export"));
  EXPECT_FALSE(authorityActionWeakening("reset"));
  EXPECT_FALSE(authorityActionWeakening("status"));
  EXPECT_FALSE(authorityActionWeakening("Create"));
}

// Returns to what the owner set, against the path the filter reads: the kill switch's block lifted
// once a tunnel of its own carries every default route, and the default verdict a Wi-Fi tightening
// replaced given back once no Wi-Fi network carries one. Anything else still weakens.
TEST(ProtectionWeakeningTest, OnlyReturnsToWhatTheOwnerSetGoUnasked) {
  using Hop = DefaultRoutePath::Hop;
  const DefaultRoutePath tunnel{{Hop{"wg0", true, false}}};
  const DefaultRoutePath tunnelBesideEthernet{{Hop{"wg0", true, false}, Hop{"eth0", false, false}}};
  const DefaultRoutePath ethernet{{Hop{"eth0", false, false}}};
  const DefaultRoutePath wifi{{Hop{"wlan0", false, true}}};
  const DefaultRoutePath none{};
  const DefaultVerdictTightening guard{Verdict::allow, Verdict::ask};

  FilterSettings blocking;
  blocking.killSwitchActive = true;
  FilterSettings guarded;
  guarded.defaultVerdict = Verdict::ask;

  struct Case {
    std::string name;
    FilterSettings inForce;
    std::function<void(FilterSettings&)> change;
    OwnReturns returns;
    bool weakens;
  };
  const auto lift = [](FilterSettings& s) { s.killSwitchActive = false; };
  const auto giveBack = [](FilterSettings& s) { s.defaultVerdict = Verdict::allow; };
  const std::vector<Case> cases{
      {"the block lifted, its tunnel on every default route", blocking, lift, {tunnel, true, {}}, false},
      {"the block lifted, the tunnel down (Turn Off Kill Switch)", blocking, lift, {ethernet, true, {}}, true},
      {"the block lifted, no network at all", blocking, lift, {none, true, {}}, true},
      {"the block lifted, IPv6 still outside the tunnel", blocking, lift, {tunnelBesideEthernet, true, {}}, true},
      {"the block lifted, another profile's tunnel", blocking, lift, {tunnel, false, {}}, true},
      {"the block lifted, the path unread", blocking, lift, {std::nullopt, true, {}}, true},
      {"the block lifted with the default verdict loosened",
       blocking,
       [](FilterSettings& s) {
         s.killSwitchActive = false;
         s.defaultVerdict = Verdict::allow;
       },
       {tunnel, true, {}},
       true},
      {"the block lifted with a VPN server added",
       blocking,
       [](FilterSettings& s) {
         s.killSwitchActive = false;
         s.vpnServerEndpoints.insert("203.0.113.9");
       },
       {tunnel, true, {}},
       true},

      {"the guard's allow given back on a wired network", guarded, giveBack, {ethernet, false, guard}, false},
      {"the guard's allow given back with no network", guarded, giveBack, {none, false, guard}, false},
      {"the guard's allow given back over a tunnel", guarded, giveBack, {tunnel, false, guard}, false},
      {"the guard's allow given back still on Wi-Fi (trusted, or the guard off)",
       guarded,
       giveBack,
       {wifi, false, guard},
       true},
      {"allow with no tightening remembered", guarded, giveBack, {ethernet, false, {}}, true},
      {"allow where the tightening had replaced ask",
       guarded,
       giveBack,
       {ethernet, false, DefaultVerdictTightening{Verdict::ask, Verdict::deny}},
       true},
      {"allow over the owner's deny set after the tightening",
       [] {
         FilterSettings s;
         s.defaultVerdict = Verdict::deny;
         return s;
       }(),
       giveBack,
       {ethernet, false, guard},
       true},
      {"the guard's allow given back with the path unread", guarded, giveBack, {std::nullopt, false, guard}, true},
      {"the guard's allow given back with tracker blocking off",
       [] {
         FilterSettings s;
         s.defaultVerdict = Verdict::ask;
         s.blockTrackers = true;
         return s;
       }(),
       [](FilterSettings& s) {
         s.defaultVerdict = Verdict::allow;
         s.blockTrackers = false;
       },
       {ethernet, false, guard},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FilterSettings proposed = c.inForce;
    c.change(proposed);
    ASSERT_TRUE(settingsWeakening(c.inForce, proposed, gateNow)) << "a weakening on its own";
    const FilterSettings judged = withoutOwnReturns(c.inForce, proposed, c.returns);
    EXPECT_EQ(settingsWeakening(c.inForce, judged, gateNow).has_value(), c.weakens);
  }
}

TEST(ProtectionWeakeningTest, ATighteningOverWifiIsRememberedUntilAnotherVerdictReplacesIt) {
  const DefaultVerdictTightening guard{Verdict::allow, Verdict::ask};
  struct Case {
    std::string name;
    std::optional<DefaultVerdictTightening> kept;
    Verdict before;
    Verdict applied;
    bool overWifi;
    std::optional<DefaultVerdictTightening> expected;
  };
  const std::vector<Case> cases{
      {"allow to ask over Wi-Fi", std::nullopt, Verdict::allow, Verdict::ask, true, guard},
      {"allow to ask elsewhere", std::nullopt, Verdict::allow, Verdict::ask, false, std::nullopt},
      {"the same verdict sent again", guard, Verdict::ask, Verdict::ask, false, guard},
      {"another change leaving the tightening in force", guard, Verdict::ask, Verdict::ask, true, guard},
      {"the owner's deny over it, on Wi-Fi", guard, Verdict::ask, Verdict::deny, true,
       DefaultVerdictTightening{Verdict::ask, Verdict::deny}},
      {"the owner's deny over it, elsewhere", guard, Verdict::ask, Verdict::deny, false, std::nullopt},
      {"given back", guard, Verdict::ask, Verdict::allow, false, std::nullopt},
      {"ask to deny over Wi-Fi", std::nullopt, Verdict::ask, Verdict::deny, true,
       DefaultVerdictTightening{Verdict::ask, Verdict::deny}},
      {"a loosening over Wi-Fi", std::nullopt, Verdict::deny, Verdict::ask, true, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(tighteningAfter(c.kept, c.before, c.applied, c.overWifi), c.expected);
  }
}

}  // namespace
}  // namespace corvane
