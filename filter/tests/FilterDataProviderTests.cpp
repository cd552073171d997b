// The content filter provider on a simulated filter host: verdicts of new flows (allow, deny,
// ask, snoozed, prompt table full), loopback flows, DNS flows read and their answers reported,
// bytes counted per program, open flows cut by the network and update locks, held flows answered
// later, and the run marker at start and stop.

#include "corvane/filter/FilterDataProvider.hpp"

#include "corvane/filter/PromptExchangeAsker.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "CountingCodeIdentitySource.hpp"
#include "DNSTestPackets.hpp"
#include "FlowGateTestSupport.hpp"
#include "corvane/platform/Log.hpp"
#include "corvane/platform/Scheduler.hpp"
#include "corvane/platform/sim/ManualScheduler.hpp"
#include "corvane/platform/sim/SimulatedCodeIdentitySource.hpp"
#include "corvane/platform/sim/SimulatedFilterHost.hpp"
#include "corvane/shared/records/CrashWatch.hpp"

namespace corvane {
namespace {

using testing::gateNow;
using Status = SimulatedFilterHost::FlowStatus;

const CodeIdentity browserCode{"/usr/lib/firefox/firefox", std::string(64, 'b'), "org.mozilla.firefox", "BROWSER123",
                               false};
const CodeIdentity updaterCode{"/opt/vpn/tunnel", std::string(64, 'v'), "com.example.vpn.tunnel", "VPNTEAM1", false};
constexpr std::int32_t browserPID = 100;
constexpr std::int32_t tunnelPID = 200;

AppIdentity identityOf(const CodeIdentity& code) {
  return AppIdentity{code.signingIdentifier, code.teamIdentifier, code.path, code.cdhash};
}

class RecordingClients final : public EventClients {
 public:
  std::size_t registeredClientCount() override { return 1; }
  // What a client receives: the event as the service's edge encodes it.
  void broadcast(const FilterEvent& event) override {
    const json::Value frame = encodeFilterEvent(event).value();
    std::lock_guard lock(mutex);
    sent.emplace_back(event.event(), frame.at("args").at(0));
  }

  std::vector<FlowEvent> flowEvents() {
    std::lock_guard lock(mutex);
    std::vector<FlowEvent> out;
    for (const auto& [event, payload] : sent) {
      if (event == AppEvent::flowEvent) out.push_back(json::from<FlowEvent>(payload).value());
    }
    return out;
  }
  std::vector<DNSActivity> activities() {
    std::lock_guard lock(mutex);
    std::vector<DNSActivity> out;
    for (const auto& [event, payload] : sent) {
      if (event == AppEvent::dnsActivity) out.push_back(json::from<DNSActivity>(payload).value());
    }
    return out;
  }

  std::mutex mutex;
  std::vector<std::pair<AppEvent, json::Value>> sent;
};

// Asks by noting the flow; the test answers through the provider.
class RecordingAsker final : public FlowAsker {
 public:
  bool isSnoozed(const FlowEvent& event) override { return snoozedHost && event.remote.hostname == snoozedHost; }
  AskOutcome ask(const Uuid& flow, const FlowEvent& event) override {
    asked.push_back({flow, event});
    return full ? AskOutcome::refused : AskOutcome::held;
  }

  std::optional<std::string> snoozedHost;
  bool full = false;
  std::vector<std::pair<Uuid, FlowEvent>> asked;
};

class AnsweringClients final : public PromptClients {
 public:
  bool anyoneCanAnswer() override { return true; }
  bool anyAppClientRegistered() override { return true; }
  bool sendPrompt(const PromptRequest& request) override {
    std::lock_guard lock(mutex);
    requests.push_back(request);
    return true;
  }
  void sendRulesChanged(const std::vector<Rule>&) override {
    std::lock_guard lock(mutex);
    ++rulesChanged;
  }

  std::mutex mutex;
  std::vector<PromptRequest> requests;
  int rulesChanged = 0;
};

struct Count {
  std::int64_t up = 0;
  std::int64_t down = 0;
};

class FilterDataProviderTest : public ::testing::Test {
 protected:
  FilterDataProviderTest() {
    code->setFile(browserCode);
    code->setFile(updaterCode);
    browserToken = code->start(browserPID, browserCode.path, 1);
    tunnelToken = code->start(tunnelPID, updaterCode.path, 1);
    gate = harness.open();
    watchdog = Watchdog::create(Watchdog::Environment{harness.folder.path() / "group", "7", harness.clock, queue,
                                                      [] { return CrashResponse::keepOpen; },
                                                      [] {
                                                        return BootTime{gateNow - 100, "boot-a"};
                                                      }});
    provider = FilterDataProvider::create(FilterDataProvider::Environment{
        *gate, builder, sink, sniffer, [this](Date) { return resolvers; },
        [this](const AppIdentity& app, std::int64_t up, std::int64_t down) {
          std::lock_guard lock(countMutex);
          counts[app.path].up += up;
          counts[app.path].down += down;
        },
        harness.clock, DNSResponderIdentity{"org.systemd.resolved", "/usr/lib/systemd/systemd-resolved"}, asker,
        watchdog, nullptr, [this] { kernelForgets.fetch_add(1); }});
    EXPECT_TRUE(provider->start(host).has_value());
  }

  ~FilterDataProviderTest() override { host->stop(); }

  NewFlow flowOf(const AuditToken& token, std::string address, std::uint16_t port, int protocol = 6,
                 std::optional<std::string> hostname = std::nullopt) {
    const AuditToken::Bytes bytes = token.bytes();
    NewFlow flow;
    flow.identifier = Uuid::random();
    flow.sourceAppAuditToken.assign(bytes.begin(), bytes.end());
    flow.sourceProcessAuditToken = flow.sourceAppAuditToken;
    flow.remoteEndpoint = FilterEndpoint{std::move(address), port};
    flow.remoteHostname = std::move(hostname);
    flow.localEndpoint = FilterEndpoint{"192.168.1.20", 50000};
    flow.socketProtocol = protocol;
    return flow;
  }
  NewFlow browserFlow(std::string address = "93.184.216.34", std::uint16_t port = 443,
                      std::optional<std::string> hostname = "example.com") {
    return flowOf(browserToken, std::move(address), port, 6, std::move(hostname));
  }

  NewFlowVerdict open(const NewFlow& flow) { return host->injectNewFlow(flow).value(); }
  SimulatedFilterHost::DataOutcome send(const Uuid& flow, FilterFlowDirection direction,
                                        const std::vector<std::uint8_t>& bytes) {
    return host->injectData(flow, direction, bytes).value();
  }

  void allowBrowser(std::optional<HostMatcher> host = std::nullopt) {
    ASSERT_TRUE(gate->replaceRules({testing::rule(identityOf(browserCode), host, Verdict::allow)}));
  }
  void setSettings(const std::function<void(FilterSettings&)>& change) {
    FilterSettings settings = gate->settings();
    change(settings);
    ASSERT_TRUE(gate->updateSettings(settings));
  }
  std::vector<FlowEvent> published() {
    queue->runPending();
    return clients->flowEvents();
  }
  Count counted(const CodeIdentity& app) {
    std::lock_guard lock(countMutex);
    return counts[app.path];
  }
  std::optional<RunMarker> marker() {
    std::ifstream in(watchdog->markerURL());
    std::stringstream text;
    text << in.rdbuf();
    auto decoded = json::fromText<RunMarker>(text.str());
    if (!decoded) return std::nullopt;
    return *decoded;
  }

