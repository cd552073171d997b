// The flow-event builder on simulated processes: content-filter flows and proxied connections,
// endpoints and host names, transport and direction, parents, and the filter's own upstream
// connections named after the program the Inspector relays for.

#include "corvane/filter/FlowEventBuilder.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "FlowGateTestSupport.hpp"
#include "corvane/filter/FilterDataProvider.hpp"
#include "corvane/platform/sim/ManualClock.hpp"
#include "corvane/platform/sim/SimulatedCodeIdentitySource.hpp"

namespace corvane {
namespace {

const CodeIdentity browser{"/usr/bin/browser", std::string(64, 'b'), "org.example.browser", "TEAM123", false};
const CodeIdentity shell{"/usr/bin/dash", std::string(64, 'c'), std::nullopt, std::nullopt, false};
const CodeIdentity filterProgram{"/usr/libexec/corvane/quillot.corvane.filter", std::string(64, 'f'),
                                 "quillot.corvane.filter", "QJ2HV6TW3Z", false};
const AppIdentity relayedApp{"org.example.mail", "TEAM999", "/usr/bin/mail", std::string(64, 'm')};

constexpr std::int32_t browserPID = 100;
constexpr std::int32_t shellPID = 50;
constexpr std::int32_t orphanPID = 60;      // its parent is the first process
constexpr std::int32_t unreadablePID = 70;  // its parent cannot be read
constexpr std::int32_t filterPID = 4000;
constexpr std::int32_t relayedPID = 321;
constexpr std::uint32_t relayMark = 0x63770000;

const Date seen{760000000.25};
const Uuid flowID = *Uuid::parse("6F1C2E3A-0B4D-4E5F-8A9B-0C1D2E3F4A5B");

AppIdentity identityOf(const CodeIdentity& code) {
  return AppIdentity{code.signingIdentifier, code.teamIdentifier, code.path, code.cdhash};
}

std::vector<std::uint8_t> bytesOf(const AuditToken& token) {
  const AuditToken::Bytes bytes = token.bytes();
  return {bytes.begin(), bytes.end()};
}

class FakeRegistry final : public ProxiedFlowLookup {
 public:
  std::optional<ProxiedFlowOrigin> registryEntry(const RemoteEndpoint& remote) override {
    std::lock_guard lock(mutex_);
    asked.push_back(remote);
    auto it = entries.find(remote.address + "|" + std::to_string(remote.port) + "|" + remote.hostname.value_or(""));
    if (it == entries.end()) return std::nullopt;
    return it->second;
  }

  std::map<std::string, ProxiedFlowOrigin> entries;
  std::vector<RemoteEndpoint> asked;

 private:
  std::mutex mutex_;
};

class FlowEventBuilderTest : public ::testing::Test {
 protected:
  FlowEventBuilderTest() {
    source->setFile(browser);
    source->setFile(shell);
    source->setFile(filterProgram);
    shellToken = source->start(shellPID, shell.path, 1);
    browserToken = source->start(browserPID, browser.path, shellPID);
    orphanToken = source->start(orphanPID, browser.path, 1);
    unreadableToken = source->start(unreadablePID, browser.path, 9999);
    filterToken = source->start(filterPID, filterProgram.path, 1);
    source->start(relayedPID, shell.path, shellPID);
    registry->entries["93.184.216.34|443|mail.example.com"] = ProxiedFlowOrigin{relayedPID, relayedApp};
  }

  // A TCP flow of the browser to example.com with both endpoints.
  NewFlowInfo browserFlow() const {
    NewFlowInfo flow;
    flow.identifier = flowID;
    flow.sourceAppAuditToken = bytesOf(browserToken);
    flow.sourceProcessAuditToken = bytesOf(browserToken);
    flow.remoteEndpoint = FlowEndpoint{"93.184.216.34", 443};
    flow.remoteHostname = "example.com";
    flow.localEndpoint = FlowEndpoint{"192.168.1.20", 50123};
    flow.socketProtocol = 6;
    flow.direction = FlowDirection::outbound;
    return flow;
  }

  // The filter's own upstream connection to the mail server.
  NewFlowInfo filterUpstreamFlow() const {
    NewFlowInfo flow = browserFlow();
    flow.sourceAppAuditToken = bytesOf(filterToken);
    flow.sourceProcessAuditToken = bytesOf(filterToken);
    flow.remoteHostname = "mail.example.com";
    return flow;
  }

