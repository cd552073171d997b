#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corvane/filter/inspector/relay/RelayModeDecision.hpp"

namespace corvane {
namespace {

using R = PassThroughReason::Case;
using M = ProxyRelayMode::Case;

const AppIdentity app{"com.vendor.tool", "TEAM1", "/usr/bin/tool", std::nullopt};

InterceptPolicy decryptingPolicy() {
  InterceptPolicy p;
  p.isBuilt = true;
  p.settings.enabled = true;
  p.settings.decryptTLS = true;
  p.settings.ports = {80, 443};
  p.settings.rawPorts = {6379};
  return p;
}

SniffResult hello(std::optional<std::string> serverName, std::vector<std::string> alpn = {}, bool invalid = false) {
  SniffResult r;
  r.kind = SniffResult::Kind::tls;
  r.hello.serverName = std::move(serverName);
  r.hello.alpn = std::move(alpn);
  r.hello.hasInvalidServerName = invalid;
  return r;
}

SniffResult of(SniffResult::Kind kind) {
  SniffResult r;
  r.kind = kind;
  return r;
}

// Records what the decision asked of its neighbours.
struct Harness {
  InterceptPolicy policy = decryptingPolicy();
  RelayModeInputs inputs;
  std::vector<std::string> leafAsked;
  std::vector<std::vector<std::string>> rulesAsked;
  bool leafFails = false;
  bool rulesHold = false;

