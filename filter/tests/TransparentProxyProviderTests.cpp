// The transparent proxy provider on the stand-in proxy host and a flow gate of the test's own:
// the tunnel settings it hands the host and keeps in step with the Inspector settings, the
// verdict and policy each flow meets (with the log line of each decline), which relay takes an
// intercepted flow, and the relays it cancels when it stops.

#include "corvane/filter/InspectorProxySwitch.hpp"
#include "corvane/filter/TransparentProxyProvider.hpp"

#include <gtest/gtest.h>

#include <asio/io_context.hpp>

#include <asio/post.hpp>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "FlowGateTestSupport.hpp"
#include "corvane/filter/AppIdentityResolver.hpp"
#include "corvane/platform/linux/RelayLoops.hpp"
#include "corvane/platform/sim/ManualScheduler.hpp"
#include "corvane/platform/sim/SimulatedAppProxyTCPFlow.hpp"
#include "corvane/platform/sim/SimulatedCodeIdentitySource.hpp"
#include "corvane/platform/sim/SimulatedNetworkConnection.hpp"
#include "corvane/platform/sim/SimulatedProxyHost.hpp"

namespace corvane {
namespace {

using testing::GateHarness;

constexpr std::int32_t filterPID = 900;
constexpr std::int32_t curlPID = 4100;
constexpr std::int32_t vpnPID = 4200;
// The machine's owner in these tests, whose flows the Inspector may take.
constexpr std::uint32_t ownerUID = 1000;
const std::string curlPath = "/usr/bin/curl";
const std::string vpnPath = "/opt/vpn/vpnd";

// The stand-in host, counting how often the tunnel settings were handed over.
class CountingHost final : public ProxyHost {
 public:
  std::expected<void, std::string> start(ProxyHostDelegate& delegate) override {
    ++starts;
    if (startError) return std::unexpected(*startError);
    return host.start(delegate);
  }
  void setTunnelNetworkSettings(ProxyNetworkSettings settings,
                                std::function<void(std::optional<std::string>)> completion) override {
    ++settingsChanges;
    host.setTunnelNetworkSettings(std::move(settings), std::move(completion));
  }
  void stop() override {
    ++stops;
    host.stop();
  }
  std::uint32_t upstreamMark() const override { return host.upstreamMark(); }

  SimulatedProxyHost host;
  std::optional<std::string> startError;
  int starts = 0;
  int settingsChanges = 0;
  int stops = 0;
};

// A connection relay that records what the provider did with it.
class FakeConnectionRelay final : public ConnectionRelay {
 public:
  FakeConnectionRelay(asio::any_io_executor queue, FlowEvent event, InterceptPolicy policy,
                      TransparentProxyProvider::FinishCallback onFinish)
      : queue_(std::move(queue)), event(std::move(event)), policy(std::move(policy)), onFinish(std::move(onFinish)) {}

  Uuid id() const override { return id_; }
  asio::any_io_executor queue() const override { return queue_; }
  void start() override { ++starts; }
  void cancel() override {
    ++cancels;
    onFinish(id_);
  }

  const Uuid id_ = Uuid::random();
  asio::any_io_executor queue_;
  FlowEvent event;
  InterceptPolicy policy;
  TransparentProxyProvider::FinishCallback onFinish;
  int starts = 0;
  int cancels = 0;
};

class RecordingServices final : public RawRelayServices {
 public:
  explicit RecordingServices(asio::any_io_executor executor) : executor_(std::move(executor)) {}
  void record(const InspectorSession& session) override { sessions.push_back(session); }
  void registerUpstream(ProxiedFlowRegistry::Entry) override {}
  void unregister(const Uuid&) override {}
  NetworkConnectionPtr connection(const asio::any_io_executor&, const std::string&, std::uint16_t) override {
    return std::make_shared<SimulatedNetworkConnection>(executor_);
  }

  std::vector<InspectorSession> sessions;

 private:
  asio::any_io_executor executor_;
};

class TransparentProxyProviderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previousSink_ = setLogSink(logs);
    processes->setFile(CodeIdentity{curlPath, "cdcurl", std::nullopt, std::nullopt});
    processes->setFile(CodeIdentity{vpnPath, "cdvpn", std::string("com.example.vpn"), std::string("VPNTEAM1")});
    processes->setFile(CodeIdentity{"/usr/sbin/quillot.corvane.filter", "cdfilter",
                                    std::string("quillot.corvane.filter"), std::string("QJ2HV6TW3Z")});
    processes->start(curlPID, curlPath, 1);
    processes->start(vpnPID, vpnPath, 1);
    processes->start(filterPID, "/usr/sbin/quillot.corvane.filter", 1);
  }

  void TearDown() override { setLogSink(previousSink_); }