  static inline const NewFlowVerdict watched = NewFlowVerdict::filterData(true, 1048576, true, 1048576);
  static inline const NewFlowVerdict dnsUnmetered = NewFlowVerdict::filterData(true, 65535, true, 1048576);
  static inline const NewFlowVerdict dnsLoopback = NewFlowVerdict::filterData(true, 65535, true, 65535);

  ScopedLogCapture logs;
  // How many times the kernel's answers were forgotten.
  std::atomic<int> kernelForgets{0};
  testing::GateHarness harness;
  std::shared_ptr<SimulatedCodeIdentitySource> code = std::make_shared<SimulatedCodeIdentitySource>();
  AuditToken browserToken;
  AuditToken tunnelToken;
  // What the filter asks of the processes, counted.
  std::shared_ptr<testing::CountingCodeIdentitySource> questions =
      std::make_shared<testing::CountingCodeIdentitySource>(code);
  AppIdentityResolver resolver{questions, harness.clock};
  FlowEventBuilder builder{resolver, nullptr, 4000};
  std::shared_ptr<ManualScheduler> queue = std::make_shared<ManualScheduler>(harness.clock);
  std::shared_ptr<RecordingClients> clients = std::make_shared<RecordingClients>();
  EventSink sink{clients, queue};
  DNSSniffer sniffer;
  std::set<std::string> resolvers{"192.168.1.1", "127.0.0.53"};
  std::mutex countMutex;
  std::map<std::string, Count> counts;
  std::shared_ptr<RecordingAsker> asker = std::make_shared<RecordingAsker>();
  std::unique_ptr<FlowGate> gate;
  WatchdogPtr watchdog;
  std::shared_ptr<SimulatedFilterHost> host = std::make_shared<SimulatedFilterHost>();
  FilterDataProviderPtr provider;
};

TEST_F(FilterDataProviderTest, NewFlowsAreAnsweredAndPublishedWithTheirFinalVerdict) {
  struct Case {
    const char* name;
    std::optional<Verdict> rule;  // for the browser and example.com; none leaves the default ask
    std::optional<std::string> snoozed;
    bool tableFull;
    NewFlowVerdict answer;
    Verdict published;
    bool asked;
  };
  const std::vector<Case> cases{
      {"allowed", Verdict::allow, std::nullopt, false, watched, Verdict::allow, false},
      {"denied", Verdict::deny, std::nullopt, false, NewFlowVerdict::drop(), Verdict::deny, false},
      {"asked", std::nullopt, std::nullopt, false, NewFlowVerdict::pause(), Verdict::ask, true},
      {"snoozed", std::nullopt, "example.com", false, NewFlowVerdict::drop(), Verdict::deny, false},
      {"prompt table full", std::nullopt, std::nullopt, true, NewFlowVerdict::drop(), Verdict::deny, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Rule> rules;
    if (c.rule) rules.push_back(testing::rule(identityOf(browserCode), HostMatcher::exact("example.com"), *c.rule));
    ASSERT_TRUE(gate->replaceRules(rules));
    asker->snoozedHost = c.snoozed;
    asker->full = c.tableFull;
    asker->asked.clear();
    clients->sent.clear();

    const NewFlow flow = browserFlow();
    EXPECT_EQ(open(flow), c.answer);
    EXPECT_EQ(host->flowState(flow.identifier)->status, c.answer.kind == NewFlowVerdict::Kind::pause ? Status::paused
                                                        : c.answer.kind == NewFlowVerdict::Kind::drop
                                                            ? Status::dropped
                                                            : Status::filtering);
    EXPECT_EQ(asker->asked.size(), c.asked ? 1u : 0u);
    const std::vector<FlowEvent> events = published();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].id, flow.identifier);
    EXPECT_EQ(events[0].verdict, c.published);
    EXPECT_EQ(events[0].pid, browserPID);
    EXPECT_EQ(events[0].app, identityOf(browserCode));
    EXPECT_EQ(provider->heldFlowCount(), c.answer.kind == NewFlowVerdict::Kind::pause ? 1u : 0u);
    EXPECT_EQ(provider->watchedFlowCount(), c.answer == watched ? 1u : 0u);
    if (c.answer.kind == NewFlowVerdict::Kind::pause) provider->resumeHeldFlow(flow.identifier, true);
    if (c.answer == watched) {
      ASSERT_EQ(host->completeData(flow.identifier, FilterFlowDirection::inbound).value().state.inboundComplete, true);
    }
  }
  EXPECT_TRUE(
      logs.sink().contains("flow outbound tcp pid 100 app org.mozilla.firefox team BROWSER123 "
                           "remote example.com:443 verdict allow"));
}

// At once only for a program named before and rules compiled, with the same answer and event as
// handleNewFlow gives; a flow that needs a prompt, a program never named or rules not compiled yet
// are left to handleNewFlow untouched.
TEST_F(FilterDataProviderTest, AFlowIsJudgedAtOnceOnlyWhenItsProgramIsKnownAndNoPromptIsNeeded) {
  (void)gate->evaluate(FlowEvent{});
  ASSERT_TRUE(gate->rulesCompiled());
  EXPECT_EQ(provider->handleNewFlowAtOnce(browserFlow()), std::nullopt) << "never named";
  EXPECT_TRUE(published().empty());
  EXPECT_EQ(provider->watchedFlowCount(), 0u);
  // Naming the browser once makes its later flows known.
  provider->setAsker(nullptr);
  ASSERT_EQ(open(browserFlow()), NewFlowVerdict::drop());
  provider->setAsker(asker);
  ASSERT_EQ(published().size(), 1u);
  clients->sent.clear();

  struct Case {
    const char* name;
    std::optional<Verdict> rule;
    std::optional<NewFlowVerdict> answer;
  };
  const std::vector<Case> cases{
      {"allowed", Verdict::allow, watched},
      {"denied", Verdict::deny, NewFlowVerdict::drop()},
      {"asked", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Rule> rules;
    if (c.rule) rules.push_back(testing::rule(identityOf(browserCode), HostMatcher::exact("example.com"), *c.rule));
    ASSERT_TRUE(gate->replaceRules(rules));
    clients->sent.clear();
    asker->asked.clear();
    EXPECT_EQ(provider->handleNewFlowAtOnce(browserFlow()), std::nullopt) << "rules not compiled yet";
    EXPECT_TRUE(published().empty());
    (void)gate->evaluate(FlowEvent{});
    ASSERT_TRUE(gate->rulesCompiled());
    const std::size_t watchedBefore = provider->watchedFlowCount();

    const NewFlow flow = browserFlow();
    EXPECT_EQ(provider->handleNewFlowAtOnce(flow), c.answer);
    EXPECT_TRUE(asker->asked.empty());
    EXPECT_EQ(provider->heldFlowCount(), 0u);
    const std::vector<FlowEvent> events = published();
    EXPECT_EQ(provider->watchedFlowCount(), watchedBefore + (c.answer == watched ? 1u : 0u));
    if (!c.answer) {
      EXPECT_TRUE(events.empty());
      continue;
    }
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].id, flow.identifier);
    EXPECT_EQ(events[0].verdict, *c.rule);
    EXPECT_EQ(events[0].pid, browserPID);
    EXPECT_EQ(events[0].app, identityOf(browserCode));
  }
}