  std::shared_ptr<SimulatedCodeIdentitySource> source = std::make_shared<SimulatedCodeIdentitySource>();
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date{760000000});
  AppIdentityResolver resolver{source, clock, 30};
  std::shared_ptr<FakeRegistry> registry = std::make_shared<FakeRegistry>();
  FlowEventBuilder builder{resolver, registry, filterPID};
  AuditToken shellToken, browserToken, orphanToken, unreadableToken, filterToken;
};

TEST_F(FlowEventBuilderTest, FillsEveryFieldOfASocketFlow) {
  const std::optional<FlowEvent> event = builder.makeEvent(browserFlow(), Verdict::deny, seen);
  ASSERT_TRUE(event);
  EXPECT_EQ(event->id, flowID);
  EXPECT_EQ(event->date, seen);
  EXPECT_EQ(event->pid, browserPID);
  EXPECT_EQ(event->app, identityOf(browser));
  EXPECT_EQ(event->remote, (RemoteEndpoint{"93.184.216.34", 443, "example.com"}));
  EXPECT_EQ(event->transport, TransportProtocol::tcp);
  EXPECT_EQ(event->direction, FlowDirection::outbound);
  EXPECT_EQ(event->verdict, Verdict::deny);
  EXPECT_EQ(event->local, (RemoteEndpoint{"192.168.1.20", 50123, std::nullopt}));
  EXPECT_EQ(event->parent, identityOf(shell));
  EXPECT_EQ(event->parentPID, shellPID);
  // Nothing of the flow is kept: the registry is asked only for the filter's own connections.
  EXPECT_TRUE(registry->asked.empty());
  EXPECT_FALSE(event->unclaimedRelayConnection);
  EXPECT_FALSE(event->filterProcessConnection);
}

TEST_F(FlowEventBuilderTest, OnlySocketFlowsBecomeEvents) {
  NewFlowInfo flow = browserFlow();
  flow.isSocketFlow = false;
  EXPECT_EQ(builder.makeEvent(flow, Verdict::allow, seen), std::nullopt);
}

TEST_F(FlowEventBuilderTest, ByDefaultTheFilterIsThisProcess) {
  EXPECT_EQ(FlowEventBuilder{resolver}.ownPID(), static_cast<std::int32_t>(::getpid()));
  EXPECT_EQ(builder.ownPID(), filterPID);
}

TEST_F(FlowEventBuilderTest, TransportComesFromTheProtocolNumberAndDirectionFromTheFlow) {
  struct Case {
    int protocol;
    FlowDirection direction;
    TransportProtocol transport;
  };
  for (const Case& c : std::vector<Case>{{6, FlowDirection::outbound, TransportProtocol::tcp},
                                         {17, FlowDirection::outbound, TransportProtocol::udp},
                                         {17, FlowDirection::inbound, TransportProtocol::udp},
                                         {1, FlowDirection::outbound, TransportProtocol::other},
                                         {58, FlowDirection::inbound, TransportProtocol::other},
                                         {0, FlowDirection::outbound, TransportProtocol::other}}) {
    NewFlowInfo flow = browserFlow();
    flow.socketProtocol = c.protocol;
    flow.direction = c.direction;
    const std::optional<FlowEvent> event = builder.makeEvent(flow, Verdict::allow, seen);
    ASSERT_TRUE(event);
    EXPECT_EQ(event->transport, c.transport) << "protocol " << c.protocol;
    EXPECT_EQ(event->direction, c.direction) << "protocol " << c.protocol;
  }
}

TEST_F(FlowEventBuilderTest, EndpointsAndHostNamesTakeOneForm) {
  struct Case {
    const char* name;
    std::optional<FlowEndpoint> remote;
    std::optional<std::string> hostname;
    std::optional<FlowEndpoint> local;
    RemoteEndpoint wantRemote;
    RemoteEndpoint wantLocal;
  };
  const std::vector<Case> cases{
      {"host name in capitals with a trailing dot",
       FlowEndpoint{"93.184.216.34", 443},
       "WWW.Example.COM.",
       FlowEndpoint{"10.0.0.2", 5000},
       {"93.184.216.34", 443, "www.example.com"},
       {"10.0.0.2", 5000, std::nullopt}},
      {"malformed host name",
       FlowEndpoint{"93.184.216.34", 443},
       "www..example.com",
       FlowEndpoint{"10.0.0.2", 5000},
       {"93.184.216.34", 443, std::nullopt},
       {"10.0.0.2", 5000, std::nullopt}},
      {"no host name",
       FlowEndpoint{"93.184.216.34", 443},
       std::nullopt,
       FlowEndpoint{"10.0.0.2", 5000},
       {"93.184.216.34", 443, std::nullopt},
       {"10.0.0.2", 5000, std::nullopt}},
      {"IPv4-mapped addresses",
       FlowEndpoint{"::ffff:93.184.216.34", 80},
       std::nullopt,
       FlowEndpoint{"::FFFF:10.0.0.2", 5000},
       {"93.184.216.34", 80, std::nullopt},
       {"10.0.0.2", 5000, std::nullopt}},
      {"IPv6 in its printed form",
       FlowEndpoint{"2001:DB8:0:0::1", 53},
       std::nullopt,
       FlowEndpoint{"fe80:0000::0001", 5353},
       {"2001:db8::1", 53, std::nullopt},
       {"fe80::1", 5353, std::nullopt}},
      {"a named endpoint stays as named",
       FlowEndpoint{"Example.COM", 443},
       std::nullopt,
       std::nullopt,
       {"Example.COM", 443, std::nullopt},
       {"", 0, std::nullopt}},
      {"no local endpoint",
       FlowEndpoint{"93.184.216.34", 443},
       std::nullopt,
       std::nullopt,
       {"93.184.216.34", 443, std::nullopt},
       {"", 0, std::nullopt}},
      {"no endpoint at all", std::nullopt, "example.com", std::nullopt, {"", 0, "example.com"}, {"", 0, std::nullopt}},
  };
  for (const Case& c : cases) {
    NewFlowInfo flow = browserFlow();
    flow.remoteEndpoint = c.remote;
    flow.remoteHostname = c.hostname;
    flow.localEndpoint = c.local;
    const std::optional<FlowEvent> event = builder.makeEvent(flow, Verdict::allow, seen);
    ASSERT_TRUE(event) << c.name;
    EXPECT_EQ(event->remote, c.wantRemote) << c.name;
    // Present in every content-filter event, even without a local endpoint.
    EXPECT_EQ(event->local, c.wantLocal) << c.name;
  }
}

TEST_F(FlowEventBuilderTest, AParentIsNamedOnlyWhenItIsAProcessOfItsOwnThatCanBeRead) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> token;
    std::int32_t pid;
    std::optional<std::int32_t> parentPID;
  };
  const std::vector<Case> cases{
      {"started by a shell", bytesOf(browserToken), browserPID, shellPID},
      {"taken over by the first process", bytesOf(orphanToken), orphanPID, std::nullopt},
      {"parent gone", bytesOf(unreadableToken), unreadablePID, std::nullopt},
      {"no audit token", {}, 0, std::nullopt},
      {"a token of the wrong length", std::vector<std::uint8_t>(31, 7), 0, std::nullopt},
  };
  for (const Case& c : cases) {
    NewFlowInfo flow = browserFlow();
    flow.sourceAppAuditToken = c.token;
    flow.sourceProcessAuditToken = c.token;
    const std::optional<FlowEvent> event = builder.makeEvent(flow, Verdict::allow, seen);
    ASSERT_TRUE(event) << c.name;
    EXPECT_EQ(event->pid, c.pid) << c.name;
    EXPECT_EQ(event->parentPID, c.parentPID) << c.name;
    EXPECT_EQ(event->parent.has_value(), c.parentPID.has_value()) << c.name;
  }
}