  // The Inspector on for every program, everything allowed, with the given ports.
  void inspect(std::vector<std::uint16_t> ports, std::vector<std::uint16_t> rawPorts,
               const std::function<void(FilterSettings&)>& more = {}) {
    FilterSettings settings = gate->settings();
    settings.defaultVerdict = Verdict::allow;
    settings.inspector.enabled = true;
    settings.inspector.apps = {AppMatcher::any()};
    settings.inspector.ports = std::move(ports);
    settings.inspector.rawPorts = std::move(rawPorts);
    if (more) more(settings);
    ASSERT_TRUE(gate->updateSettings(settings));
    settle();
  }

  void change(const std::function<void(FilterSettings&)>& edit) {
    FilterSettings settings = gate->settings();
    edit(settings);
    ASSERT_TRUE(gate->updateSettings(settings));
    settle();
  }

  std::shared_ptr<TransparentProxyProvider> makeProvider() {
    TransparentProxyProvider::Environment environment{*gate, builder};
    environment.host = host;
    environment.queue = io.get_executor();
    environment.processes = processes;
    environment.hostnames = &hostnames;
    environment.clock = harness.clock;
    environment.ownPID = filterPID;
    environment.ownerUID = [this] { return owner; };
    environment.announceCarried = [this](ProxiedFlowRegistry::Entry entry) { carried.push_back(std::move(entry)); };
    environment.makeRawRelay = [this](AppProxyTCPFlowPtr flow, FlowEvent event,
                                      TransparentProxyProvider::FinishCallback onFinish) {
      rawEvents.push_back(event);
      return RawRelay::make(std::move(flow), std::move(event), std::move(onFinish), io.get_executor(), scheduler,
                            harness.clock, services);
    };
    environment.makeConnectionRelay = [this](AppProxyTCPFlowPtr, FlowEvent event, InterceptPolicy policy,
                                             TransparentProxyProvider::FinishCallback onFinish) {
      auto relay = std::make_shared<FakeConnectionRelay>(io.get_executor(), std::move(event), std::move(policy),
                                                         std::move(onFinish));
      connectionRelays.push_back(relay);
      return relay;
    };
    if (!connectionRelaysBuilt) environment.makeConnectionRelay = nullptr;
    return TransparentProxyProvider::create(std::move(environment));
  }

  // Starts a provider and gives the start's answer.
  std::optional<std::string> start() {
    provider = makeProvider();
    std::optional<std::optional<std::string>> answer;
    provider->start([&](std::optional<std::string> error) { answer = error; });
    settle();
    EXPECT_TRUE(answer.has_value()) << "the start never answered";
    return answer.value_or("no answer");
  }

  void settle() {
    io.restart();
    io.poll();
  }

  std::shared_ptr<SimulatedAppProxyTCPFlow> flowTo(std::string address, std::uint16_t port,
                                                   std::optional<pid_t> pid = curlPID,
                                                   std::optional<uid_t> uid = ownerUID) {
    auto flow = std::make_shared<SimulatedAppProxyTCPFlow>(io.get_executor(), ProxyEndpoint{std::move(address), port});
    flow->setPID(pid);
    flow->setUID(uid);
    return flow;
  }

  std::vector<std::string> lines(std::string_view containing) const {
    std::vector<std::string> found;
    for (const LogLine& line : logs->lines()) {
      if (line.category == "proxy" && line.message.find(containing) != std::string::npos) found.push_back(line.message);
    }
    return found;
  }

  std::shared_ptr<CapturingLogSink> logs = std::make_shared<CapturingLogSink>();
  GateHarness harness;
  std::unique_ptr<FlowGate> gate = harness.open();
  std::shared_ptr<SimulatedCodeIdentitySource> processes = std::make_shared<SimulatedCodeIdentitySource>();
  AppIdentityResolver resolver{processes, harness.clock, 30};
  FlowEventBuilder builder{resolver, nullptr, filterPID};
  HostnameCache hostnames{64};
  asio::io_context io;
  std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>(harness.clock);
  std::shared_ptr<RecordingServices> services = std::make_shared<RecordingServices>(io.get_executor());
  std::shared_ptr<CountingHost> host = std::make_shared<CountingHost>();
  std::shared_ptr<TransparentProxyProvider> provider;
  std::vector<FlowEvent> rawEvents;
  std::vector<std::shared_ptr<FakeConnectionRelay>> connectionRelays;
  bool connectionRelaysBuilt = true;
  // What filter.json names as the owner, read at the start and at each settings change.
  std::optional<std::uint32_t> owner = ownerUID;
  // The flows handed back, as the provider announced them for the content filter.
  std::vector<ProxiedFlowRegistry::Entry> carried;

 private:
  std::shared_ptr<LogSink> previousSink_;
};

