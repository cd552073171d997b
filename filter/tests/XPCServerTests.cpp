#include "corvane/filter/XPCServer.hpp"

#include <arpa/inet.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Eventually.hpp"
#include "FlowGateTestSupport.hpp"
#include "PrivateMessageBus.hpp"
#include "RecordedProcessTable.hpp"
#include "RootCheck.hpp"
#include "TempFolder.hpp"
#include "Undumpable.hpp"
#include "corvane/filter/GateRulesProvider.hpp"
#include "corvane/filter/ProtectionWeakening.hpp"
#include "corvane/platform/Scheduler.hpp"
#include "corvane/platform/helpers/Sha256.hpp"
#include "corvane/platform/linux/IpcClient.hpp"
#include "corvane/platform/linux/IpcRequester.hpp"
#include "corvane/platform/linux/Paths.hpp"
#include "corvane/platform/linux/ProcCodeIdentitySource.hpp"
#include "corvane/platform/linux/ProcProcessTable.hpp"
#include "corvane/platform/linux/ProcProcessVouching.hpp"
#include "corvane/platform/linux/ThreadScheduler.hpp"
#include "corvane/platform/polkit/PolkitAuthorizationCheck.hpp"
#include "corvane/platform/sim/ManualScheduler.hpp"
#include "corvane/platform/sim/SimulatedCodeIdentitySource.hpp"
#include "corvane/platform/sim/TableAuthorizationCheck.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::eventually;
using testing::GateHarness;

// Only a guard against a hung test: nothing here waits for a time to pass.
constexpr auto patience = 20s;

const fs::path ownExecutable = fs::read_symlink("/proc/self/exe");

class RecordingPrompts final : public PromptService {
 public:
  std::vector<PromptRequest> pendingPrompts() override {
    std::lock_guard guard(mutex);
    return pending;
  }
  void resolvePrompt(const Uuid& id, const PromptDecision& decision) override {
    std::lock_guard guard(mutex);
    resolved.emplace_back(id, decision);
  }
  void blockAllPrompts() override {
    std::lock_guard guard(mutex);
    ++blocks;
  }
  std::vector<std::pair<Uuid, PromptDecision>> answers() {
    std::lock_guard guard(mutex);
    return resolved;
  }
  int blockCount() {
    std::lock_guard guard(mutex);
    return blocks;
  }

  std::mutex mutex;
  std::vector<PromptRequest> pending;
  std::vector<std::pair<Uuid, PromptDecision>> resolved;
  int blocks = 0;
};

// One client end: requests with replies, one-way messages, and the events it receives.
class TestClient {
 public:
  // With `stall`, the client's loop stops at its first event until the future is ready. With
  // `asUser`, the connection is made as that user (see connectedAs).
  TestClient(IpcLoop& loop, SchedulerPtr timers, std::string_view service, std::shared_future<void> stall = {},
             std::optional<uid_t> asUser = std::nullopt) {
    timers_ = std::move(timers);
    IpcPeerPolicy policy;
    policy.uids = {::getuid()};
    auto connection = asUser ? connectedAs(loop, policy, service, *asUser) : IpcClient(loop, policy).connect(service);
    if (!connection) {
      ADD_FAILURE() << connection.error().message;
      return;
    }
    startOn(*connection, std::move(stall));
  }
  // On a connection made elsewhere (another process's).
  TestClient(IpcConnectionPtr connection, SchedulerPtr timers) : timers_(std::move(timers)) {
    startOn(std::move(connection));
  }
  void startOn(IpcConnectionPtr connection, std::shared_future<void> stall = {}) {
    connection_ = std::move(connection);
    // The handlers hold the inbox: the end of a closed connection is reported after the client went.
    requester_ = IpcRequester::start(connection_, timers_,
                                     IpcConnection::Handlers{[inbox = inbox_, stall](IpcMessage message) {
                                                               if (stall.valid()) stall.wait();
                                                               std::lock_guard guard(inbox->mutex);
                                                               inbox->events.push_back(std::move(message.body));
                                                               inbox->changed.notify_all();
                                                             },
                                                             [inbox = inbox_](IpcCloseReason) {
                                                               std::lock_guard guard(inbox->mutex);
                                                               inbox->closed = true;
                                                               inbox->changed.notify_all();
                                                             }});
  }
  ~TestClient() {
    if (connection_) connection_->close();
  }

  // Sends the request; the future holds its outcome.
  std::future<IpcRequester::Outcome> requestLater(std::string_view method, json::Value args = json::Value::array(),
                                                  std::vector<int> files = {}) {
    auto done = std::make_shared<std::promise<IpcRequester::Outcome>>();
    auto result = done->get_future();
    requester_->request(
        method, std::move(args), patience, json::Value("no reply"),
        [done](IpcRequester::Outcome outcome) { done->set_value(std::move(outcome)); }, files);
    return result;
  }
  IpcRequester::Outcome request(std::string_view method, json::Value args = json::Value::array(),
                                std::vector<int> files = {}) {
    auto result = requestLater(method, std::move(args), std::move(files));
    if (result.wait_for(patience + 5s) != std::future_status::ready) {
      ADD_FAILURE() << method << " never completed";
      return {IpcRequester::Outcome::Kind::timedOut, json::Value(), {}};
    }
    return result.get();
  }
  json::Value call(std::string_view method, json::Value args = json::Value::array(), std::vector<int> files = {}) {
    IpcRequester::Outcome outcome = request(method, std::move(args), std::move(files));
    EXPECT_EQ(outcome.kind, IpcRequester::Outcome::Kind::replied) << method;
    return outcome.reply;
  }
  void message(std::string_view method, json::Value args) {
    json::Value frame = json::Value::object();
    frame["method"] = method;
    frame["args"] = std::move(args);
    ASSERT_EQ(connection_->send(frame), IpcSendStatus::queued);
  }

  // Waits until `count` events arrived; gives them all.
  std::vector<json::Value> events(std::size_t count) {
    std::unique_lock guard(inbox_->mutex);
    inbox_->changed.wait_for(guard, patience, [&] { return inbox_->events.size() >= count; });
    return inbox_->events;
  }
  std::size_t eventCount() {
    std::lock_guard guard(inbox_->mutex);
    return inbox_->events.size();
  }
  bool waitClosed() {
    std::unique_lock guard(inbox_->mutex);
    return inbox_->changed.wait_for(guard, patience, [&] { return inbox_->closed; });
  }
  const IpcConnectionPtr& connection() const { return connection_; }

 private:
  // Connects from a thread whose effective uid alone is `uid` for the moment of connect(), so the
  // server sees a peer of that user, as when root runs the tests. Another user cannot read the
  // server's executable: the client then trusts it by its uid and the socket's folder.
  static std::expected<IpcConnectionPtr, IpcError> connectedAs(IpcLoop& loop, IpcPeerPolicy policy,
                                                               std::string_view service, uid_t uid) {
    if (uid == ::geteuid()) return IpcClient(loop, policy).connect(service);
    policy.acceptUnreadableExecutable = true;
    std::expected<IpcConnectionPtr, IpcError> connection = std::unexpected(IpcError{"not connected", 0});
    std::thread([&] {
      // The raw call changes this thread's credentials only, not the whole process's as setresuid(3) would.
      if (::syscall(SYS_setresuid, -1, uid, -1) != 0) {
        connection = std::unexpected(IpcError{"setresuid failed", errno});
        return;
      }
      connection = IpcClient(loop, policy).connect(service);
      if (::syscall(SYS_setresuid, -1, 0, -1) != 0) ADD_FAILURE() << "the thread could not become root again";
    }).join();
    return connection;
  }

  struct Inbox {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<json::Value> events;
    bool closed = false;
  };

  std::shared_ptr<Inbox> inbox_ = std::make_shared<Inbox>();
  SchedulerPtr timers_;
  IpcConnectionPtr connection_;
  std::shared_ptr<IpcRequester> requester_;
};

json::Value args(std::initializer_list<json::Value> values) {
  json::Value array = json::Value::array();
  for (const json::Value& value : values) array.push_back(value);
  return array;
}

class XPCServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // This test process is the application and corvanectl on the server's service.
    testing::becomeUndumpable();
    fs::create_directories(etc);
    ASSERT_EQ(::setenv("CORVANE_RUN_DIR", (folder / "run").c_str(), 1), 0);
    ASSERT_EQ(::setenv("CORVANE_ETC_DIR", etc.c_str(), 1), 0);
    ASSERT_EQ(::setenv("CORVANE_GROUP_DIR", (folder / "group").c_str(), 1), 0);
    writeOwner(::getuid());
    // As corvanectl run from a shell (parentPID) on pts/0; the prompt rules judge this table.
    processes.add(parentPID, 1, parentPID, parentPID, 34816, 500, "bash");
    processes.add(::getpid(), parentPID, ::getpid(), parentPID, 34816, 600, "corvanectl");
    gate = harness.open();
    watchdog = Watchdog::create(Watchdog::Environment{
        folder / "group", "7", harness.clock, watchdogQueue, [this] { return watchdogResponse.load(); }, {}});
    watchdog->start();
    becomeProgram("quillot.corvane");
  }
  void TearDown() override {
    server.reset();
    ::unsetenv("CORVANE_RUN_DIR");
    ::unsetenv("CORVANE_ETC_DIR");
    ::unsetenv("CORVANE_GROUP_DIR");
  }

  void writeOwner(std::uint32_t uid) {
    std::ofstream(etc / "filter.json") << "{\"ownerUID\": " << uid << "}";
    ::chmod((etc / "filter.json").c_str(), 0644);
  }

  // This test process runs, from now on, the program signed `signingIdentifier` (none: unsigned).
  // Connections made afterwards are seen as that program.
  void becomeProgram(std::optional<std::string> signingIdentifier) {
    CodeIdentity code{ownExecutable.string(), std::string(64, 'a'), signingIdentifier,
                      signingIdentifier ? std::optional<std::string>("QJ2HV6TW3Z") : std::nullopt, false};
    identities->setFile(code);
    identities->start(::getpid(), ownExecutable.string(), parentPID, 1, ::getuid());
  }

  XPCServer& serve(XPCServer::Options options = {}) {
    if (!options.provider) options.provider = std::make_shared<GateRulesProvider>(*gate);
    if (!options.prompts) options.prompts = prompts;
    options.identities = identities;
    if (!options.authorization) options.authorization = authorization;
    // As the filter's test build does: this test program is the user's when not run as root.
    if (!options.vouching) {
      ProcProcessVouching::Settings trusting;
      trusting.trustedOwners = {0, ::getuid()};
      if (::geteuid() != 0) trusting.filterUserOfTests = ::geteuid();
      options.vouching = std::make_shared<ProcProcessVouching>(trusting);
    }
    if (!options.processes) options.processes = processes.table();
    // This test program connects with its own group, which stands for corvane-client here.
    if (!options.clientGroup) options.clientGroup = ClientGroup(::getegid());
    options.watchdog = watchdog;
    options.filterVersion = "412";
    options.clock = harness.clock;
    server = XPCServer::create(std::move(options));
    auto started = server->start();
    EXPECT_TRUE(started.has_value()) << (started ? "" : started.error().message);
    return *server;
  }

  std::unique_ptr<TestClient> connect() {
    return std::make_unique<TestClient>(clientLoop, clientTimers, server->serviceName());
  }
  // A client of the program given, registered.
  std::unique_ptr<TestClient> registered(std::optional<std::string> program) {
    becomeProgram(std::move(program));
    auto client = connect();
    EXPECT_EQ(client->call("registerWithReply:"), json::Value(true));
    return client;
  }

  std::string clientPID() const { return std::to_string(::getpid()); }

  void setSettings(bool answerPromptsFromCLI, bool inspectorFromCLI) {
    FilterSettings settings = gate->settings();
    settings.answerPromptsFromCLI = answerPromptsFromCLI;
    settings.inspectorFromCLI = inspectorFromCLI;
    ASSERT_TRUE(gate->updateSettings(settings));
  }

  PromptRequest promptFor(std::int32_t pid, Uuid id = Uuid::random()) {
    FlowEvent event = testing::outbound(testing::browser, "example.com", "93.184.216.34", 443);
    event.pid = pid;
    return PromptRequest{id, event, harness.clock->now() + 30};
  }

  const std::int32_t parentPID = 9001;
  testing::TempFolder folder;
  const fs::path etc = folder / "etc";
  GateHarness harness;
  std::unique_ptr<FlowGate> gate;
  std::shared_ptr<ManualScheduler> watchdogQueue = std::make_shared<ManualScheduler>(harness.clock);
  // The crash response the watchdog is given.
  std::atomic<CrashResponse> watchdogResponse{CrashResponse::keepOpen};
  WatchdogPtr watchdog;
  std::shared_ptr<SimulatedCodeIdentitySource> identities = std::make_shared<SimulatedCodeIdentitySource>();
  testing::RecordedProcessTable processes;
  std::shared_ptr<RecordingPrompts> prompts = std::make_shared<RecordingPrompts>();
  // Allows, unless a test says otherwise: tests run as root ask nothing, others as the user.
  std::shared_ptr<TableAuthorizationCheck> authorization =
      std::make_shared<TableAuthorizationCheck>(AuthorizationAnswer::granted());
  ScopedLogCapture logs;
  IpcLoop clientLoop{"test.client"};
  SchedulerPtr clientTimers = std::make_shared<ThreadScheduler>("test.timers");
  XPCServerPtr server;
};

// --- The application

TEST_F(XPCServerTest, AppClientRegistersAndReplacesRulesAndSettings) {
  serve();
  auto app = connect();
  EXPECT_EQ(app->call("registerWithReply:"), json::Value(true));
  EXPECT_TRUE(logs.sink().contains("client accepted, pid " + clientPID() + ", role app"));
  EXPECT_TRUE(logs.sink().contains("client registered, pid " + clientPID()));
  EXPECT_EQ(app->call("fetchRulesWithReply:"), json::Value::array());

  const std::vector<Rule> rules{testing::rule(testing::browser, std::nullopt, Verdict::deny)};
  EXPECT_EQ(app->call("updateRules:withReply:", args({testing::rulesPayload(rules)})), json::Value(true));
  EXPECT_EQ(app->call("fetchRulesWithReply:"), testing::rulesPayload(rules));
  EXPECT_EQ(gate->store().rules().size(), 1u);

  json::Result<FilterSettings> fetched = json::from<FilterSettings>(app->call("fetchSettingsWithReply:"));
  ASSERT_TRUE(fetched.has_value());
  EXPECT_EQ(*fetched, gate->settings());
  fetched->promptTimeout = 45;
  fetched->networkLock = true;
  EXPECT_EQ(app->call("updateSettings:withReply:", args({json::to(*fetched)})), json::Value(true));
  EXPECT_EQ(gate->settings().promptTimeout, 45);
  EXPECT_TRUE(gate->settings().networkLock);
  EXPECT_EQ(app->call("fetchFilterVersionWithReply:"), json::Value("412"));

  // A payload that is not the record changes nothing.
  EXPECT_EQ(app->call("updateRules:withReply:", args({json::Value::array({json::Value::object()})})),
            json::Value(false));
  EXPECT_EQ(gate->store().rules().size(), 1u);
}