// A host that answers first is given the same verdict, and the flow's event and its place in the
// tables come only when it runs the verdict's afterAnswer; a flow on port 53, whose copies may follow
// the answer at once, and an ask keep theirs before the answer.
TEST_F(FilterDataProviderTest, AHostThatAnswersFirstGetsTheFlowsBookkeepingAfterTheVerdict) {
  struct Case {
    const char* name;
    std::optional<Verdict> rule;
    std::uint16_t port;
    NewFlowVerdict answer;
    bool later;
  };
  const std::vector<Case> cases{
      {"allowed", Verdict::allow, 443, watched, true},
      {"denied", Verdict::deny, 443, NewFlowVerdict::drop(), true},
      {"allowed DNS", Verdict::allow, 53, watched, false},
      {"asked", std::nullopt, 443, NewFlowVerdict::pause(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Rule> rules;
    if (c.rule) rules.push_back(testing::rule(identityOf(browserCode), std::nullopt, *c.rule));
    ASSERT_TRUE(gate->replaceRules(rules));
    clients->sent.clear();
    const std::size_t watchedBefore = provider->watchedFlowCount();
    NewFlow flow = browserFlow("192.168.1.1", c.port, std::nullopt);
    flow.socketProtocol = c.port == 53 ? 17 : 6;
    flow.answersFirst = true;
    NewFlowVerdict verdict = provider->handleNewFlow(flow);
    NewFlowVerdict answer = verdict;
    // A rule on the program alone may last in the kernel; compared below with an answer given first.
    answer.kernelLifetime.reset();
    EXPECT_EQ(answer, c.answer);
    ASSERT_EQ(static_cast<bool>(verdict.afterAnswer), c.later);
    const std::size_t watchedNow = c.answer == NewFlowVerdict::drop() || c.rule == std::nullopt ? 0u : 1u;
    if (c.later) {
      EXPECT_TRUE(published().empty());
      EXPECT_EQ(provider->watchedFlowCount(), watchedBefore);
      verdict.afterAnswer();
    }
    EXPECT_EQ(provider->watchedFlowCount(), watchedBefore + watchedNow);
    const std::vector<FlowEvent> events = published();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].id, flow.identifier);
    EXPECT_EQ(events[0].verdict, c.rule.value_or(Verdict::ask));
    // The same answer, kernel lifetime and all, as a host that answers only after the bookkeeping.
    NewFlow plain = flow;
    plain.identifier = Uuid::random();
    plain.answersFirst = false;
    EXPECT_EQ(provider->handleNewFlow(plain), verdict);
    (void)published();
  }
}

TEST_F(FilterDataProviderTest, InboundFlowsAreJudgedWithoutAsking) {
  NewFlow flow = browserFlow("198.51.100.9", 50123, std::nullopt);
  flow.direction = FilterFlowDirection::inbound;
  EXPECT_EQ(open(flow), watched);
  EXPECT_TRUE(asker->asked.empty());
  ASSERT_EQ(published().size(), 1u);
  EXPECT_EQ(published()[0].direction, FlowDirection::inbound);
}

TEST_F(FilterDataProviderTest, NoAskerDeniesAnAsk) {
  provider->setAsker(nullptr);
  EXPECT_EQ(open(browserFlow()), NewFlowVerdict::drop());
  ASSERT_EQ(published().size(), 1u);
  EXPECT_EQ(published()[0].verdict, Verdict::deny);
}

TEST_F(FilterDataProviderTest, LoopbackFlowsPassUnjudgedAndOnlyDNSToASystemResolverIsRead) {
  const NewFlow web = browserFlow("127.0.0.1", 8080, std::nullopt);
  EXPECT_EQ(open(web), NewFlowVerdict::allow());
  EXPECT_TRUE(logs.sink().contains("loopback outbound tcp pid 100 app org.mozilla.firefox port 8080 local 50000"));

  const NewFlow stub = flowOf(browserToken, "127.0.0.53", 53, 17);
  EXPECT_EQ(open(stub), dnsLoopback);
  EXPECT_EQ(provider->dnsFlowCount(), 1u);

  const NewFlow other = flowOf(browserToken, "127.0.0.1", 53, 17);
  EXPECT_EQ(open(other), NewFlowVerdict::allow());
  EXPECT_EQ(provider->dnsFlowCount(), 1u);

  const NewFlow six = browserFlow("::1", 631, std::nullopt);
  EXPECT_EQ(open(six), NewFlowVerdict::allow());

  EXPECT_TRUE(published().empty());
  EXPECT_TRUE(asker->asked.empty());
  EXPECT_EQ(provider->watchedFlowCount(), 0u);

  // The network lock leaves lookups through the local resolver working.
  setSettings([](FilterSettings& s) { s.networkLock = true; });
  const auto query = test::DNSPacket::query(7, "example.org").bytes();
  EXPECT_EQ(send(stub.identifier, FilterFlowDirection::outbound, query).verdicts,
            std::vector{DataVerdict::passAndPeek(query.size(), 1048576)});
  const auto reply = test::DNSPacket::answer(7, "example.org").a("example.org", "203.0.113.7", 300).bytes();
  EXPECT_EQ(send(stub.identifier, FilterFlowDirection::inbound, reply).verdicts,
            std::vector{DataVerdict::passAndPeek(reply.size(), 65535)});
  queue->runPending();
  const std::vector<DNSActivity> activity = clients->activities();
  ASSERT_EQ(activity.size(), 1u);
  EXPECT_EQ(activity[0].name, "example.org");
  EXPECT_EQ(activity[0].resolver, "127.0.0.53");
  EXPECT_EQ(activity[0].answers, std::vector<std::string>{"203.0.113.7"});
}

TEST_F(FilterDataProviderTest, AllowedDNSFlowsAreReadAndTheirAnswersNameLaterFlows) {
  allowBrowser();
  setSettings([](FilterSettings& s) { s.measureTraffic = false; });
  const NewFlow lookup = flowOf(browserToken, "192.168.1.1", 53, 17);
  EXPECT_EQ(open(lookup), dnsUnmetered);
  const auto query = test::DNSPacket::query(41, "news.example").bytes();
  send(lookup.identifier, FilterFlowDirection::outbound, query);
  const auto reply = test::DNSPacket::answer(41, "news.example").a("news.example", "203.0.113.50", 300).bytes();
  EXPECT_EQ(send(lookup.identifier, FilterFlowDirection::inbound, reply).verdicts,
            std::vector{DataVerdict::passAndPeek(reply.size(), 65535)});
  queue->runPending();
  ASSERT_EQ(clients->activities().size(), 1u);
  EXPECT_EQ(clients->activities()[0].pid, browserPID);

  // The browser's own lookup names the address for the browser's next flow.
  const NewFlow next = browserFlow("203.0.113.50", 443, std::nullopt);
  open(next);
  const std::vector<FlowEvent> events = published();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().remote.hostname, "news.example");

  // Ended inbound, the flow is forgotten everywhere.
  host->completeData(lookup.identifier, FilterFlowDirection::inbound);
  EXPECT_EQ(provider->dnsFlowCount(), 0u);
}