// --- Tunnel settings

TEST_F(TransparentProxyProviderTest, TheWatchedAndRawPortsBecomeTwoRulesPerDistinctPortInAscendingOrder) {
  inspect({443, 80}, {6379, 443});
  EXPECT_EQ(start(), std::nullopt);

  EXPECT_EQ(provider->appliedPorts(), (std::vector<std::uint16_t>{80, 443, 6379}));
  const ProxyNetworkSettings& settings = host->host.settings();
  EXPECT_EQ(settings.tunnelRemoteAddress, "127.0.0.1");
  EXPECT_EQ(settings.includedRules, (std::vector<ProxyNetworkRule>{{"0.0.0.0", 80, 0},
                                                                   {"::", 80, 0},
                                                                   {"0.0.0.0", 443, 0},
                                                                   {"::", 443, 0},
                                                                   {"0.0.0.0", 6379, 0},
                                                                   {"::", 6379, 0}}));
  EXPECT_EQ(settings.interceptedUID, ownerUID);
  EXPECT_EQ(lines("inspector proxy started").size(), 1u);
  EXPECT_TRUE(provider->watchingSettings());
  // The start applied once; the watch's first refresh found the same list.
  EXPECT_EQ(host->settingsChanges, 1);
}

TEST_F(TransparentProxyProviderTest, EmptyPortListsIncludeNoRuleAndNoFlowReachesTheProvider) {
  inspect({}, {});
  EXPECT_EQ(start(), std::nullopt);
  EXPECT_TRUE(host->host.settings().includedRules.empty());
  EXPECT_TRUE(provider->appliedPorts().empty());

  EXPECT_FALSE(host->host.offer(flowTo("192.0.2.10", 443)));
  EXPECT_EQ(host->host.carried().size(), 1u);
  EXPECT_TRUE(connectionRelays.empty());
  EXPECT_TRUE(lines("declined").empty());
}

TEST_F(TransparentProxyProviderTest, OnlyAChangedPortListTouchesTheTunnelSettings) {
  inspect({443, 80}, {});
  ASSERT_EQ(start(), std::nullopt);
  ASSERT_EQ(host->settingsChanges, 1);

  // Other Inspector settings and the same ports in another order leave the tunnel as it is.
  change([](FilterSettings& s) {
    s.inspector.hosts = {"example.com"};
    s.inspector.ports = {80, 443, 80};
  });
  EXPECT_EQ(host->settingsChanges, 1);
  EXPECT_TRUE(lines("inspector proxy ports now").empty());

  change([](FilterSettings& s) { s.inspector.ports = {443}; });
  change([](FilterSettings& s) { s.inspector.ports = {80, 443}; });
  EXPECT_EQ(host->settingsChanges, 3);
  EXPECT_EQ(lines("inspector proxy ports now"),
            (std::vector<std::string>{"inspector proxy ports now 443", "inspector proxy ports now 80,443"}));
  EXPECT_EQ(host->host.settings().includedPorts(), (std::vector<std::uint16_t>{80, 443}));
}

TEST_F(TransparentProxyProviderTest, ARefusedPortUpdateIsLoggedAndTheSameListIsNotAppliedAgain) {
  inspect({443}, {});
  ASSERT_EQ(start(), std::nullopt);
  host->host.failNextSettings("The proxy's nftables table could not be installed (busy).");
  change([](FilterSettings& s) { s.inspector.ports = {443, 8443}; });
  EXPECT_EQ(
      lines("proxy port update failed"),
      std::vector<std::string>{"proxy port update failed: The proxy's nftables table could not be installed (busy)."});
  EXPECT_EQ(provider->appliedPorts(), (std::vector<std::uint16_t>{443, 8443}));
  EXPECT_EQ(host->host.settings().includedPorts(), std::vector<std::uint16_t>{443});

  // Not retried for an unrelated change; the next change of the list tries again.
  change([](FilterSettings& s) { s.inspector.hosts = {"example.com"}; });
  EXPECT_EQ(host->settingsChanges, 2);
  change([](FilterSettings& s) { s.inspector.ports = {8443}; });
  EXPECT_EQ(host->settingsChanges, 3);
  EXPECT_EQ(host->host.settings().includedPorts(), std::vector<std::uint16_t>{8443});
}