// What the service decodes, not the gate: a payload that is not its record is answered with the
// neutral reply before anything of the filter sees it, and its state, files and observers stay
// as they were.
TEST_F(XPCServerTest, PayloadsThatAreNotTheirRecordsAreRefusedAtTheEdgeAndChangeNothing) {
  serve();
  auto app = registered("quillot.corvane");
  FilterSettings settings;
  settings.measureTraffic = false;
  settings.travelMode = true;
  settings.blockTrackers = true;
  settings.blockInbound = true;
  ASSERT_TRUE(gate->updateSettings(settings));
  Rule dated = testing::rule(testing::browser, HostMatcher::exact("example.com"), Verdict::allow);
  dated.createdAt = Date{700'000'000};
  dated.expiresAt = Date{800'000'000};
  ASSERT_TRUE(gate->replaceRules({dated}));
  ASSERT_TRUE(gate->updateOrganizationRules({dated}));
  ASSERT_TRUE(gate->updateTrackerList({"Tracker.Example"}));
  const std::vector<InboundBlockList::Entry> blocks{{22, TransportProtocol::tcp, std::nullopt}};
  ASSERT_TRUE(gate->updateInboundBlocks(blocks));
  std::atomic<int> told{0};
  gate->addSettingsObserver([&] { ++told; });
  auto contents = [&](std::string_view name) {
    std::ifstream in(harness.folder / std::string(name));
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::string storedSettings = contents("settings.json");
  const std::string storedRules = contents("rules.json");
  const std::string storedOrganization = contents("organization-rules.json");

  json::Value textDates = json::to(dated);
  textDates["createdAt"] = "2024-01-01T00:00:00Z";
  auto parsed = [](const char* text) { return json::parse(text).value(); };
  struct Case {
    std::string selector;
    json::Value payload;
  };
  const std::vector<Case> cases{
      {"updateSettings:withReply:", parsed(R"([])")},
      {"updateSettings:withReply:", parsed(R"({"defaultVerdict":"maybe"})")},
      {"updateSettings:withReply:", parsed(R"({"promptTimeout":"30"})")},
      {"updateRules:withReply:", parsed(R"({})")},
      {"updateRules:withReply:", parsed(R"([{"id":"not a uuid"}])")},
      {"updateRules:withReply:", parsed(R"([1])")},
      // The link carries dates as numbers; the file's text dates are refused.
      {"updateOrganizationRules:withReply:", json::writeRecords(std::vector<Rule>{dated}, json::DateForm::iso8601)},
      {"addSessionRule:withReply:", json::Value::object()},
      {"addSessionRule:withReply:", testing::rulesPayload({dated})},
      {"addSessionRule:withReply:", textDates},
      {"updateTrackerList:withReply:", parsed(R"({"domains":[]})")},
      {"updateTrackerList:withReply:", parsed(R"(["a.example", 1])")},
      {"updateTrackerList:withReply:", parsed(R"("a.example")")},
      {"updateTrackerList:withReply:", parsed(R"([null])")},
      {"updateInboundBlocks:withReply:", parsed(R"([{"port":22,"proto":"tcp"},{"port":"x"}])")},
      {"updateInboundBlocks:withReply:", parsed(R"({"entries":[]})")},
  };
  logs.sink().clear();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selector + " " + c.payload.dump());
    EXPECT_EQ(app->call(c.selector, args({c.payload})), json::Value(false));
  }
  // Only the service's own refusals of frames of the wrong shape are logged; the gate logs nothing.
  for (const LogLine& line : logs.sink().lines()) {
    EXPECT_TRUE(line.message.starts_with("request from client pid " + clientPID() + " refused: ")) << line.message;
  }
  EXPECT_EQ(gate->settings(), settings);
  EXPECT_EQ(told.load(), 0);
  EXPECT_EQ(contents("settings.json"), storedSettings);
  EXPECT_EQ(contents("rules.json"), storedRules);
  EXPECT_EQ(contents("organization-rules.json"), storedOrganization);
  EXPECT_EQ(gate->store().rules(), std::vector<Rule>{dated});
  EXPECT_EQ(gate->organizationRules(), std::vector<Rule>{dated});
  EXPECT_TRUE(gate->sessionRules().empty());
  EXPECT_EQ(gate->inboundBlocks().entries, blocks);
  // Received names are folded to lower case; the refused lists left the list as it was.
  EXPECT_EQ(gate->evaluate(testing::web(testing::browser, "ads.tracker.example")), Verdict::deny);
}

TEST_F(XPCServerTest, FetchedRulesAreTheStoredOnesOnlyWithNumericDates) {
  serve();
  auto app = registered("quillot.corvane");
  Rule stored = testing::rule(testing::browser, HostMatcher::exact("example.com"), Verdict::allow);
  stored.createdAt = Date{700'000'000};
  stored.expiresAt = Date{800'000'000};
  ASSERT_TRUE(gate->replaceRules({stored}));
  gate->addSessionRule(testing::rule(testing::browser, std::nullopt, Verdict::deny), harness.clock->now());
  ASSERT_TRUE(gate->updateOrganizationRules({testing::rule(testing::vpnTunnel, std::nullopt, Verdict::deny)}));
  const json::Value data = app->call("fetchRulesWithReply:");
  EXPECT_EQ(json::listFrom<Rule>(data).value(), std::vector<Rule>{stored});
  EXPECT_TRUE(data[0]["createdAt"].is_number());
  EXPECT_TRUE(data[0]["expiresAt"].is_number());
}

TEST_F(XPCServerTest, AppSessionRuleJoinsTheRunsRulesAtOnceAndIsNeverStored) {
  serve();
  auto app = registered("quillot.corvane");
  ASSERT_NE(gate->evaluate(testing::web(testing::browser)), Verdict::deny);
  const Rule block = testing::rule(testing::browser, std::nullopt, Verdict::deny);
  EXPECT_EQ(app->call("addSessionRule:withReply:", args({json::to(block)})), json::Value(true));
  EXPECT_EQ(gate->sessionRules(), std::vector<Rule>{block});
  EXPECT_EQ(gate->evaluate(testing::web(testing::browser)), Verdict::deny);
  EXPECT_EQ(app->call("fetchRulesWithReply:"), json::Value::array());
  EXPECT_FALSE(fs::exists(harness.folder / "rules.json"));

  // A payload that is not one rule changes nothing.
  EXPECT_EQ(app->call("addSessionRule:withReply:", args({json::Value::object()})), json::Value(false));
  EXPECT_EQ(app->call("addSessionRule:withReply:", args({testing::rulesPayload({block})})), json::Value(false));
  EXPECT_EQ(gate->sessionRules().size(), 1u);
}

TEST_F(XPCServerTest, RegisteringTwiceListsOnceAndResendsOpenPromptsToTheApp) {
  prompts->pending = {promptFor(4242), promptFor(4343)};
  serve();
  auto app = connect();
  EXPECT_EQ(app->call("registerWithReply:"), json::Value(true));
  EXPECT_EQ(app->call("registerWithReply:"), json::Value(true));
  EXPECT_EQ(server->clients().registeredClientCount(), 1u);
  // Each registration of an app re-sends the open prompts, before its reply.
  std::vector<json::Value> events = app->events(4);
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[0], json::Value({{"event", "promptRequest:"}, {"args", args({json::to(prompts->pending[0])})}}));
  EXPECT_EQ(events[1]["args"][0], json::to(prompts->pending[1]));

  prompts->pending = {promptFor(4444)};
  auto cli = registered("corvanectl");
  EXPECT_EQ(server->clients().registeredClientCount(), 2u);
  cli->call("fetchFilterVersionWithReply:");
  EXPECT_EQ(cli->eventCount(), 0u);

  // A corvanectl that may answer prompts is shown the ones already open when it registers, as
  // `corvanectl decide` started while a connection waits must be.
  setSettings(true, false);
  auto decider = registered("corvanectl");
  std::vector<json::Value> shown = decider->events(1);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], json::Value({{"event", "promptRequest:"}, {"args", args({json::to(prompts->pending[0])})}}));
}

// A connection to `socket` made by a child process (another pid, as a second instance of the
// application is), handed to this process. The child connects once `go` is called, after the
// test has named its program, and keeps its copy open (the vouching asks that the connecting
// process hold it) until this ends.
class ChildConnection {
 public:
  explicit ChildConnection(const fs::path& socket) {
    ::sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket.c_str(), sizeof(address.sun_path) - 1);
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
      ADD_FAILURE() << "socketpair failed";
      return;
    }
    pid = ::fork();
    if (pid == 0) {
      // Only system calls from here: the parent has threads. None of the parent's connections is
      // kept open by the child, so their ends are seen as they close.
      const auto kept = static_cast<unsigned>(pair[1]);
      if (kept > 3) ::close_range(3, kept - 1, 0);
      ::close_range(kept + 1, ~0U, 0);
      char byte = 0;
      if (::read(pair[1], &byte, 1) != 1) ::_exit(1);
      const int made = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      if (made < 0 || ::connect(made, reinterpret_cast<::sockaddr*>(&address), sizeof(address)) != 0) ::_exit(2);
      alignas(::cmsghdr) char space[CMSG_SPACE(sizeof(int))] = {};
      ::iovec part{&byte, 1};
      ::msghdr message{};
      message.msg_iov = &part;
      message.msg_iovlen = 1;
      message.msg_control = space;
      message.msg_controllen = sizeof(space);
      ::cmsghdr* header = CMSG_FIRSTHDR(&message);
      header->cmsg_level = SOL_SOCKET;
      header->cmsg_type = SCM_RIGHTS;
      header->cmsg_len = CMSG_LEN(sizeof(int));
      std::memcpy(CMSG_DATA(header), &made, sizeof(int));
      if (::sendmsg(pair[1], &message, 0) != 1) ::_exit(3);
      while (::read(pair[1], &byte, 1) > 0) {
      }
      ::_exit(0);
    }
    ::close(pair[1]);
    control_ = pair[0];
  }
  ~ChildConnection() {
    if (control_ >= 0) ::close(control_);
    if (pid > 0) ::waitpid(pid, nullptr, 0);
  }
  // Lets the child connect; its end of the connection.
  std::optional<IpcFileHandle> go() {
    const char byte = 1;
    if (::write(control_, &byte, 1) != 1) return std::nullopt;
    char got = 0;
    alignas(::cmsghdr) char space[CMSG_SPACE(sizeof(int))] = {};
    ::iovec part{&got, 1};
    ::msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = space;
    message.msg_controllen = sizeof(space);
    if (::recvmsg(control_, &message, MSG_CMSG_CLOEXEC) != 1) return std::nullopt;
    ::cmsghdr* header = CMSG_FIRSTHDR(&message);
    if (!header || header->cmsg_type != SCM_RIGHTS) return std::nullopt;
    int fd = -1;
    std::memcpy(&fd, CMSG_DATA(header), sizeof(int));
    return IpcFileHandle(fd);
  }
  // Ends the child, and with it its copy of the connection.
  void end() {
    if (control_ >= 0) ::close(control_);
    control_ = -1;
    if (pid > 0) ::waitpid(pid, nullptr, 0);
    pid = 0;
  }

  pid_t pid = 0;

 private:
  int control_ = -1;
};

// One application instance per user answers: a second one (the owner's code starting the genuine
// application on a display of its own) is refused its registration, is sent no prompt and has
// its answers ignored while the first lives; once the first is gone it registers like any.
TEST_F(XPCServerTest, ASecondAppInstanceOfTheUserIsRefusedWhileTheFirstLives) {
  prompts->pending = {promptFor(4242)};
  serve();
  auto first = registered("quillot.corvane");
  ASSERT_EQ(first->events(1).size(), 1u);
  // A second connection of the same process is the same instance.
  EXPECT_EQ(connect()->call("registerWithReply:"), json::Value(true));

  ChildConnection child(folder / "run" / (server->serviceName() + ".sock"));
  ASSERT_GT(child.pid, 0);
  identities->start(child.pid, ownExecutable.string(), ::getpid(), 1, ::getuid());
  std::optional<IpcFileHandle> end = child.go();
  ASSERT_TRUE(end.has_value());
  auto peer = IpcPeer::ofSocket(end->get());
  ASSERT_TRUE(peer.has_value());
  auto second = std::make_unique<TestClient>(IpcConnection::adopt(clientLoop, std::move(*end), *peer), clientTimers);

  EXPECT_EQ(second->call("registerWithReply:"), json::Value(false));
  const PromptDecision allow{Verdict::allow, RuleScope::forever, RuleGranularity::app};
  second->message("respondToPrompt:decision:", args({prompts->pending[0].id.text(), json::to(allow)}));
  // Served in order: the version's reply comes after the answer was judged.
  EXPECT_EQ(second->call("fetchFilterVersionWithReply:"), json::Value("412"));
  EXPECT_TRUE(prompts->answers().empty());
  EXPECT_EQ(second->eventCount(), 0u);
  // Nor does it take the crash watch from the first: its check-in and goodbye change nothing.
  EXPECT_EQ(first->call("appCheckInWithReply:").is_object(), true);
  EXPECT_EQ(second->call("appCheckInWithReply:"), json::Value());
  EXPECT_EQ(second->call("appGoodbyeWithReply:"), json::Value(false));
  EXPECT_EQ(watchdog->state().phase, AppWatch::Phase::present);
  // corvanectl still registers beside the application.
  registered("corvanectl");

  // The first instance's own answers count.
  first->message("respondToPrompt:decision:", args({prompts->pending[0].id.text(), json::to(allow)}));
  EXPECT_EQ(first->call("fetchFilterVersionWithReply:"), json::Value("412"));
  ASSERT_EQ(prompts->answers().size(), 1u);

  // Once the first instance is gone, the second registers and answers like any.
  first.reset();
  ASSERT_TRUE(eventually([&] { return !server->clients().appRoleHolder(::getuid()).has_value(); }));
  EXPECT_EQ(second->call("registerWithReply:"), json::Value(true));
  ASSERT_EQ(second->events(1).size(), 1u);
  second->message("respondToPrompt:decision:", args({prompts->pending[0].id.text(), json::to(allow)}));
  EXPECT_EQ(second->call("fetchFilterVersionWithReply:"), json::Value("412"));
  EXPECT_EQ(prompts->answers().size(), 2u);
  second.reset();
  child.end();
}

// An instance that quits gives the role up with its goodbye: the run after it (an update's
// relaunch, the owner starting it again) registers while the first one's connection still closes.
TEST_F(XPCServerTest, AnAppInstanceThatSaidGoodbyeLeavesTheRoleToTheNextAtOnce) {
  serve();
  auto first = registered("quillot.corvane");
  ChildConnection child(folder / "run" / (server->serviceName() + ".sock"));
  ASSERT_GT(child.pid, 0);
  identities->start(child.pid, ownExecutable.string(), ::getpid(), 1, ::getuid());
  std::optional<IpcFileHandle> end = child.go();
  ASSERT_TRUE(end.has_value());
  auto peer = IpcPeer::ofSocket(end->get());
  ASSERT_TRUE(peer.has_value());
  auto next = std::make_unique<TestClient>(IpcConnection::adopt(clientLoop, std::move(*end), *peer), clientTimers);
  EXPECT_EQ(next->call("registerWithReply:"), json::Value(false)) << "refused while the first answers";

  EXPECT_EQ(first->call("appGoodbyeWithReply:"), json::Value(true));
  EXPECT_FALSE(server->clients().appRoleHolder(::getuid()).has_value());
  EXPECT_EQ(next->call("registerWithReply:"), json::Value(true)) << "the first's connection is still open";
  ASSERT_TRUE(server->clients().appRoleHolder(::getuid()).has_value());
  EXPECT_EQ(server->clients().appRoleHolder(::getuid())->pid, child.pid);
  first.reset();
  next.reset();
  child.end();
}