// Another user runs the same program and has it look a name up: that user's code could have
// answered the lookup any way (or sent it to a resolver it runs), so the name it learns names only
// that user's flows, never the owner's flows of the same program.
TEST_F(FilterDataProviderTest, ANameFromOneUsersLookupNamesNoOtherUsersFlowsOfTheProgram) {
  allowBrowser();
  setSettings([](FilterSettings& s) { s.measureTraffic = false; });
  NewFlow lookup = flowOf(browserToken, "192.168.1.1", 53, 17);
  lookup.uid = 1001;
  ASSERT_EQ(open(lookup), dnsUnmetered);
  send(lookup.identifier, FilterFlowDirection::outbound, test::DNSPacket::query(41, "allowed.example").bytes());
  send(lookup.identifier, FilterFlowDirection::inbound,
       test::DNSPacket::answer(41, "allowed.example").a("allowed.example", "203.0.113.66", 300).bytes());

  const struct {
    std::optional<std::uint32_t> uid;
    std::optional<std::string> named;
  } cases[] = {{1000, std::nullopt}, {std::nullopt, std::nullopt}, {1001, "allowed.example"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.uid ? std::to_string(*c.uid) : "no uid");
    NewFlow next = browserFlow("203.0.113.66", 443, std::nullopt);
    next.uid = c.uid;
    open(next);
    const std::vector<FlowEvent> events = published();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().remote.hostname, c.named);
  }
}

// A verdict that read a name from a DNS answer lasts in the kernel while that answer holds; an
// answer that names the address otherwise forgets it (the same name again does not), and a name the decision read
// from no answer keeps its verdict out of the kernel.
TEST_F(FilterDataProviderTest, ANameFromADNSAnswerLastsInTheKernelWhileTheAnswerHolds) {
  allowBrowser();
  setSettings([](FilterSettings& s) { s.measureTraffic = false; });
  const NewFlow lookup = flowOf(browserToken, "192.168.1.1", 53, 17);
  ASSERT_EQ(open(lookup), dnsUnmetered);
  // From here on the browser may reach that one name alone.
  allowBrowser(HostMatcher::exact("news.example"));
  const auto answer = [&](std::uint16_t id, const char* name, std::uint32_t ttl) {
    send(lookup.identifier, FilterFlowDirection::outbound, test::DNSPacket::query(id, name).bytes());
    send(lookup.identifier, FilterFlowDirection::inbound,
         test::DNSPacket::answer(id, name).a(name, "203.0.113.50", ttl).bytes());
  };
  answer(41, "news.example", 20);
  const NewFlowVerdict named = open(browserFlow("203.0.113.50", 443, std::nullopt));
  EXPECT_EQ(named.kernelLifetime, std::chrono::nanoseconds(std::chrono::seconds(20)));
  ASSERT_EQ(published().back().remote.hostname, "news.example");

  // The same name again, as a program that looks it up before each connection gets it: the
  // kernel's answer stands, and the next verdict lasts as long as the new answer.
  const int before = kernelForgets.load();
  answer(43, "news.example", 15);
  EXPECT_EQ(kernelForgets.load(), before);
  EXPECT_EQ(open(browserFlow("203.0.113.50", 443, std::nullopt)).kernelLifetime,
            std::chrono::nanoseconds(std::chrono::seconds(15)));

  answer(42, "other.example", 300);
  EXPECT_EQ(kernelForgets.load(), before + 1);
  // Named otherwise now, no rule allows it: asked, and nothing for the kernel.
  EXPECT_FALSE(open(browserFlow("203.0.113.50", 443, std::nullopt)).kernelLifetime.has_value());

  // A name the flow came with, not from an answer, is never the kernel's.
  EXPECT_FALSE(open(browserFlow("203.0.113.60", 443, "news.example")).kernelLifetime.has_value());
}

TEST_F(FilterDataProviderTest, DNSToAServerThatIsNoSystemResolverIsReadButNamesNothing) {
  allowBrowser();
  const NewFlow lookup = flowOf(browserToken, "8.8.8.8", 53, 17);
  EXPECT_EQ(open(lookup), watched);  // measured: 1 MiB inbound too
  send(lookup.identifier, FilterFlowDirection::outbound, test::DNSPacket::query(9, "hidden.example").bytes());
  send(lookup.identifier, FilterFlowDirection::inbound,
       test::DNSPacket::answer(9, "hidden.example").a("hidden.example", "203.0.113.60", 300).bytes());
  queue->runPending();
  EXPECT_EQ(clients->activities().size(), 1u);
  open(browserFlow("203.0.113.60", 443, std::nullopt));
  EXPECT_EQ(published().back().remote.hostname, std::nullopt);
}

TEST_F(FilterDataProviderTest, BytesOfMeteredFlowsAreCountedUntilTheirOutboundEnd) {
  allowBrowser();
  const NewFlow flow = browserFlow();
  open(flow);
  EXPECT_EQ(send(flow.identifier, FilterFlowDirection::outbound, std::vector<std::uint8_t>(300)).verdicts,
            std::vector{DataVerdict::passAndPeek(300, 1048576)});
  send(flow.identifier, FilterFlowDirection::inbound, std::vector<std::uint8_t>(5000));
  EXPECT_EQ(counted(browserCode).up, 300);
  EXPECT_EQ(counted(browserCode).down, 5000);

  host->completeData(flow.identifier, FilterFlowDirection::outbound);
  send(flow.identifier, FilterFlowDirection::inbound, std::vector<std::uint8_t>(700));
  EXPECT_EQ(counted(browserCode).down, 5000);
  EXPECT_EQ(provider->meteredFlowCount(), 0u);

  // A flow opened while measurement is off is never counted.
  setSettings([](FilterSettings& s) { s.measureTraffic = false; });
  const NewFlow quiet = browserFlow();
  open(quiet);
  send(quiet.identifier, FilterFlowDirection::outbound, std::vector<std::uint8_t>(10));
  EXPECT_EQ(counted(browserCode).up, 300);
}

TEST_F(FilterDataProviderTest, TheNetworkLockCutsOpenFlowsAtTheirNextChunk) {
  allowBrowser();
  const NewFlow download = browserFlow();
  open(download);
  send(download.identifier, FilterFlowDirection::inbound, std::vector<std::uint8_t>(100));
  setSettings([](FilterSettings& s) { s.networkLock = true; });
  const auto outcome = send(download.identifier, FilterFlowDirection::inbound, std::vector<std::uint8_t>(100));
  EXPECT_EQ(outcome.verdicts, std::vector{DataVerdict::drop()});
  EXPECT_EQ(outcome.state.status, Status::dropped);
  EXPECT_EQ(counted(browserCode).down, 100);
}

TEST_F(FilterDataProviderTest, AnUpdateLockCutsOpenFlowsExceptThoseOfVPNClients) {
  ASSERT_TRUE(
      gate->replaceRules(std::vector<Rule>({testing::rule(identityOf(browserCode), std::nullopt, Verdict::allow),
                                            testing::rule(identityOf(updaterCode), std::nullopt, Verdict::allow)})));
  const NewFlow web = browserFlow();
  const NewFlow tunnel = flowOf(tunnelToken, "198.51.100.1", 1194);
  open(web);
  open(tunnel);
  setSettings([](FilterSettings& s) {
    s.vpnClients = {testing::vpnEntry};
    s.updateLockUntil = gateNow + 600;
  });
  EXPECT_EQ(send(web.identifier, FilterFlowDirection::outbound, std::vector<std::uint8_t>(10)).verdicts,
            std::vector{DataVerdict::drop()});
  EXPECT_EQ(send(tunnel.identifier, FilterFlowDirection::outbound, std::vector<std::uint8_t>(10)).verdicts,
            std::vector{DataVerdict::passAndPeek(10, 1048576)});
}