// The host is told the owner's uid and redirects no one else's flows; a change of owner in
// filter.json reaches it at the next settings change. With no owner known it takes nothing, and
// says so once.
TEST_F(TransparentProxyProviderTest, TheHostTakesOnlyTheOwnersFlowsAndNothingWithoutAnOwner) {
  inspect({443}, {6379});
  ASSERT_EQ(start(), std::nullopt);
  EXPECT_FALSE(host->host.offer(flowTo("192.0.2.10", 443, curlPID, 0)));
  EXPECT_FALSE(host->host.offer(flowTo("192.0.2.10", 443, curlPID, ownerUID + 1)));
  EXPECT_TRUE(connectionRelays.empty());
  EXPECT_TRUE(host->host.offer(flowTo("192.0.2.10", 443)));
  EXPECT_EQ(connectionRelays.size(), 1u);

  owner = 2000;
  change([](FilterSettings& s) { s.inspector.hosts = {"example.com"}; });
  EXPECT_EQ(host->settingsChanges, 2);
  EXPECT_EQ(host->host.settings().interceptedUID, 2000u);
  EXPECT_EQ(provider->appliedOwner(), 2000u);
  EXPECT_TRUE(lines("no owner is set").empty());

  owner.reset();
  change([](FilterSettings& s) { s.inspector.hosts = {}; });
  change([](FilterSettings& s) { s.inspector.ports = {443, 80}; });
  EXPECT_EQ(host->host.settings().interceptedUID, std::nullopt);
  EXPECT_EQ(
      lines("no owner is set"),
      std::vector<std::string>{"no owner is set (ownerUID in filter.json), so the Inspector intercepts no connection"});
  EXPECT_FALSE(host->host.offer(flowTo("192.0.2.10", 443)));
  // Handed over anyway, the provider's own check declines it.
  EXPECT_FALSE(provider->handleNewFlow(flowTo("192.0.2.10", 443)));
  EXPECT_EQ(connectionRelays.size(), 1u);

  // Known again, and lost again: said again.
  owner = ownerUID;
  change([](FilterSettings& s) { s.inspector.ports = {443}; });
  EXPECT_EQ(host->host.settings().interceptedUID, ownerUID);
  owner.reset();
  change([](FilterSettings& s) { s.inspector.ports = {443, 80}; });
  EXPECT_EQ(lines("no owner is set").size(), 2u);
}

// The policy stands behind the host's match: a flow of root or another user that a host hands
// over anyway is passed on untouched (no relay, so nothing recorded) before any Inspector rule or
// program matcher is looked at, and still named for the content filter.
TEST_F(TransparentProxyProviderTest, AFlowOfAnotherUIDHandedOverAnywayPassesUntouched) {
  inspect({443}, {6379});
  ASSERT_EQ(start(), std::nullopt);
  const std::vector<std::optional<uid_t>> others = {0, ownerUID + 1, std::nullopt};
  for (const std::optional<uid_t> uid : others) {
    EXPECT_FALSE(provider->handleNewFlow(flowTo("192.0.2.10", 443, curlPID, uid)));
    EXPECT_FALSE(provider->handleNewFlow(flowTo("192.0.2.10", 6379, curlPID, uid)));
  }
  settle();
  EXPECT_TRUE(connectionRelays.empty());
  EXPECT_TRUE(rawEvents.empty());
  EXPECT_EQ(provider->relayCount() + provider->rawRelayCount(), 0u);
  EXPECT_TRUE(services->sessions.empty());
  ASSERT_EQ(carried.size(), 6u);
  EXPECT_EQ(carried[0].pid, curlPID);
  // Not even the log says where another user's flow went.
  EXPECT_TRUE(lines("declined").empty());
  // The owner's own flow is still taken.
  EXPECT_TRUE(provider->handleNewFlow(flowTo("192.0.2.10", 443)));
  EXPECT_EQ(connectionRelays.size(), 1u);
}

TEST_F(TransparentProxyProviderTest, ARefusedStartIsReportedAndNothingIsWatched) {
  inspect({443}, {});
  host->host.failNextSettings("The proxy's nftables table could not be installed (Operation not permitted).");
  const std::optional<std::string> answer = start();
  EXPECT_EQ(answer, "The proxy's nftables table could not be installed (Operation not permitted).");
  EXPECT_EQ(lines("proxy settings failed"),
            std::vector<std::string>{
                "proxy settings failed: The proxy's nftables table could not be installed (Operation not permitted)."});
  EXPECT_TRUE(lines("inspector proxy started").empty());
  EXPECT_FALSE(provider->watchingSettings());
  // Nothing is left taking flows.
  EXPECT_FALSE(host->host.running());

  change([](FilterSettings& s) { s.inspector.ports = {80}; });
  EXPECT_EQ(host->settingsChanges, 1);
}

TEST_F(TransparentProxyProviderTest, AHostThatCannotStartIsReportedWithItsSentence) {
  inspect({443}, {});
  host->startError = "The proxy's listeners could not be opened (Permission denied).";
  EXPECT_EQ(start(), "The proxy's listeners could not be opened (Permission denied).");
  EXPECT_EQ(lines("proxy settings failed: The proxy's listeners could not be opened").size(), 1u);
  EXPECT_EQ(host->settingsChanges, 0);
  EXPECT_FALSE(provider->watchingSettings());
}