// Clients of the same build try the versioned name first: the filter answers there too, so their
// first try reaches it. A version that is not dotted digits names no second socket.
TEST_F(XPCServerTest, ABuildVersionOfDigitsIsListenedOnUnderTheVersionedNameToo) {
  XPCServer::Options options;
  options.buildVersion = "1.2";
  serve(std::move(options));
  EXPECT_EQ(server->serviceNames(),
            (std::vector<std::string>{"QJ2HV6TW3Z.quillot.corvane.filter.1.2", "QJ2HV6TW3Z.quillot.corvane.filter"}));
  becomeProgram("quillot.corvane");
  for (const std::string& name : server->serviceNames()) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(fs::exists(folder / "run" / (name + ".sock")));
    TestClient client(clientLoop, clientTimers, name);
    EXPECT_EQ(client.call("registerWithReply:"), json::Value(true));
  }
  server->stop();
  for (const std::string& name : server->serviceNames()) EXPECT_FALSE(fs::exists(folder / "run" / (name + ".sock")));

  XPCServer::Options lettered;
  lettered.buildVersion = "1.2b";
  serve(std::move(lettered));
  EXPECT_EQ(server->serviceNames(), std::vector<std::string>{"QJ2HV6TW3Z.quillot.corvane.filter"});
}

TEST_F(XPCServerTest, CheckInAndGoodbyeReachTheWatchdog) {
  serve();
  auto app = registered("quillot.corvane");
  json::Result<CrashWatchStatus> status = json::from<CrashWatchStatus>(app->call("appCheckInWithReply:"));
  ASSERT_TRUE(status.has_value()) << status.error().message;
  EXPECT_EQ(status->filterBuild, "7");
  EXPECT_EQ(status->lanScanPasses, false) << "a filter that cannot tell says no";
  EXPECT_EQ(watchdog->state().phase, AppWatch::Phase::present);
  EXPECT_EQ(app->call("appGoodbyeWithReply:"), json::Value(true));
  EXPECT_EQ(watchdog->state().phase, AppWatch::Phase::quit);

  // After a goodbye the end of the connection is no loss.
  app.reset();
  ASSERT_TRUE(eventually([&] { return server->clients().registeredClientCount() == 0; }));
  // Served on the server's thread after the disconnection finished.
  connect()->call("fetchFilterVersionWithReply:");
  EXPECT_EQ(watchdog->state().phase, AppWatch::Phase::quit);
}

// The check-in's reply says whether the scan's probes would pass from the process that checked in.
TEST_F(XPCServerTest, CheckInTellsWhetherTheScanPassesFromTheCheckingProcess) {
  XPCServer::Options options;
  auto asked = std::make_shared<std::atomic<pid_t>>(0);
  options.lanScanPasses = [asked](const IpcPeer& peer) {
    asked->store(peer.pid);
    return peer.pid == ::getpid();
  };
  serve(std::move(options));
  auto app = registered("quillot.corvane");
  json::Result<CrashWatchStatus> status = json::from<CrashWatchStatus>(app->call("appCheckInWithReply:"));
  ASSERT_TRUE(status.has_value()) << status.error().message;
  EXPECT_EQ(status->lanScanPasses, true);
  EXPECT_EQ(asked->load(), ::getpid());
}

TEST_F(XPCServerTest, AnAppThatVanishesAfterCheckingInIsLostToTheWatchdog) {
  serve();
  auto app = registered("quillot.corvane");
  app->call("appCheckInWithReply:");
  ASSERT_EQ(watchdog->state().phase, AppWatch::Phase::present);
  app.reset();
  ASSERT_TRUE(eventually([&] { return server->clients().registeredClientCount() == 0; }));
  connect()->call("fetchFilterVersionWithReply:");
  EXPECT_NE(watchdog->state().phase, AppWatch::Phase::present);
  EXPECT_TRUE(logs.sink().contains("client disconnected"));
}

// --- corvanectl

TEST_F(XPCServerTest, CliIsRefusedWhatOnlyTheAppMayDo) {
  serve();
  auto cli = registered("corvanectl");
  EXPECT_TRUE(logs.sink().contains("client accepted, pid " + clientPID() + ", role corvanectl"));
  const json::Value rules = testing::rulesPayload({testing::rule(testing::browser, std::nullopt, Verdict::deny)});
  struct Case {
    std::string selector;
    json::Value args;
    json::Value neutral;
    std::string logName;
  };
  const std::vector<Case> cases{
      {"updateRules:withReply:", args({rules}), false, "updateRules(_:withReply:)"},
      {"updateTrackerList:withReply:", args({json::Value::array({"ads.example"})}), false,
       "updateTrackerList(_:withReply:)"},
      {"updateInboundBlocks:withReply:", args({json::Value::array()}), false, "updateInboundBlocks(_:withReply:)"},
      {"updateOrganizationRules:withReply:", args({rules}), false, "updateOrganizationRules(_:withReply:)"},
      {"addSessionRule:withReply:", args({rules[0]}), false, "addSessionRule(_:withReply:)"},
      {"appCheckInWithReply:", json::Value::array(), nullptr, "appCheckIn(withReply:)"},
      {"appGoodbyeWithReply:", json::Value::array(), false, "appGoodbye(withReply:)"},
  };
  setSettings(true, true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selector);
    EXPECT_EQ(cli->call(c.selector, c.args), c.neutral);
    EXPECT_TRUE(logs.sink().contains(c.logName + " refused: client pid " + clientPID() +
                                     " is not recognised as the Corvane app"));
  }
  EXPECT_TRUE(gate->store().rules().empty());
  EXPECT_TRUE(gate->organizationRules().empty());
  EXPECT_TRUE(gate->sessionRules().empty());
  EXPECT_EQ(watchdog->state().phase, AppWatch::Phase::absent);

  // What any client may ask is answered.
  EXPECT_EQ(cli->call("fetchRulesWithReply:"), json::Value::array());
  EXPECT_TRUE(cli->call("fetchSettingsWithReply:").is_object());
}