// Hosts that see only counts report them per flow; they land where a chunk's bytes would.
TEST_F(FilterDataProviderTest, ByteCountsReportedByTheHostAreCountedLikeChunks) {
  allowBrowser();
  const NewFlow flow = browserFlow();
  open(flow);
  provider->handleFlowByteCounts(flow.identifier, 300, 5000);
  provider->handleFlowByteCounts(flow.identifier, 0, 0);
  provider->handleFlowByteCounts(flow.identifier, 20, 1);
  EXPECT_EQ(counted(browserCode).up, 320);
  EXPECT_EQ(counted(browserCode).down, 5001);

  // Never more than a signed count holds.
  ASSERT_TRUE(
      gate->replaceRules(std::vector<Rule>({testing::rule(identityOf(browserCode), std::nullopt, Verdict::allow),
                                            testing::rule(identityOf(updaterCode), std::nullopt, Verdict::allow)})));
  const NewFlow huge = flowOf(tunnelToken, "198.51.100.1", 1194);
  open(huge);
  provider->handleFlowByteCounts(huge.identifier, std::numeric_limits<std::uint64_t>::max(), 0);
  EXPECT_EQ(counted(updaterCode).up, std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(counted(browserCode).up, 320);

  // A flow whose outbound end came, one never seen, and one opened while measurement is off count nothing.
  host->completeData(flow.identifier, FilterFlowDirection::outbound);
  provider->handleFlowByteCounts(flow.identifier, 0, 700);
  provider->handleFlowByteCounts(Uuid::random(), 9, 9);
  setSettings([](FilterSettings& s) { s.measureTraffic = false; });
  const NewFlow quiet = browserFlow();
  open(quiet);
  provider->handleFlowByteCounts(quiet.identifier, 10, 10);
  EXPECT_EQ(counted(browserCode).down, 5001);
}

// A flow stays known for as long as the host may hold it: a long download keeps being counted to
// its program while many thousands of short connections open and close beside it.
TEST_F(FilterDataProviderTest, AnOpenFlowIsCountedWhateverNumberOfFlowsOpenedAfterIt) {
  allowBrowser();
  const NewFlow download = browserFlow();
  open(download);
  for (int i = 0; i < 10000; ++i) open(browserFlow());
  provider->handleFlowByteCounts(download.identifier, 0, 4096);
  EXPECT_EQ(counted(browserCode).down, 4096);
}

// The host's question about an open flow gets the answer its next chunk would get.
TEST_F(FilterDataProviderTest, AFlowIsToBeCutExactlyWhenItsNextChunkWouldBeDropped) {
  ASSERT_TRUE(
      gate->replaceRules(std::vector<Rule>({testing::rule(identityOf(browserCode), std::nullopt, Verdict::allow),
                                            testing::rule(identityOf(updaterCode), std::nullopt, Verdict::allow)})));
  struct Case {
    const char* name;
    std::function<NewFlow()> flow;
    std::function<void(FilterSettings&)> lock;
    bool cut;
  };
  const auto networkLock = [](FilterSettings& s) { s.networkLock = true; };
  const auto updateLock = [](FilterSettings& s) { s.updateLockUntil = gateNow + 600; };
  const auto noLock = [](FilterSettings&) {};
  const auto web = [this] { return browserFlow(); };
  const auto tunnel = [this] { return flowOf(tunnelToken, "198.51.100.1", 1194); };
  const auto localLookup = [this] { return flowOf(browserToken, "127.0.0.53", 53, 17); };
  const auto remoteLookup = [this] { return flowOf(browserToken, "192.168.1.1", 53, 17); };
  const std::vector<Case> cases{
      {"no lock", web, noLock, false},
      {"network lock", web, networkLock, true},
      {"network lock, VPN client", tunnel, networkLock, true},
      {"update lock", web, updateLock, true},
      {"update lock, VPN client", tunnel, updateLock, false},
      {"update lock, expired", web, [](FilterSettings& s) { s.updateLockUntil = gateNow - 1; }, false},
      {"network lock, lookup through the local resolver", localLookup, networkLock, false},
      {"network lock, lookup through a remote resolver", remoteLookup, networkLock, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setSettings([](FilterSettings& s) {
      s.networkLock = false;
      s.updateLockUntil = std::nullopt;
      s.vpnClients = {testing::vpnEntry};
    });
    const NewFlow flow = c.flow();
    ASSERT_NE(open(flow).kind, NewFlowVerdict::Kind::drop);
    setSettings(c.lock);
    EXPECT_EQ(provider->shouldCutFlow(flow.identifier), c.cut);
    const std::vector<DataVerdict> chunk = send(flow.identifier, FilterFlowDirection::outbound, {1, 2, 3}).verdicts;
    ASSERT_EQ(chunk.size(), 1u);
    EXPECT_EQ(chunk[0] == DataVerdict::drop(), c.cut);
  }

  // A flow the provider does not know is cut under a lock, as its chunks would be; a loopback
  // flow let through unwatched, whose chunks never come, is not.
  EXPECT_TRUE(provider->shouldCutFlow(Uuid::random()));
  setSettings([](FilterSettings& s) { s.networkLock = false; });
  const NewFlow local = browserFlow("127.0.0.1", 8080, std::nullopt);
  EXPECT_EQ(open(local), NewFlowVerdict::allow());
  setSettings([](FilterSettings& s) { s.networkLock = true; });
  EXPECT_FALSE(provider->shouldCutFlow(local.identifier));
  EXPECT_TRUE(provider->shouldCutFlow(Uuid::random()));
  setSettings([](FilterSettings& s) { s.networkLock = false; });
  EXPECT_FALSE(provider->shouldCutFlow(Uuid::random()));
}

TEST_F(FilterDataProviderTest, AHeldFlowAllowedLaterIsCountedAndReadAsDNS) {
  setSettings([](FilterSettings& s) { s.measureTraffic = true; });
  const NewFlow lookup = flowOf(browserToken, "192.168.1.1", 53, 17);
  EXPECT_EQ(open(lookup), NewFlowVerdict::pause());
  ASSERT_EQ(asker->asked.size(), 1u);
  EXPECT_EQ(asker->asked[0].first, lookup.identifier);

  provider->resumeHeldFlow(lookup.identifier, false);
  EXPECT_EQ(host->flowState(lookup.identifier)->status, Status::filtering);
  EXPECT_EQ(host->resumes().back().verdict, watched);
  EXPECT_EQ(provider->heldFlowCount(), 0u);

  const auto query = test::DNSPacket::query(3, "held.example").bytes();
  send(lookup.identifier, FilterFlowDirection::outbound, query);
  const auto reply = test::DNSPacket::answer(3, "held.example").a("held.example", "203.0.113.77", 300).bytes();
  send(lookup.identifier, FilterFlowDirection::inbound, reply);
  queue->runPending();
  EXPECT_EQ(counted(browserCode).up, static_cast<std::int64_t>(query.size()));
  EXPECT_EQ(counted(browserCode).down, static_cast<std::int64_t>(reply.size()));
  ASSERT_EQ(clients->activities().size(), 1u);
  EXPECT_EQ(clients->activities()[0].name, "held.example");

  // Watched with its program, so the update lock's VPN exception sees it like any allowed flow.
  EXPECT_EQ(provider->watchedFlowCount(), 1u);
}

TEST_F(FilterDataProviderTest, AnAnswerThroughThePromptExchangeResumesTheFlowWatchedAndLeavesARule) {
  auto answering = std::make_shared<AnsweringClients>();
  auto exchange = PromptExchange::create(*gate, PromptExchange::Options{answering, harness.clock, queue});
  provider->setAsker(std::make_shared<PromptExchangeAsker>(exchange, provider));

  const NewFlow first = browserFlow();
  EXPECT_EQ(open(first), NewFlowVerdict::pause());
  ASSERT_EQ(answering->requests.size(), 1u);
  EXPECT_EQ(answering->requests[0].event.id, first.identifier);

  exchange->resolvePrompt(answering->requests[0].id,
                          PromptDecision{Verdict::allow, RuleScope::forever, RuleGranularity::app});
  EXPECT_EQ(host->resumes().back(), (SimulatedFilterHost::Resume{first.identifier, watched}));
  EXPECT_EQ(answering->rulesChanged, 1);
  EXPECT_EQ(gate->store().rules().size(), 1u);
  send(first.identifier, FilterFlowDirection::inbound, std::vector<std::uint8_t>(64));
  EXPECT_EQ(counted(browserCode).down, 64);

  // The rule answers the same question from now on.
  EXPECT_EQ(open(browserFlow()), watched);
  EXPECT_EQ(answering->requests.size(), 1u);
}

// Every client leaves while the flow's prompt goes out: block-all drops it before ask returns, and
// the flow is published as what it became, denied, not as asked.
TEST_F(FilterDataProviderTest, AFlowDroppedWhileItsPromptWentOutIsPublishedAsDenied) {
  class LeavingClients final : public PromptClients {
   public:
    bool anyoneCanAnswer() override { return true; }
    bool anyAppClientRegistered() override { return true; }
    bool sendPrompt(const PromptRequest&) override {
      if (auto prompts = exchange.lock()) prompts->blockAllPrompts();
      return false;
    }
    void sendRulesChanged(const std::vector<Rule>&) override {}
    std::weak_ptr<PromptExchange> exchange;
  };
  auto leaving = std::make_shared<LeavingClients>();
  auto exchange = PromptExchange::create(*gate, PromptExchange::Options{leaving, harness.clock, queue});
  leaving->exchange = exchange;
  provider->setAsker(std::make_shared<PromptExchangeAsker>(exchange, provider));

  const NewFlow flow = browserFlow();
  EXPECT_EQ(open(flow), NewFlowVerdict::pause());
  EXPECT_EQ(host->flowState(flow.identifier)->status, Status::dropped);
  EXPECT_EQ(host->acceptedResumes(), 1u);
  EXPECT_EQ(provider->heldFlowCount(), 0u);
  const std::vector<FlowEvent> events = published();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].verdict, Verdict::deny);
  EXPECT_TRUE(logs.sink().contains("remote example.com:443 verdict deny"));
}