// --- New flows

struct FlowCase {
  std::string name;
  std::function<void(FilterSettings&)> settings;
  std::string address;
  std::uint16_t port;
  std::optional<pid_t> pid;
  // "connection", "raw", or the decline text ("" for a silent decline).
  std::string outcome;
};

class TransparentProxyProviderFlowTest : public TransparentProxyProviderTest,
                                         public ::testing::WithParamInterface<FlowCase> {};

TEST_P(TransparentProxyProviderFlowTest, TakesOrDeclinesAsTheVerdictAndThePolicySay) {
  const FlowCase& c = GetParam();
  inspect({443, 80}, {6379, 443}, c.settings);
  ASSERT_EQ(start(), std::nullopt);
  const bool taken = host->host.offer(flowTo(c.address, c.port, c.pid));
  settle();

  const std::vector<std::string> declines = lines("declined");
  if (c.outcome == "connection" || c.outcome == "raw") {
    EXPECT_TRUE(taken);
    EXPECT_TRUE(declines.empty()) << declines.front();
    EXPECT_EQ(connectionRelays.size(), c.outcome == "connection" ? 1u : 0u);
    EXPECT_EQ(rawEvents.size(), c.outcome == "raw" ? 1u : 0u);
    EXPECT_EQ(provider->relayCount() + provider->rawRelayCount(), 1u);
    EXPECT_TRUE(carried.empty());
    return;
  }
  EXPECT_FALSE(taken);
  EXPECT_TRUE(connectionRelays.empty());
  EXPECT_TRUE(rawEvents.empty());
  // The host carries it over a connection of the filter's, named after the program.
  ASSERT_EQ(carried.size(), 1u);
  EXPECT_EQ(carried[0].pid, c.pid.value_or(0));
  EXPECT_EQ(carried[0].address, c.address);
  EXPECT_EQ(carried[0].port, c.port);
  EXPECT_EQ(carried[0].registered, testing::gateNow);
  if (c.outcome.empty()) {
    EXPECT_TRUE(declines.empty());
  } else {
    const std::string program = c.pid == filterPID ? "quillot.corvane.filter"
                                : c.pid == vpnPID  ? "com.example.vpn"
                                                   : curlPath;
    EXPECT_EQ(declines, std::vector<std::string>{"declined " + program + " " + c.address + ":" +
                                                 std::to_string(c.port) + ": " + c.outcome});
  }
}

const auto noChange = [](FilterSettings&) {};

INSTANTIATE_TEST_SUITE_P(
    Flows, TransparentProxyProviderFlowTest,
    ::testing::Values(
        FlowCase{"WatchedPort", noChange, "192.0.2.10", 80, curlPID, "connection"},
        FlowCase{"PortInBothListsGoesToTheConnectionRelay", noChange, "192.0.2.10", 443, curlPID, "connection"},
        FlowCase{"RawOnlyPortGoesToTheRawRelay", noChange, "192.0.2.10", 6379, curlPID, "raw"},
        FlowCase{"OwnProcess", noChange, "192.0.2.10", 443, filterPID, "ownTraffic"},
        FlowCase{"InspectorOffIsSilent", [](FilterSettings& s) { s.inspector.enabled = false; }, "192.0.2.10", 443,
                 curlPID, ""},
        FlowCase{"NetworkLock", [](FilterSettings& s) { s.networkLock = true; }, "192.0.2.10", 443, curlPID,
                 "filterDidNotAllow"},
        FlowCase{"DeniedByTheFilter", [](FilterSettings& s) { s.defaultVerdict = Verdict::deny; }, "192.0.2.10", 443,
                 curlPID, "filterDidNotAllow"},
        FlowCase{"AskedIsNotAllowed", [](FilterSettings& s) { s.defaultVerdict = Verdict::ask; }, "192.0.2.10", 443,
                 curlPID, "filterDidNotAllow"},
        FlowCase{"UpdateLockDeniesOtherPrograms",
                 [](FilterSettings& s) {
                   s.updateLockUntil = testing::gateNow + 600;
                   s.vpnClients = {VPNClient{"com.example.vpn", "VPNTEAM1"}};
                 },
                 "192.0.2.10", 443, curlPID, "filterDidNotAllow"},
        FlowCase{"UpdateLockLetsAVPNClientMeetTheFullVerdict",
                 [](FilterSettings& s) {
                   s.updateLockUntil = testing::gateNow + 600;
                   s.vpnClients = {VPNClient{"com.example.vpn", "VPNTEAM1"}};
                 },
                 "192.0.2.10", 443, vpnPID, "connection"},
        FlowCase{"AnUpdateLockThatEndedChangesNothing",
                 [](FilterSettings& s) { s.updateLockUntil = testing::gateNow - 1; }, "192.0.2.10", 443, curlPID,
                 "connection"},
        FlowCase{"ProgramNotWatched", [](FilterSettings& s) { s.inspector.apps = {AppMatcher::path("/usr/bin/wget")}; },
                 "192.0.2.10", 443, curlPID, "appNotWatched"},
        FlowCase{"HostNotWatched", [](FilterSettings& s) { s.inspector.hosts = {"*.example.org"}; }, "192.0.2.10", 443,
                 curlPID, "hostNotWatched"}),
    [](const ::testing::TestParamInfo<FlowCase>& info) { return info.param.name; });