TEST_F(XPCServerTest, CliMayNotInstallABlocklistIndex) {
  serve();
  auto cli = registered("corvanectl");
  const fs::path index = folder / "index";
  std::ofstream(index) << "not an index";
  const int fd = ::open(index.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(
      cli->call("updateBlocklistIndex:sha256:withReply:", args({json::Value({{"fd", 0}}), std::string(64, '0')}), {fd}),
      json::Value(-1));
  ::close(fd);
  EXPECT_TRUE(logs.sink().contains("updateBlocklistIndex(_:sha256:withReply:) refused: client pid " + clientPID()));
}

TEST_F(XPCServerTest, AppBlocklistIndexNeedsARegularFile) {
  serve();
  auto app = registered("quillot.corvane");
  int pipeEnds[2];
  ASSERT_EQ(::pipe(pipeEnds), 0);
  EXPECT_EQ(app->call("updateBlocklistIndex:sha256:withReply:", args({json::Value({{"fd", 0}}), std::string(64, '0')}),
                      {pipeEnds[0]}),
            json::Value(-1));
  // A handle the frame does not carry.
  EXPECT_EQ(app->call("updateBlocklistIndex:sha256:withReply:", args({json::Value({{"fd", 3}}), std::string(64, '0')}),
                      {pipeEnds[0]}),
            json::Value(-1));
  ::close(pipeEnds[0]);
  ::close(pipeEnds[1]);
}

// The filter's provider, except that an index install, once begun, waits until the test lets it
// finish. It notes the order in which blocklist work completed.
class HeldInstallProvider final : public RulesProviding {
 public:
  explicit HeldInstallProvider(RulesProvidingPtr inner) : inner_(std::move(inner)) {}

  std::vector<Rule> rules() override { return inner_->rules(); }
  std::vector<Rule> organizationRules() override { return inner_->organizationRules(); }
  bool replaceRules(std::vector<Rule> rules) override { return inner_->replaceRules(std::move(rules)); }
  bool updateSettings(FilterSettings settings) override { return inner_->updateSettings(std::move(settings)); }
  bool updateTrackerList(const std::vector<std::string>& hosts) override {
    note("trackerList");
    return inner_->updateTrackerList(hosts);
  }
  bool updateInboundBlocks(std::vector<InboundBlockList::Entry> entries) override {
    return inner_->updateInboundBlocks(std::move(entries));
  }
  bool updateOrganizationRules(std::vector<Rule> rules) override {
    return inner_->updateOrganizationRules(std::move(rules));
  }
  bool addSessionRule(Rule rule) override { return inner_->addSessionRule(std::move(rule)); }
  FilterSettings settings() override { return inner_->settings(); }
  InboundBlockList inboundBlocks() override { return inner_->inboundBlocks(); }
  std::shared_ptr<const TrackerBlocklist> trackers() override { return inner_->trackers(); }
  TrackerBlocklist withTrackerList(const TrackerBlocklist& inForce, const std::vector<std::string>& hosts) override {
    return inner_->withTrackerList(inForce, hosts);
  }
  std::int64_t installBlocklistIndex(int, std::string_view) override {
    begun_.set_value();
    released_.wait();
    note("install");
    return 7;
  }

  bool installBegun() { return begunFuture_.wait_for(patience) == std::future_status::ready; }
  void release() {
    std::call_once(releasedOnce_, [this] { release_.set_value(); });
  }
  std::vector<std::string> completed() {
    std::lock_guard guard(mutex_);
    return completed_;
  }

 private:
  void note(std::string what) {
    std::lock_guard guard(mutex_);
    completed_.push_back(std::move(what));
  }

  RulesProvidingPtr inner_;
  std::promise<void> begun_;
  std::future<void> begunFuture_ = begun_.get_future();
  std::promise<void> release_;
  std::shared_future<void> released_ = release_.get_future().share();
  std::once_flag releasedOnce_;
  std::mutex mutex_;
  std::vector<std::string> completed_;
};

class XPCServerHeldInstallTest : public XPCServerTest {
 protected:
  void SetUp() override {
    XPCServerTest::SetUp();
    installer = std::make_shared<HeldInstallProvider>(std::make_shared<GateRulesProvider>(*gate));
    XPCServer::Options options;
    options.provider = installer;
    serve(std::move(options));
    std::ofstream(indexFile) << "an index the double never reads";
    indexFD = ::open(indexFile.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(indexFD, 0);
  }
  void TearDown() override {
    // A failing run must not leave the install, and with it the server's queue, waiting.
    if (installer) installer->release();
    if (indexFD >= 0) ::close(indexFD);
    XPCServerTest::TearDown();
  }

  std::future<IpcRequester::Outcome> install(TestClient& client) {
    return client.requestLater(
        "updateBlocklistIndex:sha256:withReply:", args({json::Value({{"fd", 0}}), std::string(64, 'a')}), {indexFD});
  }

  std::shared_ptr<HeldInstallProvider> installer;
  const fs::path indexFile = folder / "index";
  int indexFD = -1;
};

TEST_F(XPCServerHeldInstallTest, AnInstallUnderWayHoldsUpNoPromptAnswerNoEventAndNoOtherReply) {
  auto app = registered("quillot.corvane");
  auto cli = registered("corvanectl");
  std::future<IpcRequester::Outcome> installed = install(*app);
  ASSERT_TRUE(installer->installBegun());

  const Uuid prompt = Uuid::random();
  app->message("respondToPrompt:decision:",
               args({prompt.text(), json::to(PromptDecision{Verdict::allow, RuleScope::once, RuleGranularity::app})}));
  EXPECT_EQ(app->call("fetchFilterVersionWithReply:"), json::Value("412"));
  ASSERT_EQ(prompts->answers().size(), 1u);
  EXPECT_EQ(prompts->answers()[0].first, prompt);
  EXPECT_TRUE(cli->call("fetchSettingsWithReply:").is_object());
  server->clients().broadcast(FilterEvent{FlowEvent{}});
  EXPECT_EQ(app->events(1).size(), 1u);
  EXPECT_EQ(installed.wait_for(0s), std::future_status::timeout);

  installer->release();
  ASSERT_EQ(installed.wait_for(patience), std::future_status::ready);
  const IpcRequester::Outcome outcome = installed.get();
  EXPECT_EQ(outcome.kind, IpcRequester::Outcome::Kind::replied);
  EXPECT_EQ(outcome.reply, json::Value(7));
}

TEST_F(XPCServerHeldInstallTest, BlocklistWorkOfAConnectionKeepsItsOrderAndEachGetsOneReply) {
  auto app = registered("quillot.corvane");
  std::future<IpcRequester::Outcome> installed = install(*app);
  ASSERT_TRUE(installer->installBegun());
  std::future<IpcRequester::Outcome> listed =
      app->requestLater("updateTrackerList:withReply:", args({json::Value::array({"ads.example"})}));
  // Served after the tracker list was queued: a list served beside the install would be done now.
  app->call("fetchFilterVersionWithReply:");
  EXPECT_TRUE(installer->completed().empty());

  installer->release();
  ASSERT_EQ(listed.wait_for(patience), std::future_status::ready);
  EXPECT_EQ(listed.get().reply, json::Value(true));
  EXPECT_EQ(installed.get().reply, json::Value(7));
  EXPECT_EQ(installer->completed(), (std::vector<std::string>{"install", "trackerList"}));
}

TEST_F(XPCServerTest, CliSettingsChangeOnlyTheInspectorAndOnlyWhenAllowed) {
  serve();
  auto cli = registered("corvanectl");
  FilterSettings wanted = gate->settings();
  wanted.networkLock = true;
  wanted.inspectorFromCLI = true;
  wanted.inspector.enabled = true;

  EXPECT_EQ(cli->call("updateSettings:withReply:", args({json::to(wanted)})), json::Value(false));
  EXPECT_TRUE(logs.sink().contains("updateSettings(_:withReply:) refused: corvanectl pid " + clientPID() +
                                   " may not change the Inspector unless the owner turns that on in Corvane"));
  EXPECT_FALSE(gate->settings().inspector.enabled);
  EXPECT_FALSE(gate->settings().inspectorFromCLI);

  setSettings(false, true);
  wanted.inspectorFromCLI = false;
  EXPECT_EQ(cli->call("updateSettings:withReply:", args({json::to(wanted)})), json::Value(true));
  const FilterSettings now = gate->settings();
  EXPECT_TRUE(now.inspector.enabled);
  EXPECT_FALSE(now.networkLock);
  EXPECT_TRUE(now.inspectorFromCLI);
}

// The update's install program runs as root under pkexec and is neither the application nor
// corvanectl: the kernel's word that its peer is root lets it set an update lock, a change that
// only blocks more, and nothing else. Another user's program without a role is still refused.
TEST_F(XPCServerTest, ARootPeerWithoutARoleMaySetAnUpdateLockAndNothingElse) {
  if (auto why = testing::unlessRoot("the peer must be root, and another user for the refusal")) GTEST_SKIP() << *why;
  serve();
  becomeProgram(std::nullopt);
  auto root = connect();
  const Date now = harness.clock->now();
  const auto withLock = [](std::optional<Date> until) {
    FilterSettings settings;
    settings.updateLockUntil = until;
    // Whatever else it sends is not taken.
    settings.defaultVerdict = Verdict::allow;
    settings.networkLock = true;
    return args({json::to(settings)});
  };
  struct Case {
    const char* name;
    std::optional<Date> asked;
    bool answer;
    std::optional<Date> inForce;
  };
  const std::vector<Case> cases{
      {"a lock where none is", now + 600, true, now + 600},       {"a later end", now + 900, true, now + 900},
      {"a shorter lock cuts nothing", now + 60, true, now + 900}, {"no lift", std::nullopt, false, now + 900},
      {"no end already past", now - 1, false, now + 900},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(root->call("updateSettings:withReply:", withLock(c.asked)), json::Value(c.answer));
    const FilterSettings inForce = gate->settings();
    EXPECT_EQ(inForce.updateLockUntil, c.inForce);
    EXPECT_EQ(inForce.defaultVerdict, Verdict::ask);
    EXPECT_FALSE(inForce.networkLock);
  }
  EXPECT_TRUE(logs.sink().contains("root without a role, which may only set the update lock"));

  // Nothing else: no rules, no registration, not even the filter's version.
  const std::vector<Rule> allowed{testing::rule(testing::browser, std::nullopt, Verdict::allow)};
  EXPECT_EQ(root->call("updateRules:withReply:", args({testing::rulesPayload(allowed)})), json::Value(false));
  EXPECT_TRUE(gate->store().rules().empty());
  EXPECT_NE(root->call("registerWithReply:"), json::Value(true));
  EXPECT_EQ(server->clients().registeredClientCount(), 0u);
  EXPECT_NE(root->call("fetchFilterVersionWithReply:"), json::Value("412"));
  EXPECT_TRUE(logs.sink().contains("updateRules(_:withReply:) refused: root's client pid " + clientPID() +
                                   " has no role and may only set the update lock"));

  // The same program run by the owner, who is not root, is refused at once.
  const uid_t other = 65534;
  writeOwner(other);
  for (fs::path p = paths::serviceSocket(server->serviceName()).parent_path();
       p.string().starts_with(folder.path().string()); p = p.parent_path()) {
    ::chmod(p.c_str(), 0755);
    if (p == folder.path()) break;
  }
  TestClient owner(clientLoop, clientTimers, server->serviceName(), {}, other);
  EXPECT_EQ(owner.request("updateSettings:withReply:", withLock(now + 1200)).kind, IpcRequester::Outcome::Kind::closed);
  EXPECT_TRUE(logs.sink().contains("it is neither the Corvane app nor corvanectl"));
  EXPECT_EQ(gate->settings().updateLockUntil, std::optional<Date>(now + 900));
}

TEST_F(XPCServerTest, InspectorStatusIsOpenToCliButOtherActionsNeedThePermission) {
  serve();
  auto cli = registered("corvanectl");
  // No Inspector here: an allowed request fails with empty data too, but logs no refusal.
  EXPECT_EQ(cli->call("inspectorCA:withReply:", args({"status"})), json::Value());
  EXPECT_FALSE(logs.sink().contains("inspectorCA(_:withReply:) refused"));
  EXPECT_EQ(cli->call("inspectorCA:withReply:", args({"Status"})), json::Value());
  EXPECT_TRUE(logs.sink().contains("inspectorCA(_:withReply:) refused: corvanectl pid " + clientPID()));
  EXPECT_EQ(
      cli->call("resolveInspectorPause:decision:withReply:", args({Uuid::random().text(), json::Value::object()})),
      json::Value(false));
  EXPECT_TRUE(logs.sink().contains("resolveInspectorPause(_:decision:withReply:) refused"));
}

// Answers with what it was asked: the action as the failure's text, the cursor and limit in the
// batch's cursor, the bodies flag as its missed flag; it resolves only the pause `resolvable`.
class RecordingInspector final : public InspectorProviding {
 public:
  static inline const Uuid resolvable = Uuid::random();

  InspectorAuthorityAnswer authority(std::string_view action) override { return {CAStatus{}, std::string(action)}; }
  InspectorSessionBatch sessions(std::int64_t cursor, std::int64_t limit, bool bodies) override {
    return InspectorSessionBatch{{}, cursor * 1000 + limit, bodies};
  }
  std::optional<InspectorRuleState> ruleState() override { return InspectorRuleState{}; }
  bool resolve(const Uuid& id, InspectorPauseDecision) override { return id == resolvable; }
};

// The reply of the recording Inspector to the action.
json::Value answeredAuthority(std::string_view action) {
  json::Value status = json::to(CAStatus{});
  status["failure"] = action;
  return status;
}

TEST_F(XPCServerTest, InspectorRequestsReachTheInspectorWithTheLimitClamped) {
  XPCServer::Options options;
  options.inspector = std::make_shared<RecordingInspector>();
  serve(std::move(options));
  auto app = registered("quillot.corvane");
  EXPECT_EQ(app->call("inspectorCA:withReply:", args({"create"})), answeredAuthority("create"));
  struct Case {
    std::int64_t limit;
    std::int64_t passed;
  };
  for (const Case c : {Case{0, 1}, Case{1000, 200}, Case{50, 50}}) {
    EXPECT_EQ(app->call("fetchInspectorSessionsAfter:limit:bodies:withReply:", args({7, c.limit, true})),
              json::to(InspectorSessionBatch{{}, 7 * 1000 + c.passed, true}));
  }
  EXPECT_TRUE(app->call("fetchInspectorRuleStateWithReply:").is_object());
  EXPECT_EQ(app->call("resolveInspectorPause:decision:withReply:",
                      args({RecordingInspector::resolvable.text(), json::to(InspectorPauseDecision{})})),
            json::Value(true));

  auto cli = registered("corvanectl");
  EXPECT_EQ(cli->call("fetchInspectorRuleStateWithReply:"), json::Value());
  setSettings(false, true);
  EXPECT_TRUE(cli->call("fetchInspectorRuleStateWithReply:").is_object());
}

// --- Who may connect

TEST_F(XPCServerTest, TheRoleComesFromTheManifestEntryOfThePeersExecutable) {
  // A manifest entry without a digest vouches only for a file of the trusted user, here this one.
  const auto trusted = static_cast<std::uint32_t>(::geteuid());
  struct ::stat executable {};
  ASSERT_EQ(::stat(ownExecutable.c_str(), &executable), 0);
  if (executable.st_uid != trusted) {
    GTEST_SKIP() << "the test executable " << ownExecutable << " is owned by uid " << executable.st_uid
                 << ", not by the user running it (" << trusted << ")";
  }
  const fs::path manifests = etc / "identities.d";
  fs::create_directories(manifests);
  ASSERT_EQ(::chmod(manifests.c_str(), 0755), 0);
  std::ofstream(manifests / "corvane.json") << json::write(json::Value::array({json::Value(
      {{"path", ownExecutable.string()}, {"signingIdentifier", "corvanectl"}, {"teamIdentifier", "QJ2HV6TW3Z"}})}));
  ASSERT_EQ(::chmod((manifests / "corvane.json").c_str(), 0644), 0);
  // This server reads this machine's processes, not the simulated ones.
  XPCServer::Options options;
  options.provider = std::make_shared<GateRulesProvider>(*gate);
  options.prompts = prompts;
  options.identities = std::make_shared<ProcCodeIdentitySource>(
      ProcCodeIdentitySource::Settings{manifests, folder / "no-dpkg", trusted});
  options.authorization = authorization;
  options.watchdog = watchdog;
  options.clientGroup = ClientGroup(::getegid());
  options.clock = harness.clock;
  server = XPCServer::create(std::move(options));
  ASSERT_TRUE(server->start().has_value());

  auto cli = connect();
  EXPECT_EQ(cli->call("registerWithReply:"), json::Value(true));
  EXPECT_TRUE(logs.sink().contains("client accepted, pid " + clientPID() + ", role corvanectl"));
  EXPECT_EQ(cli->call("updateRules:withReply:", args({json::Value::array()})), json::Value(false));
}

TEST_F(XPCServerTest, PeersThatAreNotTrustedAreRefused) {
  // Root's peer without a role may still set the update lock (below), so run as root the peers
  // connect as an owner who is not root.
  const uid_t peer = ::getuid() == 0 ? 65534 : ::getuid();
  if (peer != ::getuid()) {
    writeOwner(peer);
    for (fs::path p = folder / "run"; p.string().starts_with(folder.path().string()); p = p.parent_path()) {
      fs::create_directories(p);
      ::chmod(p.c_str(), 0755);
      if (p == folder.path()) break;
    }
  }
  struct Case {
    std::string name;
    std::optional<std::string> program;
    std::function<bool(std::uint32_t)> uidPolicy;
    std::string logLine;
  };
  const std::vector<Case> cases{
      {"another user", "quillot.corvane", [](std::uint32_t) { return false; },
       "client refused, pid " + clientPID() + ": user " + std::to_string(peer) + " is neither root"},
      {"an unsigned program",
       std::nullopt,
       {},
       "client refused, pid " + clientPID() + ": it is neither the Corvane app nor corvanectl"},
      {"another product program", "quillot.corvane.guard", {}, "it is neither the Corvane app nor corvanectl"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    logs.sink().clear();
    XPCServer::Options options;
    options.allowsPeerUID = c.uidPolicy;
    serve(std::move(options));
    becomeProgram(c.program);
    TestClient client(clientLoop, clientTimers, server->serviceName(), {}, peer);
    EXPECT_EQ(client.request("registerWithReply:").kind, IpcRequester::Outcome::Kind::closed);
    EXPECT_TRUE(client.waitClosed());
    EXPECT_TRUE(logs.sink().contains(c.logLine));
    EXPECT_EQ(server->clients().registeredClientCount(), 0u);
    server->stop();
    server.reset();
  }
}

// The application and corvanectl connecting with another group than the client group, or on a
// machine without that group, get no role: only the installed, set-group-ID programs run with it.
TEST_F(XPCServerTest, APeerWithoutTheClientGroupGetsNoRole) {
  struct Case {
    std::string name;
    ClientGroup group;
    std::string logLine;
  };
  const gid_t other = ::getegid() + 1;
  const std::vector<Case> cases{
      {"another group", ClientGroup(other),
       "client refused, pid " + clientPID() +
           ": it does not run with the group corvane-client (it connected with group " + std::to_string(::getegid()) +
           ")"},
      {"no group on this machine", ClientGroup(),
       "client refused, pid " + clientPID() + ": this computer has no group corvane-client"},
  };
  for (const Case& c : cases) {
    for (const char* program : {"quillot.corvane", "corvanectl"}) {
      SCOPED_TRACE(c.name + ", " + program);
      logs.sink().clear();
      XPCServer::Options options;
      options.clientGroup = c.group;
      serve(std::move(options));
      becomeProgram(program);
      auto client = connect();
      EXPECT_EQ(client->request("registerWithReply:").kind, IpcRequester::Outcome::Kind::closed);
      EXPECT_TRUE(client->waitClosed());
      EXPECT_TRUE(logs.sink().contains(c.logLine));
      EXPECT_EQ(server->clients().registeredClientCount(), 0u);
      server->stop();
      server.reset();
    }
  }
}

// A child of this test that loaded a copy of a library another user owns is refused the role
// for that library, though its executable is the application's; a child that loaded nothing more
// is served. The children speak raw frames: after the fork only the calls they make are safe.
TEST_F(XPCServerTest, APeerRunningCodeFromAFileOfAnotherUserIsRefusedTheRole) {
  if (auto why = testing::unlessRoot("needs root to give a library to another user")) GTEST_SKIP() << *why;
  std::string library;
  {
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line) && library.empty();) {
      const auto at = line.find('/');
      if (at != std::string::npos && line.find("/libm.so") != std::string::npos) library = line.substr(at);
    }
  }
  ASSERT_FALSE(library.empty()) << "this test program maps no libm";
  const fs::path copy = folder / "libcopied.so";
  fs::copy_file(library, copy);
  ASSERT_EQ(::chown(copy.c_str(), 65534, 65534), 0);
  ASSERT_EQ(::chmod(copy.c_str(), 0644), 0);
  serve();
  const fs::path socket = paths::serviceSocket(server->serviceName());
  const std::string body = R"({"args":[],"id":1,"method":"registerWithReply:"})";
  const std::uint32_t length = htonl(static_cast<std::uint32_t>(body.size()));
  const std::string frame = std::string(reinterpret_cast<const char*>(&length), 4) + body;

  for (const bool loadsTheCopy : {false, true}) {
    SCOPED_TRACE(loadsTheCopy ? "with the copy" : "without");
    int go[2];
    ASSERT_EQ(::pipe2(go, O_CLOEXEC), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (loadsTheCopy && ::dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL) == nullptr) ::_exit(10);
      char byte = 0;
      if (::read(go[0], &byte, 1) != 1) ::_exit(11);
      const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket.c_str());
      if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) ::_exit(12);
      if (::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL) < 0) ::_exit(21);
      char reply[64];
      ::_exit(::recv(fd, reply, sizeof reply, 0) > 0 ? 20 : 21);
    }
    ::close(go[0]);
    identities->start(child, ownExecutable.string(), ::getpid(), 1, ::getuid());
    ASSERT_EQ(::write(go[1], "g", 1), 1);
    ::close(go[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), loadsTheCopy ? 21 : 20) << "20: served, 21: refused, others: the child failed";
    const std::string refusal = "client refused, pid " + std::to_string(child) +
                                ": its process is not vouched for: Pid " + std::to_string(child) +
                                " cannot be vouched for: it runs code from " + copy.string() +
                                ", a file of user 65534.";
    EXPECT_EQ(logs.sink().contains(refusal), loadsTheCopy) << refusal;
  }
}

TEST_F(XPCServerTest, AnOwnerOtherThanThisUserShutsThisUserOut) {
  if (::getuid() == 0) GTEST_SKIP() << "root may always connect";
  writeOwner(::getuid() + 1);
  serve();
  auto client = connect();
  EXPECT_EQ(client->request("registerWithReply:").kind, IpcRequester::Outcome::Kind::closed);
  EXPECT_TRUE(logs.sink().contains("client refused, pid " + clientPID()));
}