TEST_F(FilterDataProviderTest, AHeldFlowDeniedLaterIsDroppedOnceAndLeavesNoState) {
  const NewFlow flow = browserFlow();
  open(flow);
  provider->resumeHeldFlow(flow.identifier, true);
  EXPECT_EQ(host->flowState(flow.identifier)->status, Status::dropped);
  provider->resumeHeldFlow(flow.identifier, false);
  EXPECT_EQ(host->acceptedResumes(), 1u);
  EXPECT_EQ(host->refusedResumes(), 1u);
  EXPECT_EQ(provider->heldFlowCount(), 0u);
  EXPECT_EQ(provider->watchedFlowCount(), 0u);
}

// The queue's readers asking one question at once: the flows join one prompt, and its answer
// resumes each of them once, watched; a held flow answered from several threads at once is let
// through by one of them only.
TEST_F(FilterDataProviderTest, FlowsAskingOneQuestionFromSeveralThreadsJoinOnePromptAndResumeOnce) {
  auto answering = std::make_shared<AnsweringClients>();
  auto exchange = PromptExchange::create(*gate, PromptExchange::Options{answering, harness.clock, queue});
  provider->setAsker(std::make_shared<PromptExchangeAsker>(exchange, provider));
  constexpr std::size_t threads = 4;
  constexpr std::size_t perThread = 15;
  std::vector<std::vector<NewFlow>> flows(threads);
  for (auto& mine : flows) {
    for (std::size_t i = 0; i < perThread; ++i) mine.push_back(browserFlow());
  }
  std::atomic<std::size_t> paused{0};
  std::vector<std::thread> readers;
  for (std::size_t t = 0; t < threads; ++t) {
    readers.emplace_back([&, t] {
      for (const NewFlow& flow : flows[t]) {
        if (open(flow) == NewFlowVerdict::pause()) paused.fetch_add(1);
      }
    });
  }
  for (std::thread& reader : readers) reader.join();
  EXPECT_EQ(paused.load(), threads * perThread);
  EXPECT_EQ(provider->heldFlowCount(), threads * perThread);
  ASSERT_EQ(answering->requests.size(), 1u);

  exchange->resolvePrompt(answering->requests[0].id,
                          PromptDecision{Verdict::allow, RuleScope::once, RuleGranularity::app});
  EXPECT_EQ(host->acceptedResumes(), threads * perThread);
  EXPECT_EQ(provider->heldFlowCount(), 0u);
  EXPECT_EQ(provider->watchedFlowCount(), threads * perThread);
  for (const auto& mine : flows) {
    for (const NewFlow& flow : mine) EXPECT_EQ(host->flowState(flow.identifier)->status, Status::filtering);
  }

  // Answered from every thread at once (the prompt, a time-out, the host's stop), a held flow is
  // taken out of the table by one of them: it alone is watched.
  provider->setAsker(asker);
  const NewFlow held = browserFlow("93.184.216.35", 8443, "other.example.com");
  ASSERT_EQ(open(held), NewFlowVerdict::pause());
  std::vector<std::thread> answers;
  for (std::size_t t = 0; t < threads; ++t)
    answers.emplace_back([&] { provider->resumeHeldFlow(held.identifier, false); });
  for (std::thread& answer : answers) answer.join();
  EXPECT_EQ(provider->heldFlowCount(), 0u);
  EXPECT_EQ(provider->watchedFlowCount(), threads * perThread + 1);
  EXPECT_EQ(host->acceptedResumes(), threads * perThread + 1);
}

TEST_F(FilterDataProviderTest, StartAndCleanStopAreWrittenInTheRunMarker) {
  ASSERT_TRUE(marker().has_value());
  EXPECT_TRUE(marker()->running);
  EXPECT_TRUE(logs.sink().contains("filter started"));
  open(browserFlow());
  provider->stop();
  ASSERT_TRUE(marker().has_value());
  EXPECT_FALSE(marker()->running);
  EXPECT_TRUE(logs.sink().contains("filter stopped, reason 1"));
  EXPECT_EQ(provider->heldFlowCount(), 0u);
}

TEST_F(FilterDataProviderTest, AHostThatRefusesToStartIsLogged) {
  auto second =
      FilterDataProvider::create(FilterDataProvider::Environment{*gate,
                                                                 builder,
                                                                 sink,
                                                                 sniffer,
                                                                 [](Date) { return std::set<std::string>{}; },
                                                                 [](const AppIdentity&, std::int64_t, std::int64_t) {},
                                                                 harness.clock,
                                                                 {},
                                                                 nullptr,
                                                                 nullptr});
  EXPECT_FALSE(second->start(host).has_value());
  EXPECT_TRUE(logs.sink().contains("failed to apply filter settings: "));
}