// The host hands over only the included ports; the policy's own check stands behind it for a host
// that hands over more.
TEST_F(TransparentProxyProviderTest, AFlowHandedOverOnAnUnwatchedPortIsDeclinedByThePolicy) {
  inspect({443}, {});
  ASSERT_EQ(start(), std::nullopt);
  EXPECT_FALSE(provider->handleNewFlow(flowTo("192.0.2.10", 8080)));
  EXPECT_EQ(lines("declined"), std::vector<std::string>{"declined " + curlPath + " 192.0.2.10:8080: portNotWatched"});
}

// A filter built without the connection relay hands those flows back, saying so, and still
// relays its raw ports.
TEST_F(TransparentProxyProviderTest, WithoutAConnectionRelayItsFlowsAreHandedBack) {
  connectionRelaysBuilt = false;
  inspect({443}, {6379});
  ASSERT_EQ(start(), std::nullopt);
  EXPECT_FALSE(host->host.offer(flowTo("192.0.2.10", 443)));
  EXPECT_EQ(host->host.carried().size(), 1u);
  EXPECT_EQ(lines("declined"), std::vector<std::string>{"declined " + curlPath + " 192.0.2.10:443: relayUnavailable"});
  EXPECT_TRUE(host->host.offer(flowTo("192.0.2.10", 6379)));
  EXPECT_EQ(provider->rawRelayCount(), 1u);
}

TEST_F(TransparentProxyProviderTest, AFlowWithoutAHostNameIsNamedFromTheSniffedAnswersForEverythingAfter) {
  DNSResponse response;
  response.questions = {DNSQuestion{"api.example.org", 1, 1}};
  response.answers = {DNSRecord{"api.example.org", 1, 1, 300, DNSRecordData::address("192.0.2.20")}};
  hostnames.record(response, std::nullopt, testing::gateNow);
  inspect({443}, {}, [](FilterSettings& s) { s.inspector.hosts = {"*.example.org"}; });
  ASSERT_EQ(start(), std::nullopt);

  EXPECT_TRUE(host->host.offer(flowTo("192.0.2.20", 443)));
  ASSERT_EQ(connectionRelays.size(), 1u);
  EXPECT_EQ(connectionRelays[0]->event.remote, (RemoteEndpoint{"192.0.2.20", 443, "api.example.org"}));
  EXPECT_EQ(connectionRelays[0]->event.pid, curlPID);
  EXPECT_EQ(connectionRelays[0]->event.app.path, curlPath);
  EXPECT_EQ(connectionRelays[0]->policy.settings, gate->settings().inspector);
  EXPECT_TRUE(connectionRelays[0]->policy.isBuilt);
  EXPECT_EQ(connectionRelays[0]->starts, 1);

  // An address nobody resolved stays unnamed, and the host list declines it.
  EXPECT_FALSE(host->host.offer(flowTo("192.0.2.21", 443)));
  EXPECT_EQ(lines("declined"), std::vector<std::string>{"declined " + curlPath + " 192.0.2.21:443: hostNotWatched"});
}

TEST_F(TransparentProxyProviderTest, ARelayThatFinishesLeavesItsTable) {
  inspect({443}, {6379});
  ASSERT_EQ(start(), std::nullopt);
  auto rawFlow = flowTo("192.0.2.30", 6379);
  ASSERT_TRUE(host->host.offer(rawFlow));
  ASSERT_TRUE(host->host.offer(flowTo("192.0.2.30", 443)));
  settle();
  ASSERT_EQ(provider->rawRelayCount(), 1u);
  ASSERT_EQ(provider->relayCount(), 1u);

  // The program's flow cannot be opened: the raw relay ends by itself.
  auto failing = flowTo("192.0.2.31", 6379);
  failing->failOpenWith(NetworkError{"refused"});
  ASSERT_TRUE(host->host.offer(failing));
  settle();
  EXPECT_EQ(provider->rawRelayCount(), 1u);

  connectionRelays[0]->onFinish(connectionRelays[0]->id());
  EXPECT_EQ(provider->relayCount(), 0u);
}