TEST_F(FlowEventBuilderTest, WithoutATokenTheProgramIsWhatTheResolverGives) {
  NewFlowInfo flow = browserFlow();
  flow.sourceAppAuditToken.clear();
  const std::optional<FlowEvent> event = builder.makeEvent(flow, Verdict::allow, seen);
  ASSERT_TRUE(event);
  EXPECT_EQ(event->pid, 0);
  EXPECT_EQ(event->app, AppIdentity{});
}

TEST_F(FlowEventBuilderTest, TheFiltersOwnUpstreamConnectionIsNamedAfterTheRelayedProgram) {
  const std::optional<FlowEvent> event = builder.makeEvent(filterUpstreamFlow(), Verdict::allow, seen);
  ASSERT_TRUE(event);
  EXPECT_EQ(event->pid, relayedPID);
  EXPECT_EQ(event->app, relayedApp);
  // The parent is that of the relayed program, not the filter's.
  EXPECT_EQ(event->parentPID, shellPID);
  ASSERT_EQ(registry->asked.size(), 1u);
  EXPECT_EQ(registry->asked[0], (RemoteEndpoint{"93.184.216.34", 443, "mail.example.com"}));
}

TEST_F(FlowEventBuilderTest, OtherConnectionsOfTheFilterKeepItsName) {
  struct Case {
    const char* name;
    std::function<void(NewFlowInfo&)> change;
    bool asksRegistry;
  };
  const std::vector<Case> cases{
      {"not in the registry", [](NewFlowInfo& f) { f.remoteHostname = "other.example.com"; }, true},
      {"no process token", [](NewFlowInfo& f) { f.sourceProcessAuditToken.clear(); }, false},
      {"a process token that is no token",
       [](NewFlowInfo& f) { f.sourceProcessAuditToken.resize(AuditToken::size + 1); }, false},
      {"opened by another process for the filter",
       [this](NewFlowInfo& f) { f.sourceProcessAuditToken = bytesOf(browserToken); }, false},
  };
  for (const Case& c : cases) {
    registry->asked.clear();
    NewFlowInfo flow = filterUpstreamFlow();
    c.change(flow);
    const std::optional<FlowEvent> event = builder.makeEvent(flow, Verdict::allow, seen);
    ASSERT_TRUE(event) << c.name;
    EXPECT_EQ(event->pid, filterPID) << c.name;
    EXPECT_EQ(event->app, identityOf(filterProgram)) << c.name;
    EXPECT_EQ(event->parentPID, std::nullopt) << c.name;
    EXPECT_EQ(registry->asked.size(), c.asksRegistry ? 1u : 0u) << c.name;
  }

  // A program opening a flow from inside the filter's process id never borrows a relayed name.
  NewFlowInfo flow = filterUpstreamFlow();
  flow.sourceAppAuditToken = bytesOf(browserToken);
  const std::optional<FlowEvent> event = builder.makeEvent(flow, Verdict::allow, seen);
  ASSERT_TRUE(event);
  EXPECT_EQ(event->pid, browserPID);
  EXPECT_EQ(event->app, identityOf(browser));

  // Without an Inspector there is no registry to ask.
  const FlowEventBuilder alone{resolver, nullptr, filterPID};
  const std::optional<FlowEvent> own = alone.makeEvent(filterUpstreamFlow(), Verdict::allow, seen);
  ASSERT_TRUE(own);
  EXPECT_EQ(own->pid, filterPID);
}