// As root, a child that gives up root for another user is that other peer. Without the client
// group the kernel refuses its connect (the socket is root's and the group's, 0660); with it (as
// another user's set-group-ID application has it) it reaches the server and is refused at once.
TEST_F(XPCServerTest, APeerOfAnotherUserIsRefused) {
  if (::getuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  const uid_t other = 65534;  // nobody
  writeOwner(::getuid());     // the owner is root itself, so only root may connect
  serve();
  const fs::path socket = paths::serviceSocket(server->serviceName());
  // The other user must be able to reach the socket to be refused by it, not by the folders:
  // open this test's own folders (never anything above them) for traversal.
  for (fs::path p = socket.parent_path(); p.string().starts_with(folder.path().string()); p = p.parent_path()) {
    ::chmod(p.c_str(), 0755);
    if (p == folder.path()) break;
  }
  struct stat info {};
  ASSERT_EQ(::lstat(socket.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0660u);
  EXPECT_EQ(info.st_gid, ::getegid()) << "the group standing for corvane-client";
  // 0 refused by the server, 10 could not become the other user, 11 could not connect (the errno
  // is 100 more for EACCES), 12 it was served.
  const auto tryAs = [&](gid_t group) {
    const pid_t child = ::fork();
    if (child == 0) {
      if (::setgroups(0, nullptr) != 0 || ::setgid(group) != 0 || ::setuid(other) != 0) ::_exit(10);
      const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket.c_str());
      if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::_exit(errno == EACCES ? 111 : 11);
      }
      const std::string body = R"({"args":[],"id":1,"method":"registerWithReply:"})";
      const std::uint32_t length = htonl(static_cast<std::uint32_t>(body.size()));
      std::string frame(reinterpret_cast<const char*>(&length), 4);
      frame += body;
      if (::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL) < 0) ::_exit(0);  // already closed: refused
      char reply[64];
      const ssize_t got = ::recv(fd, reply, sizeof reply, 0);
      ::_exit(got <= 0 ? 0 : 12);  // any reply means it was served
    }
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
    return std::pair(child, WEXITSTATUS(status));
  };
  const auto [outsider, kept] = tryAs(other);
  EXPECT_EQ(kept, 111) << "another user without the group reached the socket";
  const auto [grouped, refused] = tryAs(::getegid());
  EXPECT_EQ(refused, 0) << "10: could not become the other user, 11: could not connect, 12: it was served";
  EXPECT_TRUE(logs.sink().contains("client refused, pid " + std::to_string(grouped) + ": user 65534 is neither root"));
  EXPECT_FALSE(logs.sink().contains("client refused, pid " + std::to_string(outsider) + ":"));
}

TEST_F(XPCServerTest, OwnerIsReadOnlyFromAGuardedValidFile) {
  struct Case {
    std::string name;
    std::optional<std::string> text;
    mode_t mode;
    std::optional<std::uint32_t> owner;
  };
  const std::vector<Case> cases{
      {"valid", "{\"ownerUID\": 501}", 0644, 501u},
      {"missing", std::nullopt, 0644, std::nullopt},
      {"not JSON", "ownerUID=501", 0644, std::nullopt},
      {"negative", "{\"ownerUID\": -1}", 0644, std::nullopt},
      {"fraction", "{\"ownerUID\": 501.5}", 0644, std::nullopt},
      {"writable by others", "{\"ownerUID\": 501}", 0666, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(etc / "filter.json");
    if (c.text) {
      std::ofstream(etc / "filter.json") << *c.text;
      ASSERT_EQ(::chmod((etc / "filter.json").c_str(), c.mode), 0);
    }
    EXPECT_EQ(readOwnerUID(etc), c.owner);
  }
}

// --- Events

TEST_F(XPCServerTest, EventsReachRegisteredClientsOnlyAndAStuckClientHoldsNoOneUp) {
  serve();
  auto reader = registered("quillot.corvane");
  becomeProgram("corvanectl");
  auto unregistered = connect();
  unregistered->call("fetchFilterVersionWithReply:");
  // A client whose loop stops at its first event and reads nothing more.
  IpcLoop stuckLoop{"test.stuck"};
  std::promise<void> release;
  auto stuck =
      std::make_unique<TestClient>(stuckLoop, clientTimers, server->serviceName(), release.get_future().share());
  struct Release {
    std::promise<void>& promise;
    ~Release() { promise.set_value(); }
  } releaseAtEnd{release};
  EXPECT_EQ(stuck->call("registerWithReply:"), json::Value(true));
  ASSERT_EQ(server->clients().registeredClientCount(), 2u);

  FlowEvent large;
  large.app.path = std::string(16 * 1024, 'x');
  const json::Value payload = json::to(large);
  constexpr std::size_t batches = 20;
  constexpr std::size_t perBatch = 100;
  for (std::size_t batch = 0; batch < batches; ++batch) {
    for (std::size_t i = 0; i < perBatch; ++i) server->clients().broadcast(FilterEvent{large});
    ASSERT_EQ(reader->events((batch + 1) * perBatch).size(), (batch + 1) * perBatch);
  }
  server->clients().broadcast(FilterEvent{TrafficSnapshot{}});
  std::vector<json::Value> events = reader->events(batches * perBatch + 1);
  EXPECT_EQ(events.back()["event"], "trafficSnapshot:");
  EXPECT_EQ(events.front(), json::Value({{"event", "flowEvent:"}, {"args", args({payload})}}));
  EXPECT_EQ(unregistered->eventCount(), 0u);

  // The silent client's queue overflowed: logged once, not for every event it lost.
  std::size_t failures = 0;
  for (const LogLine& line : logs.sink().lines()) {
    if (line.message.starts_with("sending to client failed")) ++failures;
  }
  EXPECT_EQ(failures, 1u);
}

// --- Prompts

TEST_F(XPCServerTest, PromptsGoOutOnlyWhileSomeoneMayAnswer) {
  serve();
  EXPECT_FALSE(server->clients().sendPrompt(promptFor(4242)));
  auto cli = registered("corvanectl");
  EXPECT_FALSE(server->clients().anyClientMayAnswer());
  EXPECT_FALSE(server->clients().sendPrompt(promptFor(4242)));
  setSettings(true, false);
  EXPECT_TRUE(server->clients().anyClientMayAnswer());
  EXPECT_FALSE(server->clients().hasAppClient());
  setSettings(false, false);

  auto app = registered("quillot.corvane");
  const PromptRequest prompt = promptFor(4242);
  EXPECT_TRUE(server->clients().sendPrompt(prompt));
  for (TestClient* client : {cli.get(), app.get()}) {
    std::vector<json::Value> events = client->events(1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0], json::Value({{"event", "promptRequest:"}, {"args", args({json::to(prompt)})}}));
  }
}