  Harness() {
    inputs.app = app;
    inputs.remote = RemoteEndpoint{"10.0.0.1", 443, "api.shop.test"};
    inputs.caState = CAStatus::State::ready;
    inputs.now = Date::fromUnix(1'800'000'000);
    inputs.leafIdentity = [this](const std::string& name) -> std::expected<TLSIdentity, std::string> {
      leafAsked.push_back(name);
      if (leafFails) return std::unexpected(std::string("signingFailed"));
      return TLSIdentity{};
    };
    inputs.rulesApply = [this](const std::vector<std::string>& hosts) {
      rulesAsked.push_back(hosts);
      return rulesHold;
    };
  }

  RelayModeDecision decide(const SniffResult& sniffed) {
    inputs.policy = &policy;
    return decideRelayMode(sniffed, inputs);
  }
};

std::optional<PassThroughReason> sealedReason(const RelayModeDecision& d) {
  if (d.mode.kind != M::tunnel || d.mode.disposition.kind != SessionDisposition::Case::sealed) return std::nullopt;
  return d.mode.disposition.reason;
}

TEST(RelayModeDecision, DecryptsAnOrdinaryHelloWithTheLeafOfItsServerName) {
  Harness h;
  const RelayModeDecision d = h.decide(hello("api.shop.test", {"h2", "http/1.1"}));
  EXPECT_EQ(d.mode.kind, M::decrypt);
  EXPECT_EQ(d.mode.serverName, "api.shop.test");
  EXPECT_TRUE(d.mode.identity.has_value());
  EXPECT_EQ(d.serverName, "api.shop.test");
  EXPECT_TRUE(d.upstreamTLS);
  EXPECT_FALSE(d.rulesMode);
  EXPECT_EQ(h.leafAsked, std::vector<std::string>{"api.shop.test"});
  EXPECT_EQ(h.rulesAsked, (std::vector<std::vector<std::string>>{{"api.shop.test"}}));
}

TEST(RelayModeDecision, RulesThatApplyTakeTheExchangeAndItsUpstream) {
  Harness h;
  h.rulesHold = true;
  const RelayModeDecision d = h.decide(hello("api.shop.test"));
  EXPECT_EQ(d.mode.kind, M::decrypt);
  EXPECT_TRUE(d.rulesMode);
  EXPECT_FALSE(d.upstreamTLS);
}

TEST(RelayModeDecision, HelloWithoutServerNameFallsBackToTheFlowsHostName) {
  Harness h;
  h.inputs.remote.hostname = "API.Shop.TEST.";
  const RelayModeDecision d = h.decide(hello(std::nullopt));
  EXPECT_EQ(d.mode.kind, M::decrypt);
  EXPECT_EQ(d.serverName, "api.shop.test");
  EXPECT_EQ(h.leafAsked, std::vector<std::string>{"api.shop.test"});
}

TEST(RelayModeDecision, PassThroughTestsRunInTheirOrder) {
  const std::string banking(ExclusionEntry::builtInPatternTexts(ExclusionCategory::banking).front());
  // A built-in pattern "*.x" excludes x's subdomains; take a host under it.
  const std::string bankHost = "www." + (banking.starts_with("*.") ? banking.substr(2) : banking);
  struct Case {
    std::string name;
    std::function<void(Harness&)> set;
    SniffResult sniffed;
    std::optional<PassThroughReason> reason;  // nothing: decrypted
  };
  const std::vector<Case> cases = {
      {"invalid name", [](Harness&) {}, hello("api.shop.test", {}, true), PassThroughReason::of(R::noServerName)},
      {"no name anywhere", [](Harness& h) { h.inputs.remote.hostname.reset(); }, hello(std::nullopt),
       PassThroughReason::of(R::noServerName)},
      {"unusable flow host", [](Harness& h) { h.inputs.remote.hostname = "a..b"; }, hello(std::nullopt),
       PassThroughReason::of(R::noServerName)},
      {"empty name", [](Harness&) {}, hello(""), PassThroughReason::of(R::noServerName)},
      {"built-in exclusion beats pinning",
       [](Harness& h) {
         h.inputs.pinning.record(PinningSignal::closedConnection(), app, "api.shop.test", h.inputs.now);
       },
       hello(bankHost), PassThroughReason::excluded(ExclusionCategory::banking)},
      {"user exclusion", [](Harness& h) { h.policy.settings.userExclusions = {"*.shop.test"}; }, hello("api.shop.test"),
       PassThroughReason::excluded(ExclusionCategory::user)},
      {"unsecure drops the built-in list", [](Harness& h) { h.policy.settings.unsecure = true; }, hello(bankHost),
       std::nullopt},
      {"pinned beats decryption off",
       [](Harness& h) {
         h.inputs.pinning.record(PinningSignal::closedConnection(), app, "api.shop.test", h.inputs.now);
         h.policy.settings.decryptTLS = false;
       },
       hello("api.shop.test"), PassThroughReason::of(R::pinned)},
      {"decryption off beats the CA",
       [](Harness& h) {
         h.policy.settings.decryptTLS = false;
         h.inputs.caState = CAStatus::State::missing;
       },
       hello("api.shop.test"), PassThroughReason::of(R::decryptionOff)},
      {"CA missing", [](Harness& h) { h.inputs.caState = CAStatus::State::missing; }, hello("api.shop.test"),
       PassThroughReason::of(R::caNotReady)},
      {"CA key missing", [](Harness& h) { h.inputs.caState = CAStatus::State::keyMissing; }, hello("api.shop.test"),
       PassThroughReason::of(R::caNotReady)},
      {"CA expired beats ALPN", [](Harness& h) { h.inputs.caState = CAStatus::State::expired; },
       hello("api.shop.test", {"h2"}), PassThroughReason::of(R::caNotReady)},
      {"CA renewing soon still decrypts", [](Harness& h) { h.inputs.caState = CAStatus::State::renewSoon; },
       hello("api.shop.test"), std::nullopt},
      {"only h2", [](Harness&) {}, hello("api.shop.test", {"h2"}), PassThroughReason::of(R::unsupportedALPN)},
      {"no leaf", [](Harness& h) { h.leafFails = true; }, hello("api.shop.test"), PassThroughReason::of(R::caNotReady)},
  };
  for (const Case& c : cases) {
    Harness h;
    c.set(h);
    const RelayModeDecision d = h.decide(c.sniffed);
    EXPECT_EQ(sealedReason(d), c.reason) << c.name;
    EXPECT_EQ(d.mode.kind, c.reason ? M::tunnel : M::decrypt) << c.name;
    EXPECT_EQ(d.upstreamTLS, !c.reason) << c.name;
    // The leaf is asked only once every other test let the connection through.
    const bool leafReached = !c.reason || c.name == "no leaf";
    EXPECT_EQ(h.leafAsked.size(), leafReached ? 1u : 0u) << c.name;
  }
}

TEST(RelayModeDecision, AMissingLeafIsLoggedWithItsReason) {
  Harness h;
  h.leafFails = true;
  const RelayModeDecision d = h.decide(hello("api.shop.test"));
  EXPECT_EQ(d.logLine, "no Corvane leaf for api.shop.test: signingFailed");
  EXPECT_EQ(d.serverName, "api.shop.test");
}

TEST(RelayModeDecision, PlainHTTPAsksTheRulesWithHostThenAddress) {
  Harness h;
  h.rulesHold = true;
  const RelayModeDecision d = h.decide(of(SniffResult::Kind::plainHTTP));
  EXPECT_EQ(d.mode.kind, M::http);
  EXPECT_TRUE(d.rulesMode);
  EXPECT_EQ(h.rulesAsked, (std::vector<std::vector<std::string>>{{"api.shop.test", "10.0.0.1"}}));

  Harness noHost;
  noHost.inputs.remote.hostname.reset();
  const RelayModeDecision plain = noHost.decide(of(SniffResult::Kind::plainHTTP));
  EXPECT_FALSE(plain.rulesMode);
  EXPECT_EQ(noHost.rulesAsked, (std::vector<std::vector<std::string>>{{}}));
}

TEST(RelayModeDecision, UnrecognisedStreamsAreTunnelledInspectedAndCapturedRawOnRawPorts) {
  struct Case {
    SniffResult::Kind kind;
    std::uint16_t port;
    bool raw;
  };
  for (const Case& c : {Case{SniffResult::Kind::other, 443, false}, Case{SniffResult::Kind::other, 6379, true},
                        Case{SniffResult::Kind::needMore, 6379, true}, Case{SniffResult::Kind::needMore, 80, false}}) {
    Harness h;
    h.inputs.remote.port = c.port;
    const RelayModeDecision d = h.decide(of(c.kind));
    EXPECT_EQ(d.mode.kind, M::tunnel);
    EXPECT_EQ(d.mode.disposition, SessionDisposition::inspected());
    EXPECT_EQ(d.rawCapture, c.raw) << c.port;
    EXPECT_FALSE(d.upstreamTLS);
    EXPECT_TRUE(h.leafAsked.empty());
  }
}

}  // namespace
}  // namespace corvane