// The filter's own connections are known by the relays' mark or the filter's pid; a marked one is
// judged as the program the registry names, or refused when none claims it. Judged by a real gate
// whose only rule allows the relayed program.
TEST_F(FlowEventBuilderTest, AMarkedConnectionIsJudgedAsItsProgramsOrRefused) {
  struct Case {
    const char* name;
    std::function<void(NewFlowInfo&)> change;
    std::int32_t pid;
    bool unclaimed;
    Verdict verdict;
    bool filterProcess = false;
  };
  const auto marked = [](NewFlowInfo& f) { f.packetMark = relayMark; };
  const auto unknownOwner = [](NewFlowInfo& f) {
    f.sourceAppAuditToken.clear();
    f.sourceProcessAuditToken.clear();
  };
  const auto unregistered = [](NewFlowInfo& f) { f.remoteHostname = "other.example.com"; };
  const std::vector<Case> cases{
      {"marked, claimed by the relayed program", marked, relayedPID, false, Verdict::allow},
      {"marked, claimed, owner not found",
       [&](NewFlowInfo& f) {
         marked(f);
         unknownOwner(f);
       },
       relayedPID, false, Verdict::allow},
      {"marked, claimed by no program",
       [&](NewFlowInfo& f) {
         marked(f);
         unregistered(f);
       },
       filterPID, true, Verdict::deny},
      {"marked, owner not found, claimed by no program",
       [&](NewFlowInfo& f) {
         marked(f);
         unknownOwner(f);
         unregistered(f);
       },
       0, true, Verdict::deny},
      {"marked by another process, claimed by no program",
       [&](NewFlowInfo& f) {
         marked(f);
         unregistered(f);
         f.sourceAppAuditToken = bytesOf(browserToken);
         f.sourceProcessAuditToken = bytesOf(browserToken);
       },
       browserPID, true, Verdict::deny},
      {"the filter's pid, unmarked, claimed by no program", unregistered, filterPID, false, Verdict::ask, true},
      {"the filter's pid with another mark, claimed by no program",
       [&](NewFlowInfo& f) {
         f.packetMark = 0x1;
         unregistered(f);
       },
       filterPID, false, Verdict::ask, true},
      {"the filter's pid, unmarked, claimed", [](NewFlowInfo&) {}, relayedPID, false, Verdict::allow},
  };
  testing::GateHarness harness;
  std::unique_ptr<FlowGate> gate = harness.open();
  ASSERT_TRUE(gate->replaceRules({testing::rule(relayedApp, std::nullopt, Verdict::allow)}));
  const FlowEventBuilder markedBuilder{resolver, registry, filterPID, relayMark};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NewFlowInfo flow = filterUpstreamFlow();
    c.change(flow);
    std::optional<FlowEvent> event = markedBuilder.makeEvent(flow, Verdict::allow, seen);
    ASSERT_TRUE(event);
    EXPECT_EQ(event->pid, c.pid);
    EXPECT_EQ(event->unclaimedRelayConnection, c.unclaimed);
    EXPECT_EQ(event->filterProcessConnection, c.filterProcess);
    EXPECT_EQ(gate->evaluate(*event), c.verdict);
    // A flow of the filter's is never judged on the quick path, which could take its entry and
    // then give the event up.
    EXPECT_EQ(markedBuilder.makeKnownEvent(flow, Verdict::allow, seen), std::nullopt);
  }

  // The provider hands the host's mark on.
  NewFlow hosted;
  hosted.packetMark = relayMark;
  EXPECT_EQ(FilterDataProvider::flowInfo(hosted).packetMark, relayMark);
}