TEST_F(FilterDataProviderTest, AFullTableForgetsItsOldestFlowsInOneBatch) {
  constexpr std::size_t full = FilterDataProvider::flowLimit + 1;
  constexpr std::size_t batch = FilterDataProvider::evictionBatch;
  allowBrowser();
  for (std::size_t i = 0; i < full; ++i) open(browserFlow());
  EXPECT_EQ(provider->watchedFlowCount(), full);
  open(browserFlow());
  EXPECT_EQ(provider->watchedFlowCount(), full - batch + 1u);
}

// Flows that ended leave the table at once and take no part in a later eviction: the batch a full
// table forgets is its oldest flows still open, and the newer ones stay watched and counted.
TEST_F(FilterDataProviderTest, AFullTableForgetsItsOldestOpenFlowsNotThoseThatEnded) {
  constexpr std::size_t full = FilterDataProvider::flowLimit + 1;
  constexpr std::size_t half = full / 2;
  constexpr std::size_t batch = FilterDataProvider::evictionBatch;
  allowBrowser();
  std::vector<Uuid> flows;
  for (std::size_t i = 0; i < full; ++i) {
    const NewFlow flow = browserFlow();
    open(flow);
    flows.push_back(flow.identifier);
  }
  for (std::size_t i = 0; i < half; ++i) {
    host->completeData(flows[i], FilterFlowDirection::outbound);
    host->completeData(flows[i], FilterFlowDirection::inbound);
  }
  EXPECT_EQ(provider->watchedFlowCount(), full - half);
  EXPECT_EQ(provider->meteredFlowCount(), full - half);
  for (std::size_t i = 0; i < half; ++i) {
    const NewFlow flow = browserFlow();
    open(flow);
    flows.push_back(flow.identifier);
  }
  EXPECT_EQ(provider->watchedFlowCount(), full);
  open(browserFlow());
  EXPECT_EQ(provider->watchedFlowCount(), full - batch + 1u);
  // The batch after the ended half was the oldest open one.
  const std::int64_t before = counted(browserCode).up;
  send(flows[half], FilterFlowDirection::outbound, std::vector<std::uint8_t>(10));
  send(flows[half + batch - 1], FilterFlowDirection::outbound, std::vector<std::uint8_t>(10));
  EXPECT_EQ(counted(browserCode).up, before);
  send(flows[half + batch], FilterFlowDirection::outbound, std::vector<std::uint8_t>(7));
  send(flows.back(), FilterFlowDirection::outbound, std::vector<std::uint8_t>(5));
  EXPECT_EQ(counted(browserCode).up, before + 12);
}

// A flow the kernel answered whose process ended before its report was read is named by the
// identity proven when the filter decided for that program version, with the pid the kernel saw;
// a version the filter never decided for names nothing, and neither does one whose names were
// forgotten (the identity manifest changed) or one the process still runs (named as it runs).
TEST_F(FilterDataProviderTest, AKernelAnsweredFlowOfAnEndedProcessIsNamedByTheVersionDecidedFor) {
  allowBrowser();
  NewFlow judged = browserFlow("93.184.216.34", 443, std::nullopt);
  judged.programVersion = "8:1234:1700000000";
  ASSERT_TRUE(open(judged).kernelLifetime.has_value());
  // A verdict the kernel is not given keeps nothing: an asked-about program.
  NewFlow asked = flowOf(tunnelToken, "93.184.216.34", 443);
  asked.programVersion = "8:5678:1700000000";
  EXPECT_FALSE(open(asked).kernelLifetime.has_value());
  code->end(browserPID);
  code->end(tunnelPID);
  // Past the resolver's cached resolutions.
  harness.clock->advanceNow(std::chrono::seconds(31));
  clients->sent.clear();

  auto report = [&](std::optional<std::string> version) {
    NewFlow flow = browserFlow("93.184.216.34", 443, std::nullopt);
    flow.sourceAppAuditToken.clear();
    flow.sourceProcessAuditToken.clear();
    flow.programVersion = std::move(version);
    flow.decidedPID = 4321;
    provider->handleDecidedFlow(flow, true);
    const std::vector<FlowEvent> events = published();
    clients->sent.clear();
    return events.empty() ? FlowEvent{} : events.back();
  };
  const FlowEvent named = report("8:1234:1700000000");
  EXPECT_EQ(named.app, identityOf(browserCode));
  EXPECT_EQ(named.pid, 4321);
  EXPECT_EQ(named.verdict, Verdict::allow);
  EXPECT_TRUE(report("8:5678:1700000000").app.path.empty());
  EXPECT_TRUE(report("8:9999:1700000000").app.path.empty());
  EXPECT_TRUE(report(std::nullopt).app.path.empty());
  EXPECT_TRUE(
      logs.sink().contains("pid 4321 app org.mozilla.firefox team BROWSER123 remote 93.184.216.34:443 "
                           "verdict allow, answered in the kernel"));

  resolver.forgetResolutions();
  EXPECT_TRUE(report("8:1234:1700000000").app.path.empty());
}

// A kernel-answered flow whose pid runs other code by the time its report is read (it exec'd
// after connecting) is named by the version the kernel answered for, not by what the pid runs now.
TEST_F(FilterDataProviderTest, AKernelAnsweredFlowIsNamedByItsVersionNotByWhatThePidRunsNow) {
  allowBrowser();
  NewFlow judged = browserFlow("93.184.216.34", 443, std::nullopt);
  judged.programVersion = "8:1234:1700000000";
  ASSERT_TRUE(open(judged).kernelLifetime.has_value());
  clients->sent.clear();

  // The token names a live process that runs the updater now.
  NewFlow reported = flowOf(tunnelToken, "93.184.216.34", 443);
  reported.programVersion = "8:1234:1700000000";
  reported.decidedPID = tunnelPID;
  provider->handleDecidedFlow(reported, true);
  const std::vector<FlowEvent> events = published();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().app, identityOf(browserCode));
  EXPECT_EQ(events.back().pid, tunnelPID);

  // A version never decided for is named by its token, as the queue names flows.
  clients->sent.clear();
  reported.programVersion = "8:9999:1700000000";
  provider->handleDecidedFlow(reported, true);
  const std::vector<FlowEvent> undecided = published();
  ASSERT_FALSE(undecided.empty());
  EXPECT_EQ(undecided.back().app, identityOf(updaterCode));
}