TEST_F(XPCServerTest, CliAnswersAreRefusedForItsOwnFamilyAndUnknownPrompts) {
  const std::int32_t child = 9100;
  const std::int32_t grandchild = 9101;
  const std::int32_t stranger = 9200;
  identities->start(parentPID, "/usr/bin/bash", 1);
  identities->start(child, "/usr/bin/curl", ::getpid());
  identities->start(grandchild, "/usr/bin/wget", child);
  identities->start(stranger, "/usr/bin/firefox", 1);
  processes.add(child, ::getpid(), child, parentPID, 34816, 700, "curl");
  processes.add(grandchild, child, child, parentPID, 34816, 800, "wget");
  processes.add(stranger, 1, stranger, stranger, 0, 300, "firefox");
  serve();
  auto app = registered("quillot.corvane");
  auto cli = registered("corvanectl");
  setSettings(true, false);
  const json::Value allow = json::to(PromptDecision{Verdict::allow, RuleScope::once, RuleGranularity::app});

  struct Case {
    std::string name;
    std::optional<std::int32_t> owner;  // none: a prompt never sent
    bool settingOn;
    bool applied;
  };
  const std::vector<Case> cases{
      {"its parent shell", parentPID, true, false},   {"itself", ::getpid(), true, false},
      {"a program it started", child, true, false},   {"a grandchild", grandchild, true, false},
      {"never sent", std::nullopt, true, false},      {"setting off", stranger, false, false},
      {"an unrelated program", stranger, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    logs.sink().clear();
    setSettings(c.settingOn, false);
    const Uuid id = Uuid::random();
    if (c.owner) {
      ASSERT_TRUE(server->clients().sendPrompt(promptFor(*c.owner, id)));
    }
    const std::size_t before = prompts->answers().size();
    cli->message("respondToPrompt:decision:", args({id.text(), allow}));
    // Requests on one connection are served in order.
    cli->call("fetchFilterVersionWithReply:");
    EXPECT_EQ(prompts->answers().size(), before + (c.applied ? 1 : 0));
    if (!c.applied) {
      EXPECT_TRUE(logs.sink().contains("prompt answer from corvanectl refused (pid " + clientPID() + ", setting " +
                                       (c.settingOn ? "on" : "off") + ")"));
    }
  }
  // The app's answer is applied whatever the owners table holds.
  const Uuid unknown = Uuid::random();
  app->message("respondToPrompt:decision:", args({unknown.text(), allow}));
  app->message("respondToPrompt:decision:", args({"not a uuid", allow}));
  app->message("respondToPrompt:decision:", args({unknown.text(), json::Value({{"verdict", "maybe"}})}));
  app->call("fetchFilterVersionWithReply:");
  ASSERT_FALSE(prompts->answers().empty());
  EXPECT_EQ(prompts->answers().back().first, unknown);
  EXPECT_EQ(prompts->answers().back().second, (PromptDecision{Verdict::allow, RuleScope::once, RuleGranularity::app}));
}

TEST_F(XPCServerTest, PromptOwnersAreForgottenAMinuteAfterTheirDeadline) {
  identities->start(9200, "/usr/bin/firefox", 1);
  processes.add(9200, 1, 9200, 9200, 0, 300, "firefox");
  serve();
  auto cli = registered("corvanectl");
  setSettings(true, false);
  const json::Value allow = json::to(PromptDecision{Verdict::allow, RuleScope::once, RuleGranularity::app});
  const Uuid old = Uuid::random();
  const Uuid kept = Uuid::random();
  ASSERT_TRUE(server->clients().sendPrompt(promptFor(9200, old)));  // deadline now + 30
  harness.clock->advanceNow(89s);
  ASSERT_TRUE(server->clients().sendPrompt(promptFor(9200, kept)));
  harness.clock->advanceNow(1s);
  // Exactly 60 s past the first deadline: the next prompt prunes it.
  ASSERT_TRUE(server->clients().sendPrompt(promptFor(9200)));
  cli->message("respondToPrompt:decision:", args({old.text(), allow}));
  cli->message("respondToPrompt:decision:", args({kept.text(), allow}));
  cli->call("fetchFilterVersionWithReply:");
  ASSERT_EQ(prompts->answers().size(), 1u);
  EXPECT_EQ(prompts->answers()[0].first, kept);
}

TEST_F(XPCServerTest, PromptsAreDroppedWhenTheLastClientThatMayAnswerLeaves) {
  serve();
  auto cli = registered("corvanectl");
  auto app = registered("quillot.corvane");
  setSettings(true, false);
  // With corvanectl allowed to answer, the app leaving drops nothing.
  app.reset();
  ASSERT_TRUE(eventually([&] { return server->clients().registeredClientCount() == 1; }));
  cli->call("fetchFilterVersionWithReply:");
  EXPECT_EQ(prompts->blockCount(), 0);

  app = registered("quillot.corvane");
  setSettings(false, false);
  app.reset();
  ASSERT_TRUE(eventually([&] { return server->clients().registeredClientCount() == 1; }));
  cli->call("fetchFilterVersionWithReply:");
  EXPECT_EQ(prompts->blockCount(), 1);
}

// --- Changes that weaken protection

// Clients of a user other than root, the machine's owner: weakening changes wait for the check.
class XPCServerAuthorizationTest : public XPCServerTest {
 protected:
  void SetUp() override {
    XPCServerTest::SetUp();
    // Another user must be able to reach the socket in the test's folder.
    ASSERT_EQ(::chmod(folder.path().c_str(), 0711), 0);
    writeOwner(peerUID);
    becomeProgram("quillot.corvane");
    identities->start(::getpid(), ownExecutable.string(), parentPID, startTime, peerUID);
    XPCServer::Options options;
    options.inspector = std::make_shared<RecordingInspector>();
    options.installedPackageVersion = [this] { return installedVersion; };
    moreOptions(options);
    serve(std::move(options));
  }
  // What a fixture of its own adds before the server starts.
  virtual void moreOptions(XPCServer::Options&) {}

  std::unique_ptr<TestClient> ownerClient() {
    auto client = std::make_unique<TestClient>(clientLoop, clientTimers, server->serviceName(),
                                               std::shared_future<void>{}, peerUID);
    EXPECT_EQ(client->call("registerWithReply:"), json::Value(true));
    return client;
  }

  void refuseEverything() {
    authorization->setFallback(AuthorizationAnswer::refused("The system's policy does not allow it."));
  }

  // Rules in force: one deny.
  void denyBrowser() { ASSERT_TRUE(gate->replaceRules({blocked})); }

  // What a request changed; the same for a refused one means nothing changed.
  struct State {
    std::vector<Rule> rules;
    std::vector<Rule> organization;
    std::vector<Rule> session;
    FilterSettings settings;
    bool operator==(const State&) const = default;
  };
  State state() const {
    return {gate->store().rules(), gate->organizationRules(), gate->sessionRules(), gate->settings()};
  }

  struct Weakening {
    std::string name;
    std::string selector;
    std::function<json::Value()> args;
    json::Value applied;
    json::Value neutral;
    std::string logName;
  };
  std::vector<Weakening> weakenings() const {
    const Rule allow = testing::rule(testing::browser, std::nullopt, Verdict::allow);
    return {
        {"an allow replacing a deny", "updateRules:withReply:", [=] { return args({testing::rulesPayload({allow})}); },
         true, false, "updateRules(_:withReply:)"},
        {"an organization allow", "updateOrganizationRules:withReply:",
         [=] { return args({testing::rulesPayload({allow})}); }, true, false, "updateOrganizationRules(_:withReply:)"},
        {"an allow for the session", "addSessionRule:withReply:", [=] { return args({json::to(allow)}); }, true, false,
         "addSessionRule(_:withReply:)"},
        {"the default verdict allow", "updateSettings:withReply:",
         [this] {
           FilterSettings settings = gate->settings();
           settings.defaultVerdict = Verdict::allow;
           return args({json::to(settings)});
         },
         true, false, "updateSettings(_:withReply:)"},
        {"the Inspector on", "updateSettings:withReply:",
         [this] {
           FilterSettings settings = gate->settings();
           settings.inspector.enabled = true;
           return args({json::to(settings)});
         },
         true, false, "updateSettings(_:withReply:)"},
        {"a new certificate authority", "inspectorCA:withReply:", [] { return args({"create"}); },
         answeredAuthority("create"), json::Value(), "inspectorCA(_:withReply:)"},
    };
  }

  const uid_t peerUID = ::getuid() == 0 ? 60000 + static_cast<uid_t>(::getpid() % 5000) : ::getuid();
  const std::uint64_t startTime = 4242;
  // The package's version as dpkg's records give it (the server's build is "412").
  std::optional<std::string> installedVersion;
  const Rule blocked = testing::rule(testing::browser, std::nullopt, Verdict::deny);
};

TEST_F(XPCServerAuthorizationTest, AWeakeningChangeThatIsRefusedChangesNothing) {
  denyBrowser();
  refuseEverything();
  auto app = ownerClient();
  for (const Weakening& w : weakenings()) {
    SCOPED_TRACE(w.name);
    const State before = state();
    EXPECT_EQ(app->call(w.selector, w.args()), w.neutral);
    EXPECT_EQ(state(), before);
    EXPECT_TRUE(logs.sink().contains(w.logName + " refused: The system's policy does not allow it."));
  }
  // Every check named this run of the client's process and the one action.
  const std::vector<TableAuthorizationCheck::Asked> asked = authorization->asked();
  ASSERT_EQ(asked.size(), weakenings().size());
  for (const TableAuthorizationCheck::Asked& one : asked) {
    EXPECT_EQ(one, (TableAuthorizationCheck::Asked{::getpid(), startTime, peerUID, false,
                                                   std::string(weakenProtectionAction)}));
  }
}

TEST_F(XPCServerAuthorizationTest, AWeakeningChangeThatIsAuthorizedApplies) {
  denyBrowser();
  auto app = ownerClient();
  for (const Weakening& w : weakenings()) {
    SCOPED_TRACE(w.name);
    const State before = state();
    const std::size_t asked = authorization->asked().size();
    EXPECT_EQ(app->call(w.selector, w.args()), w.applied);
    EXPECT_EQ(authorization->asked().size(), asked + 1);
    if (w.selector != "inspectorCA:withReply:") {
      EXPECT_NE(state(), before);
    }
  }
  EXPECT_EQ(gate->store().rules().front().action, Verdict::allow);
  EXPECT_EQ(gate->settings().defaultVerdict, Verdict::allow);
  EXPECT_TRUE(gate->settings().inspector.enabled);
  EXPECT_EQ(gate->sessionRules().size(), 1u);
}

// A goodbye keeps the crash block from engaging when the application ends, and the application
// cannot tell the owner's quit from one another program of the owner's set off (its tray menu over
// the session bus, accessibility, synthesised input). While the crash response is block the owner
// authorizes it; refused, the application stays checked in and its end is lost, not a quit.
TEST_F(XPCServerAuthorizationTest, AGoodbyeUnderTheCrashBlockNeedsTheOwnersAuthorization) {
  FilterSettings settings = gate->settings();
  settings.crashResponse = CrashResponse::block;
  ASSERT_TRUE(gate->updateSettings(settings));
  watchdogResponse = CrashResponse::block;
  refuseEverything();
  auto app = ownerClient();
  ASSERT_TRUE(json::from<CrashWatchStatus>(app->call("appCheckInWithReply:")).has_value());
  std::size_t asked = authorization->asked().size();
  EXPECT_EQ(app->call("appGoodbyeWithReply:"), json::Value(false));
  EXPECT_EQ(authorization->asked().size(), asked + 1);
  EXPECT_EQ(watchdog->state().phase, AppWatch::Phase::present);
  EXPECT_TRUE(logs.sink().contains("appGoodbye(withReply:) refused: The system's policy does not allow it."));
  app.reset();
  ASSERT_TRUE(eventually([&] { return watchdog->isBlocking(); })) << "a refused goodbye counted as a clean quit";
  EXPECT_NE(watchdog->state().phase, AppWatch::Phase::quit);

  // Authorized, the lift and the goodbye are the owner's: a clean quit.
  authorization->setFallback(AuthorizationAnswer::granted());
  app = ownerClient();
  asked = authorization->asked().size();
  ASSERT_TRUE(json::from<CrashWatchStatus>(app->call("appCheckInWithReply:")).has_value());
  EXPECT_FALSE(watchdog->isBlocking());
  EXPECT_EQ(app->call("appGoodbyeWithReply:"), json::Value(true));
  EXPECT_EQ(authorization->asked().size(), asked + 2);
  EXPECT_EQ(watchdog->state().phase, AppWatch::Phase::quit);

  // With connections kept open when the application stops, a goodbye lifts nothing: never asked.
  settings.crashResponse = CrashResponse::keepOpen;
  ASSERT_TRUE(gate->updateSettings(settings));
  watchdogResponse = CrashResponse::keepOpen;
  refuseEverything();
  asked = authorization->asked().size();
  ASSERT_TRUE(json::from<CrashWatchStatus>(app->call("appCheckInWithReply:")).has_value());
  EXPECT_EQ(app->call("appGoodbyeWithReply:"), json::Value(true));
  EXPECT_EQ(authorization->asked().size(), asked);
  EXPECT_EQ(watchdog->state().phase, AppWatch::Phase::quit);
}

// An engaged crash block lifts when the application checks in again, and any program of the
// owner's can start a genuine application for that: the owner authorizes the lift, asked once a
// connection (the application checks in every 20 s); refused, the block stays.
TEST_F(XPCServerAuthorizationTest, ACheckInLiftsAnEngagedCrashBlockOnlyWithTheOwnersAuthorization) {
  watchdogResponse = CrashResponse::block;
  auto app = ownerClient();
  std::size_t asked = authorization->asked().size();
  ASSERT_TRUE(json::from<CrashWatchStatus>(app->call("appCheckInWithReply:")).has_value());
  EXPECT_EQ(authorization->asked().size(), asked) << "nothing to lift, nothing asked";
  app.reset();
  ASSERT_TRUE(eventually([&] { return watchdog->isBlocking(); }));

  refuseEverything();
  app = ownerClient();
  EXPECT_FALSE(json::from<CrashWatchStatus>(app->call("appCheckInWithReply:")).has_value());
  EXPECT_EQ(authorization->asked().size(), asked + 1);
  EXPECT_TRUE(watchdog->isBlocking());
  EXPECT_FALSE(json::from<CrashWatchStatus>(app->call("appCheckInWithReply:")).has_value());
  EXPECT_EQ(authorization->asked().size(), asked + 1) << "asked once a connection";
  EXPECT_TRUE(watchdog->isBlocking());

  authorization->setFallback(AuthorizationAnswer::granted());
  app = ownerClient();
  ASSERT_TRUE(json::from<CrashWatchStatus>(app->call("appCheckInWithReply:")).has_value());
  EXPECT_EQ(authorization->asked().size(), asked + 2);
  EXPECT_FALSE(watchdog->isBlocking());
  EXPECT_EQ(watchdog->state().phase, AppWatch::Phase::present);
}

TEST_F(XPCServerAuthorizationTest, LiftingTheUpdateLockAsksOnlyWhileTheRunningBuildIsNotTheInstalledOne) {
  refuseEverything();
  auto app = ownerClient();
  const auto withLock = [this](std::optional<Date> until, bool allowAll = false) {
    FilterSettings settings = gate->settings();
    settings.updateLockUntil = until;
    if (allowAll) settings.defaultVerdict = Verdict::allow;
    return args({json::to(settings)});
  };
  struct Case {
    const char* name;
    std::optional<std::string> installed;
    bool liftsUnasked;
  };
  const std::vector<Case> cases{
      {"the installed package is the running build", "412", true},
      {"the package installed is newer: the new filter is not running yet", "413", false},
      {"an upgrade midway: no version installed", std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    installedVersion = c.installed;
    const Date until = harness.clock->now() + 600;
    // Setting a lock blocks more: never asked.
    ASSERT_EQ(app->call("updateSettings:withReply:", withLock(until)), json::Value(true));
    const std::size_t asked = authorization->asked().size();
    EXPECT_EQ(app->call("updateSettings:withReply:", withLock(std::nullopt)), json::Value(c.liftsUnasked));
    EXPECT_EQ(gate->settings().updateLockUntil, c.liftsUnasked ? std::nullopt : std::optional<Date>(until));
    EXPECT_EQ(authorization->asked().size(), asked + (c.liftsUnasked ? 0 : 1));
  }

  // Settled, only the lift passes: anything else weakened beside it is still asked about.
  installedVersion = "412";
  ASSERT_EQ(app->call("updateSettings:withReply:", withLock(harness.clock->now() + 600)), json::Value(true));
  const std::size_t asked = authorization->asked().size();
  EXPECT_EQ(app->call("updateSettings:withReply:", withLock(std::nullopt, true)), json::Value(false));
  EXPECT_EQ(authorization->asked().size(), asked + 1);
  EXPECT_EQ(gate->settings().defaultVerdict, Verdict::ask);
  EXPECT_TRUE(gate->settings().updateLockUntil.has_value());
  // A lock only shortened is no lift.
  EXPECT_EQ(app->call("updateSettings:withReply:", withLock(harness.clock->now() + 60)), json::Value(false));
}

TEST_F(XPCServerAuthorizationTest, ChangesThatWeakenNothingAndPromptAnswersAreNeverChecked) {
  refuseEverything();
  auto app = ownerClient();
  EXPECT_EQ(app->call("updateRules:withReply:", args({testing::rulesPayload({blocked})})), json::Value(true));
  EXPECT_EQ(app->call("addSessionRule:withReply:", args({json::to(blocked)})), json::Value(true));
  FilterSettings settings = gate->settings();
  settings.promptTimeout = 50;
  settings.networkLock = true;
  EXPECT_EQ(app->call("updateSettings:withReply:", args({json::to(settings)})), json::Value(true));
  EXPECT_EQ(app->call("inspectorCA:withReply:", args({"reset"})), answeredAuthority("reset"));
  // A payload that is no rule list changes nothing, so there is nothing to ask about.
  EXPECT_EQ(app->call("updateRules:withReply:", args({json::Value::array({json::Value::object()})})),
            json::Value(false));

  // An answer that allows, to a prompt the client was shown.
  const Uuid id = Uuid::random();
  ASSERT_TRUE(server->clients().sendPrompt(promptFor(4242, id)));
  app->message("respondToPrompt:decision:",
               args({id.text(), json::to(PromptDecision{Verdict::allow, RuleScope::forever})}));
  ASSERT_TRUE(eventually([&] { return prompts->answers().size() == 1; }));
  EXPECT_EQ(prompts->answers()[0].second.verdict, Verdict::allow);
  EXPECT_TRUE(authorization->asked().empty());
  EXPECT_EQ(gate->settings().promptTimeout, 50);
}

TEST_F(XPCServerAuthorizationTest, TheReplyWaitsForTheAnswerWhileOtherRequestsAreServed) {
  denyBrowser();
  authorization->hold();
  auto app = ownerClient();
  auto other = ownerClient();
  const Weakening w = weakenings().front();
  std::future<IpcRequester::Outcome> pending = app->requestLater(w.selector, w.args());
  ASSERT_TRUE(eventually([&] { return authorization->waiting() == 1; }));
  // The same client and another are answered meanwhile, and the rules are still those in force.
  EXPECT_EQ(app->call("fetchRulesWithReply:"), testing::rulesPayload({blocked}));
  EXPECT_EQ(other->call("fetchFilterVersionWithReply:"), json::Value("412"));
  FilterSettings settings = gate->settings();
  settings.promptTimeout = 50;
  EXPECT_EQ(other->call("updateSettings:withReply:", args({json::to(settings)})), json::Value(true));
  EXPECT_EQ(pending.wait_for(0s), std::future_status::timeout);

  authorization->release();
  ASSERT_EQ(pending.wait_for(patience), std::future_status::ready);
  const IpcRequester::Outcome outcome = pending.get();
  EXPECT_EQ(outcome.kind, IpcRequester::Outcome::Kind::replied);
  EXPECT_EQ(outcome.reply, json::Value(true));
  ASSERT_EQ(gate->store().rules().size(), 1u);
  EXPECT_EQ(gate->store().rules().front().action, Verdict::allow);
  EXPECT_TRUE(logs.sink().contains("updateRules(_:withReply:) authorized for client pid " + clientPID()));
}

TEST_F(XPCServerAuthorizationTest, AClientsLaterChangesWaitBehindItsChangeThatIsBeingChecked) {
  denyBrowser();
  authorization->hold();
  auto app = ownerClient();
  const Rule allow = testing::rule(testing::browser, std::nullopt, Verdict::allow);
  const Rule blockedMail =
      testing::rule(testing::matcherFor(testing::browser), HostMatcher::exact("tracker.example"), Verdict::deny);
  std::future<IpcRequester::Outcome> weakening =
      app->requestLater("updateRules:withReply:", args({testing::rulesPayload({allow})}));
  ASSERT_TRUE(eventually([&] { return authorization->waiting() == 1; }));
  // The user's next edit, which weakens nothing: applied before the first, the first would undo it once
  // authorized, and the last word the user sent would be lost.
  std::future<IpcRequester::Outcome> next =
      app->requestLater("updateRules:withReply:", args({testing::rulesPayload({blocked, blockedMail})}));
  EXPECT_EQ(app->call("fetchRulesWithReply:"), testing::rulesPayload({blocked}));
  EXPECT_EQ(next.wait_for(0s), std::future_status::timeout);

  authorization->release();
  ASSERT_EQ(weakening.wait_for(patience), std::future_status::ready);
  ASSERT_EQ(next.wait_for(patience), std::future_status::ready);
  EXPECT_EQ(weakening.get().reply, json::Value(true));
  EXPECT_EQ(next.get().reply, json::Value(true));
  EXPECT_EQ(gate->store().rules(), (std::vector<Rule>{blocked, blockedMail}));
  EXPECT_EQ(authorization->asked().size(), 1u);
}

TEST_F(XPCServerAuthorizationTest, AChangeThatWouldWeakenMoreOnceAuthorizedIsRefused) {
  denyBrowser();
  authorization->hold();
  auto app = ownerClient();
  auto other = ownerClient();
  const Rule allow = testing::rule(testing::browser, std::nullopt, Verdict::allow);
  const Rule blockedMail =
      testing::rule(testing::matcherFor(testing::browser), HostMatcher::exact("tracker.example"), Verdict::deny);
  std::future<IpcRequester::Outcome> pending =
      app->requestLater("updateRules:withReply:", args({testing::rulesPayload({allow})}));
  ASSERT_TRUE(eventually([&] { return authorization->waiting() == 1; }));
  // Meanwhile another client adds a deny that the waiting list would silently remove.
  EXPECT_EQ(other->call("updateRules:withReply:", args({testing::rulesPayload({blockedMail, blocked})})),
            json::Value(true));

  authorization->release();
  ASSERT_EQ(pending.wait_for(patience), std::future_status::ready);
  EXPECT_EQ(pending.get().reply, json::Value(false));
  EXPECT_EQ(gate->store().rules().size(), 2u);
  EXPECT_TRUE(
      logs.sink().contains("updateRules(_:withReply:) refused: what is in force changed while the change "
                           "waited for authorization"));
}

TEST_F(XPCServerAuthorizationTest, AConnectionClosedWhileWaitingGetsNoChange) {
  denyBrowser();
  authorization->hold();
  auto app = ownerClient();
  const Weakening w = weakenings().front();
  std::future<IpcRequester::Outcome> pending = app->requestLater(w.selector, w.args());
  ASSERT_TRUE(eventually([&] { return authorization->waiting() == 1; }));
  app.reset();
  ASSERT_TRUE(eventually([&] { return server->clients().registeredClientCount() == 0; }));

  authorization->release();
  ASSERT_TRUE(eventually([&] { return authorization->waiting() == 0; }));
  // Served after the answer was handled, on the same queue.
  auto later = ownerClient();
  EXPECT_EQ(later->call("fetchRulesWithReply:"), testing::rulesPayload({blocked}));
  EXPECT_FALSE(logs.sink().contains("authorized for client pid"));
  // The client's own end completed the request once, as closed.
  ASSERT_EQ(pending.wait_for(patience), std::future_status::ready);
  EXPECT_EQ(pending.get().kind, IpcRequester::Outcome::Kind::closed);
}

TEST_F(XPCServerAuthorizationTest, AnUnavailableCheckRefusesWithItsReason) {
  denyBrowser();
  authorization->setFallback(
      AuthorizationAnswer::unavailableBecause("The system's authorization service (polkit) is not running."));
  auto app = ownerClient();
  const Weakening w = weakenings().front();
  EXPECT_EQ(app->call(w.selector, w.args()), json::Value(false));
  EXPECT_EQ(gate->store().rules(), std::vector<Rule>{blocked});
  EXPECT_TRUE(logs.sink().contains(
      "updateRules(_:withReply:) refused: The system's authorization service (polkit) is not running."));
}

TEST_F(XPCServerAuthorizationTest, RootIsNeverAsked) {
  if (::geteuid() != 0) GTEST_SKIP() << "a client of root needs the tests to run as root";
  denyBrowser();
  refuseEverything();
  writeOwner(0);
  becomeProgram("quillot.corvane");
  auto root = std::make_unique<TestClient>(clientLoop, clientTimers, server->serviceName());
  ASSERT_EQ(root->call("registerWithReply:"), json::Value(true));
  const Weakening w = weakenings().front();
  EXPECT_EQ(root->call(w.selector, w.args()), json::Value(true));
  EXPECT_EQ(gate->store().rules().front().action, Verdict::allow);
  EXPECT_TRUE(authorization->asked().empty());
}

// Inbound blocks and the tracker list, while their blocking is on: a list that blocks less is a
// weakening change like any other, and one that blocks as much or more is never asked about.
class XPCServerBlockListsTest : public XPCServerAuthorizationTest {
 protected:
  void SetUp() override {
    XPCServerAuthorizationTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    FilterSettings settings = gate->settings();
    settings.blockInbound = true;
    settings.blockTrackers = true;
    ASSERT_TRUE(gate->updateSettings(settings));
    ASSERT_TRUE(gate->updateInboundBlocks({inboundSSH}));
    ASSERT_TRUE(gate->updateTrackerList(trackerNames));
  }

  static json::Value inboundArgs(const std::vector<InboundBlockList::Entry>& entries) {
    return args({json::writeRecords(entries, json::DateForm::referenceSeconds)});
  }
  static json::Value trackerArgs(const std::vector<std::string>& names) {
    json::Value list = json::Value::array();
    for (const std::string& name : names) list.push_back(name);
    return args({list});
  }
  // An index file of `names`, open for reading; its digest.
  std::pair<int, std::string> indexOf(const std::vector<std::string>& names) {
    const BlocklistIndex index = BlocklistIndex::compiled(names);
    const fs::path path = folder / ("offered-" + std::to_string(++indexes) + ".index");
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(index.data().data()), static_cast<std::streamsize>(index.data().size()));
    return {::open(path.c_str(), O_RDONLY | O_CLOEXEC), sha256Hex(Sha256::of(index.data()))};
  }

  struct Change {
    std::string name;
    std::string selector;
    std::vector<std::string> index;  // for an index install: the names it holds
    json::Value args;
    bool weakens;
  };
  std::vector<Change> changes() const {
    std::vector<std::string> more = trackerNames;
    more.push_back("beacon.example");
    const InboundBlockList::Entry web{8080, TransportProtocol::tcp, std::nullopt};
    const InboundBlockList::Entry shortSSH{22, TransportProtocol::tcp, harness.clock->now() + 60};
    return {
        {"the inbound blocks emptied", "updateInboundBlocks:withReply:", {}, inboundArgs({}), true},
        {"an inbound block made to end", "updateInboundBlocks:withReply:", {}, inboundArgs({shortSSH}), true},
        {"an inbound block added", "updateInboundBlocks:withReply:", {}, inboundArgs({inboundSSH, web}), false},
        {"the tracker list replaced", "updateTrackerList:withReply:", {}, trackerArgs({"other.example"}), true},
        {"the tracker list emptied", "updateTrackerList:withReply:", {}, trackerArgs({}), true},
        {"the tracker list made longer", "updateTrackerList:withReply:", {}, trackerArgs(more), false},
        {"an index without the trackers", "updateBlocklistIndex:sha256:withReply:", {"other.example"}, {}, true},
        {"an index with every tracker", "updateBlocklistIndex:sha256:withReply:", more, {}, false},
    };
  }

  // Sends the change; its reply.
  json::Value send(TestClient& client, const Change& change) {
    if (change.index.empty()) return client.call(change.selector, change.args);
    const auto [fd, digest] = indexOf(change.index);
    json::Value reply = client.call(change.selector, args({json::Value({{"fd", 0}}), digest}), {fd});
    ::close(fd);
    return reply;
  }

  std::string logNameOf(const std::string& selector) const { return std::string(findFilterRequest(selector)->logName); }

  const InboundBlockList::Entry inboundSSH{22, TransportProtocol::tcp, std::nullopt};
  const std::vector<std::string> trackerNames{"ads.example", "pixel.example"};
  int indexes = 0;
};

TEST_F(XPCServerBlockListsTest, BlockingLessIsRefusedWithoutAuthorizationAndBlockingMoreIsNotAsked) {
  refuseEverything();
  auto app = ownerClient();
  for (const Change& c : changes()) {
    SCOPED_TRACE(c.name);
    const InboundBlockList inbound = gate->inboundBlocks();
    const std::shared_ptr<const TrackerBlocklist> trackers = gate->trackers();
    const std::size_t asked = authorization->asked().size();
    const json::Value reply = send(*app, c);
    if (c.weakens) {
      EXPECT_EQ(reply, c.index.empty() ? json::Value(false) : json::Value(-1));
      EXPECT_EQ(authorization->asked().size(), asked + 1);
      EXPECT_EQ(gate->inboundBlocks(), inbound);
      EXPECT_EQ(gate->trackers(), trackers) << "the tracker state in force was replaced";
      EXPECT_TRUE(logs.sink().contains(logNameOf(c.selector) + " refused: The system's policy does not allow it."));
      EXPECT_EQ(gate->evaluateInbound(testing::inbound(22)), Verdict::deny);
    } else {
      EXPECT_NE(reply, c.index.empty() ? json::Value(false) : json::Value(-1));
      EXPECT_EQ(authorization->asked().size(), asked);
    }
  }
  EXPECT_TRUE(gate->trackers()->contains("ads.example"));
  EXPECT_TRUE(gate->trackers()->contains("beacon.example"));
}

TEST_F(XPCServerBlockListsTest, BlockingLessAppliesOnceAuthorized) {
  auto app = ownerClient();
  for (const Change& c : changes()) {
    if (!c.weakens) continue;
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(gate->updateInboundBlocks({inboundSSH}));
    ASSERT_TRUE(gate->updateTrackerList(trackerNames));
    const std::size_t asked = authorization->asked().size();
    const json::Value reply = send(*app, c);
    EXPECT_NE(reply, c.index.empty() ? json::Value(false) : json::Value(-1));
    EXPECT_EQ(authorization->asked().size(), asked + 1);
    if (c.selector == "updateInboundBlocks:withReply:") {
      EXPECT_NE(gate->inboundBlocks(), InboundBlockList{{inboundSSH}});
    } else {
      EXPECT_FALSE(gate->trackers()->contains("ads.example"));
    }
  }
}

// The tracker list is replaced only while the one in force is the one the user was asked about;
// and the client's later changes wait behind it, as behind any change being checked.
TEST_F(XPCServerBlockListsTest, ATrackerListIsReplacedOnlyIfNothingChangedWhileTheAnswerWasAwaited) {
  authorization->hold();
  auto app = ownerClient();
  std::future<IpcRequester::Outcome> replaced =
      app->requestLater("updateTrackerList:withReply:", trackerArgs({"other.example"}));
  ASSERT_TRUE(eventually([&] { return authorization->waiting() == 1; }));
  const InboundBlockList::Entry web{8080, TransportProtocol::tcp, std::nullopt};
  std::future<IpcRequester::Outcome> next =
      app->requestLater("updateInboundBlocks:withReply:", inboundArgs({inboundSSH, web}));
  // Meanwhile the list grows.
  ASSERT_TRUE(gate->updateTrackerList({"ads.example", "pixel.example", "beacon.example"}));
  // Answered after the change was served, on the same queue.
  EXPECT_EQ(app->call("fetchRulesWithReply:"), json::Value::array());
  EXPECT_EQ(next.wait_for(0s), std::future_status::timeout);
  EXPECT_EQ(gate->inboundBlocks(), InboundBlockList{{inboundSSH}});

  authorization->release();
  ASSERT_EQ(replaced.wait_for(patience), std::future_status::ready);
  EXPECT_EQ(replaced.get().reply, json::Value(false));
  EXPECT_TRUE(gate->trackers()->contains("beacon.example"));
  EXPECT_TRUE(
      logs.sink().contains("updateTrackerList(_:withReply:) refused: the tracker list in force changed while "
                           "the change waited for authorization; send it again"));
  ASSERT_EQ(next.wait_for(patience), std::future_status::ready);
  EXPECT_EQ(next.get().reply, json::Value(true));
  EXPECT_EQ(gate->inboundBlocks(), (InboundBlockList{{inboundSSH, web}}));
}

// Off, the lists block nothing: emptying them weakens nothing, and turning blocking on is asked of no one.
TEST_F(XPCServerBlockListsTest, WhileBlockingIsOffNoListIsAskedAbout) {
  FilterSettings settings = gate->settings();
  settings.blockInbound = false;
  settings.blockTrackers = false;
  ASSERT_TRUE(gate->updateSettings(settings));
  refuseEverything();
  auto app = ownerClient();
  for (const Change& c : changes()) {
    SCOPED_TRACE(c.name);
    EXPECT_NE(send(*app, c), c.index.empty() ? json::Value(false) : json::Value(-1));
  }
  EXPECT_TRUE(authorization->asked().empty());
}

TEST(XPCServerOptionsTest, AServiceWithoutAnAuthorizationCheckIsNotMade) {
  XPCServer::Options options;
  options.provider = std::make_shared<HeldInstallProvider>(nullptr);
  EXPECT_THROW(XPCServer::create(std::move(options)), std::invalid_argument);
}

// Run for real, the program that asked (a session leader on a terminal of its own) double forks a
// process that answers its prompt from corvanectl's role, with and without setsid: neither is
// heard. A process of the test's, in a session and on a terminal of its own, is. The processes
// speak raw frames: after a fork only the calls they make are safe.
namespace realtree {

// Makes the calling session leader's controlling terminal a new pseudo-terminal.
void takeTerminal() {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  char name[128];
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0 || ::ptsname_r(master, name, sizeof name) != 0) {
    ::_exit(30);
  }
  const int terminal = ::open(name, O_RDWR);
  if (terminal < 0) ::_exit(31);
  (void)::ioctl(terminal, TIOCSCTTY, 0);
}

// Tells its pid, waits for the word, answers and asks for the version, and tells whether the
// version came back.
[[noreturn]] void answer(int report, int go, const std::string& socket, const std::string& frames) {
  const pid_t self = ::getpid();
  if (::write(report, &self, sizeof self) != sizeof self) ::_exit(40);
  char byte = 0;
  if (::read(go, &byte, 1) != 1) ::_exit(41);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket.c_str());
  char result = 'x';
  if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::send(fd, frames.data(), frames.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(frames.size())) {
    char reply[256];
    if (::recv(fd, reply, sizeof reply, 0) > 0) result = 'r';
  }
  (void)!::write(report, &result, 1);
  ::_exit(0);
}