TEST_F(FlowEventBuilderTest, AProxiedConnectionIsAnAllowedOutboundTCPFlowWithoutALocalEnd) {
  ProxyFlowInfo flow;
  flow.sourceAppAuditToken = bytesOf(browserToken);
  flow.remoteEndpoint = FlowEndpoint{"::ffff:93.184.216.34", 443};
  flow.remoteHostname = "Mail.Example.com.";
  const FlowEvent first = builder.makeProxyEvent(flow, seen);
  const FlowEvent second = builder.makeProxyEvent(flow, seen);

  EXPECT_NE(first.id, second.id);
  EXPECT_NE(first.id, Uuid{});
  EXPECT_EQ(first.date, seen);
  EXPECT_EQ(first.pid, browserPID);
  EXPECT_EQ(first.app, identityOf(browser));
  EXPECT_EQ(first.remote, (RemoteEndpoint{"93.184.216.34", 443, "mail.example.com"}));
  EXPECT_EQ(first.transport, TransportProtocol::tcp);
  EXPECT_EQ(first.direction, FlowDirection::outbound);
  EXPECT_EQ(first.verdict, Verdict::allow);
  EXPECT_EQ(first.local, std::nullopt);
  EXPECT_EQ(first.parent, identityOf(shell));
  EXPECT_EQ(first.parentPID, shellPID);
  EXPECT_TRUE(registry->asked.empty());

  // The filter's own connections through the proxy are not looked up in the registry.
  flow.sourceAppAuditToken = bytesOf(filterToken);
  flow.remoteHostname = "mail.example.com";
  EXPECT_EQ(builder.makeProxyEvent(flow, seen).pid, filterPID);
  EXPECT_TRUE(registry->asked.empty());

  const FlowEvent anonymous = builder.makeProxyEvent(ProxyFlowInfo{}, seen);
  EXPECT_EQ(anonymous.pid, 0);
  EXPECT_EQ(anonymous.remote, (RemoteEndpoint{"", 0, std::nullopt}));
  EXPECT_EQ(anonymous.parentPID, std::nullopt);
}

}  // namespace
}  // namespace corvane