TEST_F(TransparentProxyProviderTest, StoppingEmptiesBothTablesAndCancelsEachRelayOnItsQueue) {
  inspect({443}, {6379});
  ASSERT_EQ(start(), std::nullopt);
  ASSERT_TRUE(host->host.offer(flowTo("192.0.2.40", 443)));
  ASSERT_TRUE(host->host.offer(flowTo("192.0.2.41", 443)));
  ASSERT_TRUE(host->host.offer(flowTo("192.0.2.42", 6379)));
  settle();
  ASSERT_EQ(provider->relayCount(), 2u);
  ASSERT_EQ(provider->rawRelayCount(), 1u);
  const std::size_t sessionsBefore = services->sessions.size();

  bool stopped = false;
  provider->stop(2, [&] { stopped = true; });
  // The stop itself runs first; the cancellations wait on the relays' queues.
  io.restart();
  io.run_one();
  EXPECT_TRUE(stopped);
  EXPECT_EQ(provider->relayCount(), 0u);
  EXPECT_EQ(provider->rawRelayCount(), 0u);
  EXPECT_EQ(connectionRelays[0]->cancels, 0);
  EXPECT_FALSE(host->host.running());
  EXPECT_FALSE(provider->watchingSettings());
  EXPECT_EQ(lines("inspector proxy stopped"), std::vector<std::string>{"inspector proxy stopped, reason 2"});

  settle();
  EXPECT_EQ(connectionRelays[0]->cancels, 1);
  EXPECT_EQ(connectionRelays[1]->cancels, 1);
  // The raw relay recorded its session as it ended.
  ASSERT_GT(services->sessions.size(), sessionsBefore);
  EXPECT_EQ(services->sessions.back().phase, SessionPhase::complete);
  EXPECT_EQ(provider->relayCount() + provider->rawRelayCount(), 0u);

  // Stopped, the provider no longer follows the settings.
  change([](FilterSettings& s) { s.inspector.ports = {80}; });
  EXPECT_EQ(host->settingsChanges, 1);
}

// A relay on one of several loops, noting the thread each of its steps ran on; the first one made
// throws as it is cancelled.
class LoopRelay final : public ConnectionRelay {
 public:
  LoopRelay(asio::any_io_executor queue, bool throwsOnCancel, TransparentProxyProvider::FinishCallback onFinish)
      : queue_(std::move(queue)), throwsOnCancel_(throwsOnCancel), onFinish_(std::move(onFinish)) {}
  Uuid id() const override { return id_; }
  asio::any_io_executor queue() const override { return queue_; }
  void start() override {}
  void cancel() override {
    {
      std::lock_guard lock(mutex_);
      cancelledOn_.push_back(std::this_thread::get_id());
    }
    if (throwsOnCancel_) throw std::runtime_error("the relay's cancel failed");
    onFinish_(id_);
  }
  std::vector<std::thread::id> cancelledOn() const {
    std::lock_guard lock(mutex_);
    return cancelledOn_;
  }

 private:
  const Uuid id_ = Uuid::random();
  asio::any_io_executor queue_;
  const bool throwsOnCancel_;
  TransparentProxyProvider::FinishCallback onFinish_;
  mutable std::mutex mutex_;
  std::vector<std::thread::id> cancelledOn_;
};