std::string frame(const json::Value& body) {
  const std::string text = body.dump();
  const std::uint32_t length = htonl(static_cast<std::uint32_t>(text.size()));
  return std::string(reinterpret_cast<const char*>(&length), 4) + text;
}

}  // namespace realtree

TEST_F(XPCServerTest, ADoubleForkOfTheAskerMayNotAnswerItsPrompt) {
  if (auto why = testing::unlessRoot("only root may look into the processes of a user that made them not dumpable")) {
    GTEST_SKIP() << *why;
  }
  XPCServer::Options options;
  options.processes = std::make_shared<ProcProcessTable>();
  serve(std::move(options));
  auto app = registered("quillot.corvane");
  becomeProgram("corvanectl");
  setSettings(true, false);
  const std::string socket = paths::serviceSocket(server->serviceName()).string();
  const json::Value allow = json::to(PromptDecision{Verdict::allow, RuleScope::once, RuleGranularity::app});

  enum class Answerer { doubleFork, doubleForkWithSetsid, stranger };
  struct Case {
    std::string name;
    Answerer answerer;
    std::string refusal;  // empty: heard
  };
  const std::vector<Case> cases{
      {"a double fork", Answerer::doubleFork, "it is in the session of the program that asked"},
      {"a double fork with setsid", Answerer::doubleForkWithSetsid, "it has no controlling terminal"},
      {"a process of another session and terminal", Answerer::stranger, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    logs.sink().clear();
    const Uuid id = Uuid::random();
    const std::string frames =
        realtree::frame({{"method", "respondToPrompt:decision:"}, {"args", args({id.text(), allow})}}) +
        realtree::frame({{"id", 1}, {"method", "fetchFilterVersionWithReply:"}, {"args", json::Value::array()}});
    int ready[2], report[2], go[2], done[2];
    ASSERT_EQ(
        ::pipe2(ready, O_CLOEXEC) | ::pipe2(report, O_CLOEXEC) | ::pipe2(go, O_CLOEXEC) | ::pipe2(done, O_CLOEXEC), 0);
    const pid_t asker = ::fork();
    ASSERT_GE(asker, 0);
    if (asker == 0) {
      ::close(ready[0]);
      ::close(report[0]);
      ::close(go[1]);
      ::close(done[1]);
      if (::setsid() < 0) ::_exit(20);
      realtree::takeTerminal();
      if (::write(ready[1], "a", 1) != 1) ::_exit(21);
      if (c.answerer != Answerer::stranger) {
        const pid_t middle = ::fork();
        if (middle == 0) {
          if (::fork() == 0) {
            if (c.answerer == Answerer::doubleForkWithSetsid && ::setsid() < 0) ::_exit(22);
            realtree::answer(report[1], go[0], socket, frames);
          }
          ::_exit(0);
        }
        ::waitpid(middle, nullptr, 0);
      }
      ::close(report[1]);
      char byte = 0;
      (void)!::read(done[0], &byte, 1);
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(done[0]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    // The prompt goes out while the asker runs, as a held flow's does.
    ASSERT_TRUE(server->clients().sendPrompt(promptFor(asker, id)));
    pid_t stranger = -1;
    if (c.answerer == Answerer::stranger) {
      stranger = ::fork();
      ASSERT_GE(stranger, 0);
      if (stranger == 0) {
        if (::setsid() < 0) ::_exit(20);
        realtree::takeTerminal();
        realtree::answer(report[1], go[0], socket, frames);
      }
    }
    ::close(report[1]);
    ::close(go[0]);
    pid_t answerer = 0;
    ASSERT_EQ(::read(report[0], &answerer, sizeof answerer), static_cast<ssize_t>(sizeof answerer));
    identities->start(answerer, ownExecutable.string(), 1, 1, ::getuid());
    const std::size_t before = prompts->answers().size();
    ASSERT_EQ(::write(go[1], "g", 1), 1);
    char result = 0;
    ASSERT_EQ(::read(report[0], &result, 1), 1);
    std::string lines;
    for (const LogLine& line : logs.sink().lines()) lines += line.message + "\n";
    EXPECT_EQ(result, 'r') << "the answerer's connection was refused:\n" << lines;
    EXPECT_EQ(prompts->answers().size(), before + (c.refusal.empty() ? 1 : 0));
    if (!c.refusal.empty()) {
      EXPECT_TRUE(logs.sink().contains("prompt answer from corvanectl refused (pid " + std::to_string(answerer) +
                                       ", setting on): Pid " + std::to_string(answerer) +
                                       " may not answer this prompt: " + c.refusal + "."));
    }
    ::close(report[0]);
    ::close(go[1]);
    ::close(done[1]);
    ::waitpid(asker, nullptr, 0);
    if (stranger > 0) ::waitpid(stranger, nullptr, 0);
  }
}

// --- The kill switch's servers

constexpr const char* officeProfile = "5d0c8f0e-1111-4c7a-9e1d-00000000000a";
constexpr const char* homeProfile = "5d0c8f0e-2222-4c7a-9e1d-00000000000b";

// The application adds servers for the kill switch to let through, as a user other than root:
// python3-dbusmock's NetworkManager holds the VPN profiles and its polkitd answers, both on a bus
// of the test's own; polkit refuses every action unless the test allows the weakening one.
// Returns to what the owner set ask nothing, judged on the default routes as the filter reads them
// (here a path the test sets): the kill switch lifting its own block once the tunnel is back, and
// the Wi-Fi guard giving back the verdict it tightened once off the Wi-Fi network. The fake
// authorizer refuses every request, and records each.
class XPCServerOwnReturnsTest : public XPCServerAuthorizationTest {
 protected:
  using Hop = DefaultRoutePath::Hop;
  void moreOptions(XPCServer::Options& options) override {
    options.defaultRoutePath = [this] {
      const std::lock_guard lock(pathLock);
      return path;
    };
  }
  void routeThrough(std::optional<DefaultRoutePath> now) {
    const std::lock_guard lock(pathLock);
    path = std::move(now);
  }
  json::Value send(TestClient& app, const std::function<void(FilterSettings&)>& change) {
    FilterSettings settings = gate->settings();
    change(settings);
    return app.call("updateSettings:withReply:", args({json::to(settings)}));
  }
  void inForce(const std::function<void(FilterSettings&)>& change) {
    FilterSettings settings = gate->settings();
    change(settings);
    ASSERT_TRUE(gate->updateSettings(settings));
  }

  const DefaultRoutePath tunnel{{Hop{"wg0", true, false}}};
  const DefaultRoutePath ethernet{{Hop{"eth0", false, false}}};
  const DefaultRoutePath wifi{{Hop{"wlan0", false, true}}};
  std::mutex pathLock;
  std::optional<DefaultRoutePath> path;
};

TEST_F(XPCServerOwnReturnsTest, TheKillSwitchLiftsItsOwnBlockUnaskedOnceItsTunnelIsBack) {
  refuseEverything();
  inForce([](FilterSettings& s) { s.killSwitchActive = true; });
  auto app = ownerClient();
  const auto lift = [](FilterSettings& s) { s.killSwitchActive = false; };

  // "Turn Off Kill Switch" while the tunnel is down switches protection off: it still asks.
  routeThrough(ethernet);
  EXPECT_EQ(send(*app, lift), json::Value(false));
  EXPECT_TRUE(gate->settings().killSwitchActive);
  ASSERT_EQ(authorization->asked().size(), 1u);
  EXPECT_TRUE(logs.sink().contains("the kill switch is turned off"));

  // A lift with anything else loosened asks for all of it.
  routeThrough(tunnel);
  EXPECT_EQ(send(*app,
                 [](FilterSettings& s) {
                   s.killSwitchActive = false;
                   s.vpnServerEndpoints.insert("203.0.113.9");
                 }),
            json::Value(false));
  EXPECT_EQ(authorization->asked().size(), 2u);

  // The tunnel carries the default route again: the block ends as the kill switch says, unasked.
  EXPECT_EQ(send(*app, lift), json::Value(true));
  EXPECT_FALSE(gate->settings().killSwitchActive);
  EXPECT_EQ(authorization->asked().size(), 2u) << "the block's own end asked polkit";
}

TEST_F(XPCServerOwnReturnsTest, WithoutAReadingOfTheRoutesTheLiftAsks) {
  refuseEverything();
  inForce([](FilterSettings& s) { s.killSwitchActive = true; });
  auto app = ownerClient();
  routeThrough(std::nullopt);
  EXPECT_EQ(send(*app, [](FilterSettings& s) { s.killSwitchActive = false; }), json::Value(false));
  EXPECT_TRUE(gate->settings().killSwitchActive);
  EXPECT_EQ(authorization->asked().size(), 1u);
}

TEST_F(XPCServerOwnReturnsTest, TheWifiGuardGivesItsVerdictBackUnaskedOnlyOnceOffTheNetwork) {
  refuseEverything();
  inForce([](FilterSettings& s) { s.defaultVerdict = Verdict::allow; });
  auto app = ownerClient();
  const auto tighten = [](FilterSettings& s) { s.defaultVerdict = Verdict::ask; };
  const auto giveBack = [](FilterSettings& s) { s.defaultVerdict = Verdict::allow; };

  // On a Wi-Fi network not trusted the guard holds the default at ask.
  routeThrough(wifi);
  ASSERT_EQ(send(*app, tighten), json::Value(true));
  // Still on it, giving allow back (the network trusted, the guard switched off) asks.
  EXPECT_EQ(send(*app, giveBack), json::Value(false));
  EXPECT_EQ(gate->settings().defaultVerdict, Verdict::ask);
  EXPECT_EQ(authorization->asked().size(), 1u);

  // Off the network (here onto a wired one), the saved allow comes back unasked.
  routeThrough(ethernet);
  EXPECT_EQ(send(*app, giveBack), json::Value(true));
  EXPECT_EQ(gate->settings().defaultVerdict, Verdict::allow);
  EXPECT_EQ(authorization->asked().size(), 1u) << "leaving the untrusted network asked polkit";

  // Given back once, the tightening is over: allow after an ask set on a wired network asks.
  ASSERT_EQ(send(*app, tighten), json::Value(true));
  EXPECT_EQ(send(*app, giveBack), json::Value(false));
  EXPECT_EQ(authorization->asked().size(), 2u);
}

TEST_F(XPCServerOwnReturnsTest, AVerdictTheOwnerSetOverTheGuardsIsNotGivenBackUnasked) {
  refuseEverything();
  inForce([](FilterSettings& s) { s.defaultVerdict = Verdict::allow; });
  auto app = ownerClient();
  routeThrough(wifi);
  ASSERT_EQ(send(*app, [](FilterSettings& s) { s.defaultVerdict = Verdict::ask; }), json::Value(true));
  // The owner goes further while on the network; on leaving, allow is below what they set.
  ASSERT_EQ(send(*app, [](FilterSettings& s) { s.defaultVerdict = Verdict::deny; }), json::Value(true));
  routeThrough(std::optional<DefaultRoutePath>(DefaultRoutePath{}));
  EXPECT_EQ(send(*app, [](FilterSettings& s) { s.defaultVerdict = Verdict::allow; }), json::Value(false));
  EXPECT_EQ(gate->settings().defaultVerdict, Verdict::deny);
  EXPECT_EQ(authorization->asked().size(), 1u);
}

class XPCServerVPNConsentTest : public XPCServerAuthorizationTest {
 protected:
  void SetUp() override {
    if (std::system("/usr/bin/python3 -c 'import dbusmock, dbus' >/dev/null 2>&1") != 0) {
      GTEST_SKIP() << "python3-dbusmock is not installed";
    }
    polkitd.emplace("/usr/bin/env",
                    std::vector<std::string>{"DBUS_SYSTEM_BUS_ADDRESS=" + bus.address(), "/usr/bin/python3", "-m",
                                             "dbusmock", "--system", "-t", "polkitd"});
    polkitd->release();
    ASSERT_TRUE(testing::eventually([&] { return mock("AllowUnknown", "False"); }, std::chrono::milliseconds(50)))
        << "python3-dbusmock's polkitd did not start";
    networkManager.emplace(
        "/usr/bin/env", std::vector<std::string>{"DBUS_SYSTEM_BUS_ADDRESS=" + bus.address(), "/usr/bin/python3", "-m",
                                                 "dbusmock", "--system", "-t", "networkmanager"});
    networkManager->release();
    const std::string setup =
        std::string(R"({"state": 70, "vpns": [{"uuid": ")") + officeProfile +
        R"(", "id": "Office", "type": "wireguard", "endpoints": ["192.0.2.7:51820",)" +
        R"( "[2001:db8::7]:51820"]}, {"uuid": ")" + homeProfile +
        R"(", "id": "Home", "type": "vpn", "serviceType": "org.freedesktop.NetworkManager.openvpn",)" +
        R"( "data": {"remote": "vpn.example.net:1194"}}]})";
    ASSERT_TRUE(testing::eventually([&] {
      return std::system(
                 ("/usr/bin/python3 " CORVANE_NM_SETUP " '" + bus.address() + "' '" + setup + "' >/dev/null 2>&1")
                     .c_str()) == 0;
    })) << "python3-dbusmock's NetworkManager did not start";
    XPCServerAuthorizationTest::SetUp();
  }
  void moreOptions(XPCServer::Options& options) override {
    PolkitAuthorizationCheck::Settings settings;
    settings.busAddress = bus.address();
    settings.timeout = std::chrono::seconds(10);
    options.authorization = std::make_shared<PolkitAuthorizationCheck>(settings);
    options.vpnProfiles = [address = bus.address()] { return VPNProfiles::read(address); };
    options.vpnConsent = std::make_shared<VPNProfileConsent>(consentFile, harness.clock);
  }
  // A call on the polkitd mock's own interface; whether it was answered.
  bool mock(const std::string& method, const std::string& argument) {
    const std::string command = "/usr/bin/python3 -c \"import dbus; b = dbus.bus.BusConnection('" + bus.address() +
                                "'); dbus.Interface(b.get_object('org.freedesktop.PolicyKit1', "
                                "'/org/freedesktop/PolicyKit1/Authority'), 'org.freedesktop.DBus.Mock')." +
                                method + "(" + argument + ")\" >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
  }
  void polkitAllows(bool allows) {
    ASSERT_TRUE(mock("SetAllowed", allows ? "['" + std::string(weakenProtectionAction) + "']" : "[]"));
  }
  // The application's settings with `endpoints` added; whether the filter took them.
  json::Value addServers(TestClient& app, std::initializer_list<const char*> endpoints) {
    FilterSettings settings = gate->settings();
    for (const char* endpoint : endpoints) settings.vpnServerEndpoints.insert(endpoint);
    return app.call("updateSettings:withReply:", args({json::to(settings)}));
  }
  std::set<std::string> servers() const { return gate->settings().vpnServerEndpoints; }

  testing::TempFolder busFolder;
  testing::PrivateMessageBus bus{busFolder.path()};
  std::optional<testing::ChildProcess> polkitd;
  std::optional<testing::ChildProcess> networkManager;
  const fs::path consentFile = folder / "vpn-consent";
};

TEST_F(XPCServerVPNConsentTest, AProfilesServerAsksOnceAndItsOtherServersThenPassUnasked) {
  auto app = ownerClient();
  polkitAllows(false);
  EXPECT_EQ(addServers(*app, {"192.0.2.7"}), json::Value(false)) << "a profile never consented to asks polkit";
  EXPECT_TRUE(servers().empty());
  EXPECT_TRUE(logs.sink().contains("not consented to yet (Office)"));

  polkitAllows(true);
  EXPECT_EQ(addServers(*app, {"192.0.2.7"}), json::Value(true));
  EXPECT_EQ(servers(), (std::set<std::string>{"192.0.2.7"}));

  polkitAllows(false);
  // Another server of the same profile, written as NetworkManager does not: the same address.
  EXPECT_EQ(addServers(*app, {"2001:0db8:0:0::7"}), json::Value(true)) << "the consented profile passes unasked";
  EXPECT_EQ(servers(), (std::set<std::string>{"192.0.2.7", "2001:0db8:0:0::7"}));
  EXPECT_EQ(addServers(*app, {"vpn.example.net"}), json::Value(false)) << "another profile asks for itself";
  EXPECT_EQ(addServers(*app, {"198.51.100.20"}), json::Value(false)) << "an address of no profile asks";
  EXPECT_EQ(addServers(*app, {"2001:db8::7", "198.51.100.20"}), json::Value(false))
      << "a vouched server does not carry an unknown one";
  EXPECT_EQ(servers(), (std::set<std::string>{"192.0.2.7", "2001:0db8:0:0::7"}));
}

TEST_F(XPCServerVPNConsentTest, ConsentOutlivesTheFilterAndNothingElseIsLoosenedWithoutAsking) {
  {
    auto app = ownerClient();
    polkitAllows(true);
    ASSERT_EQ(addServers(*app, {"vpn.example.net"}), json::Value(true));
  }
  // A filter started again reads the profiles consented to from its file. Stopped first: a request
  // still finishing may keep the old server alive past the reset, its socket taken.
  server->stop();
  server.reset();
  XPCServer::Options options;
  moreOptions(options);
  serve(std::move(options));
  auto app = ownerClient();
  polkitAllows(false);
  FilterSettings settings = gate->settings();
  settings.vpnServerEndpoints.clear();
  ASSERT_EQ(app->call("updateSettings:withReply:", args({json::to(settings)})), json::Value(true));
  EXPECT_EQ(addServers(*app, {"vpn.example.net"}), json::Value(true)) << "Home was consented to before the restart";

  // A server that is vouched for does not let a looser default verdict through.
  settings = gate->settings();
  settings.defaultVerdict = Verdict::allow;
  settings.vpnServerEndpoints.insert("vpn.example.net");
  EXPECT_EQ(app->call("updateSettings:withReply:", args({json::to(settings)})), json::Value(false));
  EXPECT_NE(gate->settings().defaultVerdict, Verdict::allow);
}

TEST_F(XPCServerVPNConsentTest, WithoutNetworkManagerEveryServerAsks) {
  networkManager.reset();
  auto app = ownerClient();
  polkitAllows(false);
  EXPECT_EQ(addServers(*app, {"192.0.2.7"}), json::Value(false));
  EXPECT_TRUE(servers().empty());
}

}  // namespace
}  // namespace corvane