// A kernel-answered flow's parent is the one the kernel read as the flow connected: once that
// parent was named (its children's flows judged through the queue read it), the reports of its
// children's flows name it without a question to the processes; a parent pid given to another
// process (another start) is read afresh, and a report without a parent looks it up as before.
TEST_F(FilterDataProviderTest, AKernelAnsweredFlowIsNamedWithTheParentTheKernelRead) {
  const CodeIdentity shellCode{"/usr/bin/dash", std::string(64, 'c'), std::nullopt, std::nullopt, false};
  code->setFile(shellCode);
  const AuditToken shellToken = code->start(50, shellCode.path, 1, 400);
  const AuditToken child = code->start(300, browserCode.path, 50, 500);
  allowBrowser();
  NewFlow judged = flowOf(child, "93.184.216.34", 443);
  judged.programVersion = "8:1234:1700000000";
  ASSERT_TRUE(open(judged).kernelLifetime.has_value());
  clients->sent.clear();

  struct Reported {
    FlowEvent event;
    int questions = 0;
  };
  auto report = [&](std::optional<AuditToken> parent) {
    NewFlow flow = flowOf(child, "93.184.216.34", 443);
    flow.programVersion = "8:1234:1700000000";
    flow.decidedPID = 300;
    if (parent) {
      const AuditToken::Bytes bytes = parent->bytes();
      flow.decidedParentAuditToken.assign(bytes.begin(), bytes.end());
    }
    const int before = questions->questions();
    provider->handleDecidedFlow(flow, true);
    Reported reported;
    reported.questions = questions->questions() - before;
    const std::vector<FlowEvent> events = published();
    clients->sent.clear();
    if (!events.empty()) reported.event = events.back();
    return reported;
  };
  const AppIdentity shellApp = identityOf(shellCode);
  const Reported named = report(shellToken);
  EXPECT_EQ(named.event.app, identityOf(browserCode));
  EXPECT_EQ(named.event.parent, shellApp);
  EXPECT_EQ(named.event.parentPID, 50);
  EXPECT_EQ(named.questions, 0);

  // A report without a parent looks it up through the process, as flows of the queue do.
  const Reported withoutParent = report(std::nullopt);
  EXPECT_EQ(withoutParent.event.parent, shellApp);
  EXPECT_GT(withoutParent.questions, 0);

  // The shell ended and its pid went to the updater: the kernel saw that one as the parent.
  code->end(50);
  const AuditToken reused = code->start(50, updaterCode.path, 1, 401);
  const Reported afresh = report(reused);
  EXPECT_EQ(afresh.event.parent, identityOf(updaterCode));
  EXPECT_EQ(afresh.event.parentPID, 50);
  EXPECT_GT(afresh.questions, 0);
  const Reported again = report(reused);
  EXPECT_EQ(again.event.parent, identityOf(updaterCode));
  EXPECT_EQ(again.questions, 0);
}

// A queued flow judged at once is named with the parent the kernel read with its connect(): once
// that parent was named, nothing of the processes is read for it; a flow without the kernel's
// parent, or with one never named (another start of the pid), names it through the processes as
// before, with the same verdict and parent.
TEST_F(FilterDataProviderTest, AFlowJudgedAtOnceIsNamedWithTheParentTheKernelRead) {
  const CodeIdentity shellCode{"/usr/bin/dash", std::string(64, 'c'), std::nullopt, std::nullopt, false};
  code->setFile(shellCode);
  const AuditToken shellToken = code->start(50, shellCode.path, 1, 400);
  const AuditToken child = code->start(300, browserCode.path, 50, 500);
  allowBrowser();
  (void)gate->evaluate(FlowEvent{});
  ASSERT_TRUE(gate->rulesCompiled());
  const auto flowWith = [&](std::optional<AuditToken> parent) {
    NewFlow flow = flowOf(child, "93.184.216.34", 443);
    if (parent) {
      const AuditToken::Bytes bytes = parent->bytes();
      flow.decidedParentAuditToken.assign(bytes.begin(), bytes.end());
    }
    return flow;
  };
  // The first flows are judged on the slower path, which reads the shell and names it by its token
  // and as the child's parent.
  ASSERT_EQ(open(flowWith(shellToken)).kind, NewFlowVerdict::Kind::filterData);
  ASSERT_EQ(open(flowWith(std::nullopt)).kind, NewFlowVerdict::Kind::filterData);
  ASSERT_EQ(published().size(), 2u);
  clients->sent.clear();

  struct Case {
    const char* name;
    std::optional<AuditToken> parent;
    bool readsProcesses;
  };
  const std::vector<Case> cases{
      {"the kernel's parent, named before", shellToken, false},
      {"no parent from the kernel", std::nullopt, true},
      {"a parent token never named", AuditToken{50, 399, shellToken.executableDevice, shellToken.executableInode},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int before = questions->questions();
    const NewFlow flow = flowWith(c.parent);
    const std::optional<NewFlowVerdict> verdict = provider->handleNewFlowAtOnce(flow);
    ASSERT_TRUE(verdict.has_value());
    EXPECT_EQ(verdict->kind, NewFlowVerdict::Kind::filterData);
    EXPECT_EQ(questions->questions() > before, c.readsProcesses);
    const std::vector<FlowEvent> events = published();
    clients->sent.clear();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].id, flow.identifier);
    EXPECT_EQ(events[0].app, identityOf(browserCode));
    EXPECT_EQ(events[0].parent, identityOf(shellCode));
    EXPECT_EQ(events[0].parentPID, 50);
  }
}

// A flow that several programs stand behind (the SYN's sender apart from connect()'s caller, or
// several holders of its socket) is judged for each: the strictest verdict holds, the flow is
// published, and asked, as the program it holds for (the first, connect()'s caller, among equals),
// and no such verdict is given to the kernel.
TEST_F(FilterDataProviderTest, AFlowOfSeveralProgramsTakesTheStrictestVerdictShownAsTheProgramItHoldsFor) {
  struct Case {
    const char* name;
    // For the browser (the flow's first program) and the tunnel; none leaves the default ask.
    std::optional<Verdict> browser;
    std::optional<Verdict> tunnel;
    NewFlowVerdict answer;
    Verdict published;
    const CodeIdentity* shownAs;
  };
  const NewFlowVerdict drop = NewFlowVerdict::drop();
  const NewFlowVerdict pause = NewFlowVerdict::pause();
  const std::vector<Case> cases{
      {"both allowed", Verdict::allow, Verdict::allow, watched, Verdict::allow, &browserCode},
      {"the other denied", Verdict::allow, Verdict::deny, drop, Verdict::deny, &updaterCode},
      {"the caller denied", Verdict::deny, Verdict::allow, drop, Verdict::deny, &browserCode},
      {"the caller asks", std::nullopt, Verdict::allow, pause, Verdict::ask, &browserCode},
      {"the other asks", Verdict::allow, std::nullopt, pause, Verdict::ask, &updaterCode},
      {"one asks, the other denied", std::nullopt, Verdict::deny, drop, Verdict::deny, &updaterCode},
      {"both ask", std::nullopt, std::nullopt, pause, Verdict::ask, &browserCode},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Rule> rules;
    if (c.browser) rules.push_back(testing::rule(identityOf(browserCode), std::nullopt, *c.browser));
    if (c.tunnel) rules.push_back(testing::rule(identityOf(updaterCode), std::nullopt, *c.tunnel));
    ASSERT_TRUE(gate->replaceRules(rules));
    asker->asked.clear();
    clients->sent.clear();

    NewFlow flow = browserFlow();
    const AuditToken::Bytes tunnel = tunnelToken.bytes();
    flow.otherProgramAuditTokens.emplace_back(tunnel.begin(), tunnel.end());
    const NewFlowVerdict answer = open(flow);
    EXPECT_EQ(answer.kind, c.answer.kind);
    EXPECT_FALSE(answer.kernelLifetime.has_value()) << "a verdict of two programs is not the kernel's to give";
    const std::vector<FlowEvent> events = published();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].id, flow.identifier);
    EXPECT_EQ(events[0].verdict, c.published);
    EXPECT_EQ(events[0].app, identityOf(*c.shownAs));
    EXPECT_EQ(events[0].pid, c.shownAs == &browserCode ? browserPID : tunnelPID);
    ASSERT_EQ(asker->asked.size(), c.published == Verdict::ask ? 1u : 0u);
    if (!asker->asked.empty()) {
      EXPECT_EQ(asker->asked[0].second.app, identityOf(*c.shownAs));
    }
  }
}

}  // namespace
}  // namespace corvane