TEST_F(TransparentProxyProviderTest, RelaysOnSeveralLoopsAreEachCancelledOnTheirOwnLoopEvenWhenOneThrows) {
  inspect({443}, {});
  RelayLoops loops(3, "test.relay");
  // Where each loop runs, learnt from the loop itself.
  std::vector<std::thread::id> loopThreads;
  for (std::size_t index = 0; index < loops.size(); ++index) {
    std::promise<std::thread::id> where;
    asio::post(loops.executor(index), [&] { where.set_value(std::this_thread::get_id()); });
    loopThreads.push_back(where.get_future().get());
  }
  std::vector<std::shared_ptr<LoopRelay>> made;
  // As the filter builds them: the relay runs on its flow's queue.
  auto environment = [&] {
    TransparentProxyProvider::Environment e{*gate, builder};
    e.host = host;
    e.queue = io.get_executor();
    e.processes = processes;
    e.clock = harness.clock;
    e.ownPID = filterPID;
    e.ownerUID = [this] { return owner; };
    e.makeConnectionRelay = [&](AppProxyTCPFlowPtr flow, FlowEvent, InterceptPolicy,
                                TransparentProxyProvider::FinishCallback onFinish) -> ConnectionRelayPtr {
      auto relay =
          std::make_shared<LoopRelay>(flow->queue().value_or(io.get_executor()), made.empty(), std::move(onFinish));
      made.push_back(relay);
      return relay;
    };
    return e;
  };
  provider = TransparentProxyProvider::create(environment());
  provider->start(nullptr);
  settle();
  ScopedLogCapture capture;
  constexpr std::size_t flows = 7;
  for (std::size_t index = 0; index < flows; ++index) {
    auto flow = std::make_shared<SimulatedAppProxyTCPFlow>(loops.next(), ProxyEndpoint{"192.0.2.50", 443});
    flow->setPID(curlPID);
    flow->setUID(ownerUID);
    ASSERT_TRUE(host->host.offer(flow));
  }
  settle();
  ASSERT_EQ(made.size(), flows);
  ASSERT_EQ(provider->relayCount(), flows);

  bool stopped = false;
  provider->stop(2, [&] { stopped = true; });
  settle();
  EXPECT_TRUE(stopped);
  ASSERT_TRUE(loops.drain(std::chrono::seconds(30)));
  // Every relay was cancelled once, on the loop its flow was taken for (in turn): the one that
  // threw too, and the others on its loop and on the other loops after it.
  for (std::size_t index = 0; index < flows; ++index) {
    EXPECT_EQ(made[index]->cancelledOn(), std::vector<std::thread::id>{loopThreads[index % loops.size()]})
        << "relay " << index;
  }
  EXPECT_EQ(provider->relayCount(), 0u);
  EXPECT_TRUE(capture.sink().contains("A task on test.relay.1 failed: the relay's cancel failed."));
}

// --- On and off with the Inspector

TEST_F(TransparentProxyProviderTest, TheProxyRunsWhileTheInspectorIsOnAndStopsWithTheFilter) {
  inspect({443}, {}, [](FilterSettings& s) { s.inspector.enabled = false; });
  provider = makeProvider();
  const auto proxySwitch = InspectorProxySwitch::create(*gate, provider, io.get_executor());
  proxySwitch->follow();
  settle();
  EXPECT_FALSE(host->host.running());
  EXPECT_EQ(host->starts, 0);

  change([](FilterSettings& s) { s.inspector.enabled = true; });
  EXPECT_TRUE(proxySwitch->running());
  EXPECT_TRUE(host->host.running());
  EXPECT_EQ(host->host.settings().includedPorts(), std::vector<std::uint16_t>{443});
  // Other changes while it runs reach the provider, not the switch.
  change([](FilterSettings& s) { s.inspector.ports = {80, 443}; });
  EXPECT_EQ(host->starts, 1);
  EXPECT_EQ(host->host.settings().includedPorts(), (std::vector<std::uint16_t>{80, 443}));

  change([](FilterSettings& s) { s.inspector.enabled = false; });
  EXPECT_FALSE(proxySwitch->running());
  EXPECT_FALSE(host->host.running());
  EXPECT_EQ(lines("inspector proxy stopped"), std::vector<std::string>{"inspector proxy stopped, reason 1"});

  change([](FilterSettings& s) { s.inspector.enabled = true; });
  EXPECT_EQ(host->starts, 2);
  bool done = false;
  proxySwitch->shutdown([&] { done = true; });
  settle();
  EXPECT_TRUE(done);
  EXPECT_FALSE(host->host.running());
  EXPECT_EQ(lines("inspector proxy stopped").back(), "inspector proxy stopped, reason 15");
  // Shut down, it follows the settings no more.
  change([](FilterSettings& s) { s.inspector.ports = {8080}; });
  EXPECT_EQ(host->starts, 2);
}

TEST_F(TransparentProxyProviderTest, AProxyThatCannotStartIsAnErrorAndIsTriedAgainAtTheNextUpdate) {
  inspect({443}, {});
  host->startError = "The proxy's nftables table could not be installed (Operation not permitted).";
  provider = makeProvider();
  const auto proxySwitch = InspectorProxySwitch::create(*gate, provider, io.get_executor());
  proxySwitch->follow();
  settle();
  EXPECT_FALSE(proxySwitch->running());
  std::vector<std::string> errors;
  for (const LogLine& line : logs->lines()) {
    if (line.level == LogLevel::error && line.category == "proxy") errors.push_back(line.message);
  }
  EXPECT_EQ(errors, (std::vector<std::string>{
                        "proxy settings failed: The proxy's nftables table could not be installed (Operation not "
                        "permitted).",
                        "The Inspector is on but its proxy did not start, so no connection is inspected: The proxy's "
                        "nftables table could not be installed (Operation not permitted)."}));

  host->startError.reset();
  change([](FilterSettings& s) { s.inspector.hosts = {"example.com"}; });
  EXPECT_TRUE(proxySwitch->running());
  EXPECT_EQ(host->starts, 2);
}

}  // namespace
}  // namespace corvane
