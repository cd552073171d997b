// The installed filter executable on the netfilter host, judging real connections: each test makes two
// network namespaces of its own joined by a veth pair, runs a TCP and UDP server in one and the
// filter with its client programs in the other, and removes both afterwards. Nothing reaches the
// machine's own network. Root only; skipped without the kernel's queue and conntrack. Every test
// runs twice: on the queue alone, and with the kernel fast path on (its clients in a cgroup of
// their own, which the fast path's programs watch); the fast path's own tests follow at the end.

#include <arpa/inet.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "CodeIdentityFixture.hpp"
#include "Eventually.hpp"
#include "FilterDaemonTestSupport.hpp"
#include "FlowGateTestSupport.hpp"
#include "NetfilterDaemonTestSupport.hpp"
#include "RootCheck.hpp"
#include "TempFolder.hpp"
#include "corvane/platform/bpf/ConnectFastPath.hpp"
#include "corvane/platform/linux/Subprocess.hpp"
#include "corvane/platform/netfilter/LinuxNetfilterKernel.hpp"
#include "corvane/platform/netfilter/ProxyRedirectTable.hpp"
#include "corvane/shared/evaluation/RuleStore.hpp"
#include "corvane/shared/protocol/FilterSettings.hpp"
#include "corvane/shared/records/InboundBlockList.hpp"
#include "corvane/shared/records/PromptRecords.hpp"
#include "corvane/shared/traffic/TrafficSnapshot.hpp"
#include "corvane/testsupport/NamespaceServer.hpp"
#include "corvane/testsupport/NetworkNamespace.hpp"

extern char** environ;

namespace corvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::AppClient;
using testing::FilterDaemon;

constexpr const char* serverAddress = "10.231.0.2";
constexpr const char* clientAddress = "10.231.0.1";
constexpr std::uint16_t serverPort = 7000;
// Nothing listens there: the server's own kernel refuses it.
constexpr std::uint16_t closedPort = 7001;

// Two fresh namespaces, "client" and "server", joined by a veth pair; removed with everything in
// them when the test ends.
struct NamespacePair {
  testing::NetworkNamespace client, server;
  testing::VethPair link{client, std::string(clientAddress) + "/24", server, std::string(serverAddress) + "/24"};

  bool ok() const { return client.valid() && server.valid() && link.valid(); }
  std::string error() const { return client.error() + server.error() + link.error(); }
};

// How the connections of one run of the connecting program ended.
struct ClientOutcome {
  long connected = -1, refused = -1, timedOut = -1, failed = -1, cut = -1;
  bool operator==(const ClientOutcome&) const = default;
};

std::ostream& operator<<(std::ostream& out, const ClientOutcome& o) {
  return out << "connected " << o.connected << " refused " << o.refused << " timedout " << o.timedOut << " failed "
             << o.failed << " cut " << o.cut;
}

// One run of a copy of the connecting program inside a namespace, under way until wait().
class ClientRun {
 public:
  // In `cgroup` when one is given: the fast path's programs watch the connections made there.
  ClientRun(const std::string& ns, const fs::path& program, std::vector<std::string> arguments, const fs::path& output,
            const fs::path& cgroup = {})
      : output_(output) {
    std::vector<std::string> words;
    if (!cgroup.empty()) {
      words = {"/bin/sh", "-c", "echo $$ > \"$0/cgroup.procs\" && exec \"$@\"", cgroup.string()};
    }
    for (std::string word :
         {std::string("/usr/sbin/ip"), std::string("netns"), std::string("exec"), ns, program.string()})
      words.push_back(std::move(word));
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    ::posix_spawn_file_actions_destroy(&actions);
    spawned_ = pid_;
  }
  ~ClientRun() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  ClientRun(const ClientRun&) = delete;
  ClientRun& operator=(const ClientRun&) = delete;

  // The program's process id (the shell and ip exec it), also once it ended.
  pid_t pid() const { return spawned_; }

  // Whether it is still running.
  bool running() {
    if (pid_ <= 0) return false;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) != pid_) return true;
    pid_ = -1;
    return false;
  }

  // The outcome once the program ended; given up (no outcome) as soon as `keepWaiting` fails.
  ClientOutcome wait(const std::function<bool()>& keepWaiting = [] { return true; }) {
    while (running()) {
      if (!keepWaiting()) return {};
      std::this_thread::sleep_for(10ms);
    }
    std::ifstream in(output_);
    ClientOutcome outcome;
    std::string word;
    in >> word >> outcome.connected >> word >> outcome.refused >> word >> outcome.timedOut >> word >> outcome.failed >>
        word >> outcome.cut;
    return outcome;
  }

 private:
  fs::path output_;
  pid_t pid_ = -1;
  pid_t spawned_ = -1;
};

ClientOutcome connected(long n) { return {n, 0, 0, 0, 0}; }
ClientOutcome refused(long n) { return {0, n, 0, 0, 0}; }
ClientOutcome timedOut(long n) { return {0, 0, n, 0, 0}; }
ClientOutcome cut(long n) { return {0, 0, 0, 0, n}; }

class NetfilterDaemonFixture : public ::testing::Test {
 protected:
  // Whether the filter runs with the kernel fast path.
  virtual bool withFastPath() const = 0;
  // Started as the unit starts it, naming no cgroup: the kernel's programs attach where the filter
  // finds the hierarchy's root.
  bool asTheUnitStartsIt_ = false;
  // Started where cgroup2 is mounted on /sys/fs/cgroup, as on a desktop; off, the filter's
  // namespace shows no hierarchy at all.
  bool onADesktopsCgroupMount_ = true;

  void SetUp() override {
    if (std::optional<std::string> why = testing::netfilterDaemonUnavailable()) GTEST_SKIP() << *why;
    if (withFastPath()) {
      if (!ConnectFastPath::built()) GTEST_SKIP() << "the kernel fast path was not built (no clang, bpftool or libbpf)";
      cgroup_.emplace(folder_.path(), "filter");
      if (!cgroup_->valid()) GTEST_SKIP() << "this machine has no cgroup v2 hierarchy to put the clients in";
    }
    namespaces_.emplace();
    ASSERT_TRUE(namespaces_->ok()) << namespaces_->error();
    if (auto missing = testing::netfilterMissingIn(namespaces_->client.name())) {
      GTEST_SKIP() << "the kernel lacks what the netfilter host needs: " << *missing;
    }
    server_.emplace(namespaces_->server.name(), serverAddress, serverPort);
    ASSERT_TRUE(server_->ok()) << "the test server could not listen in its namespace";

    // The programs are copies in a folder only root may change, as the identity checks want.
    programA = folder_ / "bin" / "connect-a";
    programB = folder_ / "bin" / "connect-b";
    testing::installCopies(folder_.path(), {programA, programB}, CORVANE_TEST_CONNECT_EXECUTABLE);
  }

  void TearDown() override {
    app_.reset();
    daemon_.reset();
    server_.reset();
    namespaces_.reset();
    cgroup_.reset();
  }

  fs::path clientCgroup() const { return cgroup_ ? cgroup_->path() : fs::path(); }

  // Writes the rules the daemon starts with (before startDaemon).
  void writeRules(const std::vector<Rule>& rules) { testing::writeStartingRules(folder_ / "filter", rules); }

  // Starts the filter in the client namespace and waits until it judges; registers the test as
  // the application that answers prompts.
  void startDaemon(std::vector<std::string> environment = {}, std::vector<std::string> wrapper = {}) {
    // The fast path is the filter's default: one way leaves the setting out, the other turns it off.
    if (withFastPath()) {
      if (!asTheUnitStartsIt_) environment.push_back("CORVANE_FAST_PATH_CGROUP=" + cgroup_->seenByTheFilter().string());
    } else {
      environment.push_back("CORVANE_FAST_PATH=off");
    }
    if (onADesktopsCgroupMount_) {
      std::vector<std::string> mount = testing::desktopCgroupMount();
      wrapper.insert(wrapper.begin(), mount.begin(), mount.end());
    }
    if (!daemon_) {
      daemon_.emplace(folder_ / "filter",
                      FilterDaemon::Options{"netfilter", namespaces_->client.name(), std::move(environment),
                                            CORVANE_INSTALLED_FILTER_EXECUTABLE, false, std::move(wrapper)});
      testing::declareApplication(*daemon_);
    } else {
      daemon_->start();
    }
    ASSERT_GT(daemon_->pid, 0);
    // Each start of the daemon's adds its own line to the one log.
    ASSERT_TRUE(waitForLog("filter started", ++starts_)) << daemon_->log();
    ASSERT_NE(daemon_->log().find("filter host backend: netfilter"), std::string::npos) << daemon_->log();
    if (withFastPath()) {
      ASSERT_TRUE(waitForLog("kernel fast path loaded", starts_)) << daemon_->log();
    } else {
      ASSERT_EQ(daemon_->log().find("kernel fast path loaded"), std::string::npos) << daemon_->log();
    }
    // The filter finds the other end of a connection in its own network namespace, so the
    // test connects from there.
    ASSERT_TRUE(testing::insideNamespace(namespaces_->client.name(), [&] {
      app_.emplace(daemon_->serviceSocket());
      return true;
    }));
    ASSERT_EQ(app_->call("registerWithReply:"), json::Value(true));
  }

  bool waitForLog(std::string_view line, std::size_t occurrences = 1) {
    return daemon_->waitForLog(line, occurrences, 1000);
  }

  // A run of `program` connecting to the server: `count` connections, `inFlight` at once, each
  // given up after `timeout`; with `send`, each sends that many bytes and closes at once.
  std::unique_ptr<ClientRun> connect(const fs::path& program, const char* protocol = "tcp",
                                     std::uint16_t port = serverPort, long count = 1, long inFlight = 1,
                                     std::chrono::milliseconds timeout = 15s, std::uint16_t sourcePort = 0,
                                     std::chrono::milliseconds hold = 0ms, std::uint32_t mark = 0,
                                     std::size_t send = 0) {
    return std::make_unique<ClientRun>(
        namespaces_->client.name(), program,
        std::vector<std::string>{protocol, serverAddress, std::to_string(port), std::to_string(count),
                                 std::to_string(inFlight), std::to_string(timeout.count()), std::to_string(sourcePort),
                                 std::to_string(hold.count()), std::to_string(mark), std::to_string(send)},
        folder_ / ("client-" + std::to_string(runs_++) + ".out"), clientCgroup());
  }

  template <class... Arguments>
  ClientOutcome run(Arguments&&... arguments) {
    return outcome(*connect(std::forward<Arguments>(arguments)...));
  }

  // A run's outcome; given up when the daemon dies meanwhile, since nothing would judge its
  // connections any more (its log then shows why).
  ClientOutcome outcome(ClientRun& run) {
    return run.wait([this] {
      if (daemon_->pid <= 0 || ::waitpid(daemon_->pid, nullptr, WNOHANG) != daemon_->pid) return true;
      daemon_->pid = -1;
      ADD_FAILURE() << "the filter ended while a client ran; its log:\n" << daemon_->log();
      return false;
    });
  }

  // The prompt about a flow of `program`, once the daemon asked.
  std::optional<PromptRequest> promptFor(const fs::path& program) {
    std::optional<json::Value> event = app_->event("promptRequest:", [&](const json::Value& event) {
      auto request = json::from<PromptRequest>(event["args"][0]);
      return request && request->event.app.path == program.string();
    });
    if (!event) return std::nullopt;
    auto request = json::from<PromptRequest>((*event)["args"][0]);
    if (!request) return std::nullopt;
    return *request;
  }

  void answer(const PromptRequest& request, Verdict verdict) {
    json::Value args = json::Value::array();
    args.push_back(request.id.text());
    args.push_back(json::to(PromptDecision{verdict, RuleScope::forever, RuleGranularity::app}));
    app_->message("respondToPrompt:decision:", std::move(args));
  }

  // Changes the filter's settings as the application does.
  void changeSettings(const std::function<void(FilterSettings&)>& change) {
    json::Result<FilterSettings> settings = json::from<FilterSettings>(app_->call("fetchSettingsWithReply:"));
    ASSERT_TRUE(settings.has_value()) << settings.error().message;
    change(*settings);
    ASSERT_EQ(app_->call("updateSettings:withReply:", json::Value::array({json::to(*settings)})), json::Value(true));
  }

  // The bytes `program` sent as the traffic reports so far give them: the meter gives rates over
  // its window of 4 s, so bytes sent at once fall in one window, or in two.
  double uploadedBy(const fs::path& program) {
    double up = 0;
    for (const json::Value& event : app_->events("trafficSnapshot:")) {
      const json::Result<TrafficSnapshot> snapshot = json::from<TrafficSnapshot>(event["args"][0]);
      if (!snapshot) continue;
      for (const AppTraffic& app : snapshot->topApps) {
        if (app.path == program.string()) up += app.upBytesPerSecond * 4;
      }
    }
    return up;
  }

  static Rule pathRule(const fs::path& program, Verdict action) {
    return testing::rule(AppMatcher::path(program.string()), std::nullopt, action);
  }

  testing::TempFolder folder_;
  std::optional<testing::ClientCgroup> cgroup_;
  std::optional<NamespacePair> namespaces_;
  std::optional<testing::CountingServer> server_;
  std::optional<FilterDaemon> daemon_;
  std::optional<AppClient> app_;
  fs::path programA, programB;
  int runs_ = 0;
  std::size_t starts_ = 0;
};

class NetfilterDaemonTest : public NetfilterDaemonFixture, public ::testing::WithParamInterface<bool> {
 protected:
  bool withFastPath() const override { return GetParam(); }
};

INSTANTIATE_TEST_SUITE_P(QueueAndFastPath, NetfilterDaemonTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "FastPath" : "QueueOnly");
                         });

// A connection no rule decides waits in the kernel while the application is asked, and completes
// once allowed; the rule the answer left lets the program's next connection through unasked.
TEST_P(NetfilterDaemonTest, AConnectionIsHeldUntilThePromptIsAnsweredAndTheAnswerHolds) {
  startDaemon();
  std::unique_ptr<ClientRun> first = connect(programA);
  const std::optional<PromptRequest> prompt = promptFor(programA);
  ASSERT_TRUE(prompt.has_value()) << daemon_->log();
  EXPECT_EQ(prompt->event.remote.address, serverAddress);
  EXPECT_EQ(prompt->event.remote.port, serverPort);
  EXPECT_EQ(prompt->event.transport, TransportProtocol::tcp);
  // Held: the handshake has not reached the server and the program still waits.
  EXPECT_TRUE(first->running());
  EXPECT_EQ(server_->accepted(), 0u);

  answer(*prompt, Verdict::allow);
  EXPECT_EQ(outcome(*first), connected(1));
  EXPECT_EQ(server_->acceptedOnce(1), 1u);

  EXPECT_EQ(run(programA, "tcp", serverPort, 5, 5), connected(5));
  EXPECT_EQ(run(programA, "udp"), connected(1));
  EXPECT_EQ(server_->acceptedOnce(6), 6u);
  EXPECT_EQ(app_->count("promptRequest:"), 1u);
}

// Refused by the answer or by a rule, a TCP connection fails at once with a reset rather than
// waiting out its timeout; a UDP datagram is dropped.
TEST_P(NetfilterDaemonTest, ADeniedConnectionIsRefusedAtOnce) {
  writeRules({pathRule(programB, Verdict::deny)});
  startDaemon();
  std::unique_ptr<ClientRun> asked = connect(programA);
  const std::optional<PromptRequest> prompt = promptFor(programA);
  ASSERT_TRUE(prompt.has_value()) << daemon_->log();
  answer(*prompt, Verdict::deny);
  EXPECT_EQ(outcome(*asked), refused(1));

  EXPECT_EQ(run(programA, "tcp", serverPort, 3, 3), refused(3));
  EXPECT_EQ(run(programB), refused(1));
  EXPECT_EQ(run(programB, "udp", serverPort, 1, 1, 1500ms), timedOut(1));
  EXPECT_EQ(server_->accepted(), 0u);
  EXPECT_EQ(server_->echoed(), 0u);
  EXPECT_EQ(app_->count("promptRequest:"), 1u);
}

// No flow passes by its executable alone: copies the identity manifest names as the application and
// as a helper of the product's are judged by the rules like any program, the helper because it
// starts with a loader variable, so nothing vouches for the code its process runs; the same helper
// the filter can vouch for is judged all the same, since it runs outside its unit to a destination
// that is not its own; and a connection carrying the relays' mark that no relay registered is
// refused whatever the rules say, while the same program's unmarked connection is let through.
TEST_P(NetfilterDaemonTest, TheProductsExecutablesAndUnclaimedRelayMarksPassNoRule) {
  const auto copyOfConnect = [&](const char* name, mode_t mode) {
    const fs::path copy = folder_ / "bin" / name;
    testing::writeBytes(copy, testing::readBytes(CORVANE_TEST_CONNECT_EXECUTABLE));
    ::chmod(copy.c_str(), mode);
    return copy;
  };
  const fs::path helper = copyOfConnect("connect-helper", 0755);
  const fs::path other = copyOfConnect("connect-c", 0755);
  const fs::path etc = folder_ / "filter" / "etc" / "identities.d";
  fs::create_directories(etc);
  std::ofstream(etc / "product.json")
      << R"([{"path": ")" << programA.string()
      << R"(", "signingIdentifier": "quillot.corvane", "teamIdentifier": "QJ2HV6TW3Z"},)"
      << R"({"path": ")" << helper.string()
      << R"(", "signingIdentifier": "quillot.corvane.dnshelper", "teamIdentifier": "QJ2HV6TW3Z"}])";
  writeRules({pathRule(programA, Verdict::deny), pathRule(helper, Verdict::deny), pathRule(other, Verdict::allow)});
  startDaemon();
  EXPECT_EQ(run(programA), refused(1)) << daemon_->log();
  // Started as a preloading attacker would start it (the variable itself loads nothing here).
  ::setenv("LD_LIBRARY_PATH", (folder_ / "no-libraries").c_str(), 1);
  EXPECT_EQ(run(helper), refused(1)) << daemon_->log();
  ::unsetenv("LD_LIBRARY_PATH");
  EXPECT_EQ(server_->accepted(), 0u);
  // Named as the product's, and refused all the same.
  for (const auto& [program, signing] :
       {std::pair{programA, "quillot.corvane"}, std::pair{helper, "quillot.corvane.dnshelper"}}) {
    const std::optional<json::Value> event = app_->event("flowEvent:", [&](const json::Value& e) {
      const json::Result<FlowEvent> flow = json::from<FlowEvent>(e["args"][0]);
      return flow && flow->app.path == program.string();
    });
    ASSERT_TRUE(event.has_value()) << program << daemon_->log();
    const json::Result<FlowEvent> flow = json::from<FlowEvent>((*event)["args"][0]);
    ASSERT_TRUE(flow.has_value());
    EXPECT_EQ(flow->app.signingIdentifier, std::optional<std::string>(signing));
    EXPECT_EQ(flow->app.teamIdentifier, std::optional<std::string>("QJ2HV6TW3Z"));
    EXPECT_EQ(flow->verdict, Verdict::deny);
  }
  // Vouched for, but neither its unit nor bound for its own resolver: its rule holds.
  EXPECT_EQ(run(helper), refused(1)) << daemon_->log();
  EXPECT_EQ(server_->accepted(), 0u);

  EXPECT_EQ(run(other), connected(1)) << daemon_->log();
  // The proxy host's upstream mark, on a connection no relay made.
  const std::uint32_t relayMark = ProxyRedirectTable::Settings{}.upstreamMark;
  EXPECT_EQ(run(other, "tcp", serverPort, 1, 1, 15s, 0, 0ms, relayMark), refused(1)) << daemon_->log();
  EXPECT_EQ(server_->acceptedOnce(1), 1u);
}

// The same program at two paths is two programs: each gets its own path rule's verdict.
TEST_P(NetfilterDaemonTest, CopiesOfOneProgramAtTwoPathsFollowTheirOwnPathRules) {
  writeRules({pathRule(programA, Verdict::allow), pathRule(programB, Verdict::deny)});
  startDaemon();
  EXPECT_EQ(run(programA), connected(1));
  EXPECT_EQ(run(programB), refused(1));
  EXPECT_EQ(run(programA, "udp"), connected(1));
  EXPECT_EQ(server_->acceptedOnce(1), 1u);
  // A port the server does not serve is refused by the server itself, after the filter allowed it.
  EXPECT_EQ(run(programA, "tcp", closedPort), refused(1));
  EXPECT_EQ(app_->count("promptRequest:"), 0u);
}

// The capabilities the installed unit leaves the filter are enough to name a program of another
// user that others may only run, not read: its /proc entries (CAP_SYS_PTRACE) and the digest of
// its file (CAP_DAC_READ_SEARCH), which its identity manifest entry asks for. Without either it
// would be unsigned and the rule for its signing identifier would not match.
// The installed unit's capability bounds in setpriv's words ("-all,+net_admin,..."); empty when it
// sets none.
std::string unitBoundingSet() {
  std::ifstream unit(CORVANE_FILTER_UNIT);
  std::string line;
  std::string bounding;
  while (std::getline(unit, line)) {
    if (!line.starts_with("CapabilityBoundingSet=")) continue;
    std::istringstream names(line.substr(line.find('=') + 1));
    bounding = "-all";
    for (std::string name; names >> name;) {
      for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      bounding += ",+" + name.substr(name.starts_with("cap_") ? 4 : 0);
    }
  }
  return bounding;
}

TEST_P(NetfilterDaemonTest, UnderTheInstalledUnitsCapabilitiesTheFilterStillNamesPrograms) {
  const std::string bounding = unitBoundingSet();
  ASSERT_FALSE(bounding.empty()) << "the unit " << CORVANE_FILTER_UNIT << " sets no capability bounds";
  ASSERT_EQ(::chown(programA.c_str(), 65534, 65534), 0);
  ASSERT_EQ(::chmod(programA.c_str(), 0711), 0);
  writeRules({testing::rule(AppMatcher::signedBy("org.example.connect"), std::nullopt, Verdict::allow)});
  startDaemon({}, {"/usr/bin/setpriv", "--bounding-set=" + bounding, "--no-new-privs"});
  std::ofstream(daemon_->etc / "identities.d" / "connect.json")
      << R"([{"path": ")" << programA.string() << R"(", "sha256": ")" << testing::sha256Of(programA)
      << R"(", "signingIdentifier": "org.example.connect"}])";
  EXPECT_EQ(run(programA), connected(1)) << daemon_->log();
  EXPECT_EQ(run(programA, "udp"), connected(1));
  EXPECT_EQ(app_->count("promptRequest:"), 0u);
}

// A library upgraded under a running client leaves only a deleted file behind its mapping: under the
// unit's capabilities the filter still sees the mapped file itself (root's, unchanged) and vouches
// for the client, as it would for the application after a system upgrade.
TEST_P(NetfilterDaemonTest, UnderTheInstalledUnitsCapabilitiesAClientWhoseLibraryWasUpgradedIsVouchedFor) {
  const std::string bounding = unitBoundingSet();
  ASSERT_FALSE(bounding.empty()) << "the unit " << CORVANE_FILTER_UNIT << " sets no capability bounds";
  const fs::path library = folder_ / "upgraded-library.so";
  const fs::path system = "/usr/lib/x86_64-linux-gnu/libbrotlicommon.so.1";
  if (!fs::exists(system)) GTEST_SKIP() << system << " is not there to stand for a library";
  fs::copy_file(fs::canonical(system), library, fs::copy_options::overwrite_existing);
  ::chmod(library.c_str(), 0644);
  void* loaded = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(loaded, nullptr) << ::dlerror();
  // As dpkg upgrades: the new file is renamed over the old one, which lives on only in the mapping.
  const fs::path upgrade = library.string() + ".new";
  fs::copy_file(fs::canonical(system), upgrade, fs::copy_options::overwrite_existing);
  fs::rename(upgrade, library);
  startDaemon({}, {"/usr/bin/setpriv", "--bounding-set=" + bounding, "--no-new-privs"});
  EXPECT_EQ(daemon_->log().find("not vouched for"), std::string::npos) << daemon_->log();
  fs::remove(library);
}

// Every connection of a burst, many in flight at once, is judged before it reaches the server.
TEST_P(NetfilterDaemonTest, ABurstOfNewConnectionsIsJudgedOneByOne) {
  constexpr long burst = 10000;
  writeRules({pathRule(programA, Verdict::allow)});
  // One log line per judged flow, to count them.
  startDaemon({"CORVANE_LOG_DEBUG=1"});
  EXPECT_EQ(run(programA, "tcp", serverPort, burst, 256, 20s), connected(burst));
  // The server takes connections off its queue one poll round at a time, so on a busy machine it
  // may still be catching up when the client has finished.
  testing::eventually([&] { return server_->accepted() >= static_cast<std::uint64_t>(burst); });
  EXPECT_EQ(server_->accepted(), static_cast<std::uint64_t>(burst));
  const std::string judged = "app " + programA.string() + " team - remote " + serverAddress + ":" +
                             std::to_string(serverPort) + " verdict allow";
  std::size_t verdicts = 0;
  // The flows the kernel fast path answered are reported to the filter a little later.
  testing::eventually(
      [&] {
        const std::string log = daemon_->log();
        verdicts = 0;
        for (std::size_t at = log.find(judged); at != std::string::npos; at = log.find(judged, at + 1)) ++verdicts;
        return verdicts >= static_cast<std::size_t>(burst);
      },
      20ms);
  EXPECT_EQ(verdicts, static_cast<std::size_t>(burst));
}

// A connection is judged as itself even when it has the addresses and ports of one that just
// ended (the kernel reuses ports as soon as they are free): another program's verdict never
// carries over to it.
TEST_P(NetfilterDaemonTest, AConnectionOnTheFreshlyFreedPortsOfAnotherIsJudgedAsItself) {
  writeRules({pathRule(programA, Verdict::allow), pathRule(programB, Verdict::deny)});
  startDaemon();
  constexpr std::uint16_t sharedPort = 41000;
  EXPECT_EQ(run(programA, "tcp", serverPort, 1, 1, 15s, sharedPort), connected(1));
  EXPECT_EQ(run(programB, "tcp", serverPort, 1, 1, 15s, sharedPort), refused(1));
  EXPECT_EQ(run(programA, "tcp", serverPort, 1, 1, 15s, sharedPort), connected(1));
  EXPECT_EQ(server_->acceptedOnce(2), 2u);
}

// The network lock cuts a connection let through before it came on, as the host polls its open
// connections, and refuses new ones; lifted, connections go through again.
TEST_P(NetfilterDaemonTest, TheNetworkLockCutsOpenConnectionsAndRefusesNewOnesUntilLifted) {
  writeRules({pathRule(programA, Verdict::allow)});
  startDaemon();
  std::unique_ptr<ClientRun> open = connect(programA, "tcp", serverPort, 1, 1, 15s, 0, 20s);
  for (int attempt = 0; attempt < 1500 && server_->accepted() == 0; ++attempt) std::this_thread::sleep_for(10ms);
  ASSERT_EQ(server_->acceptedOnce(1), 1u);

  changeSettings([](FilterSettings& s) { s.networkLock = true; });
  EXPECT_EQ(outcome(*open), cut(1));
  EXPECT_EQ(run(programA), refused(1));

  changeSettings([](FilterSettings& s) { s.networkLock = false; });
  EXPECT_EQ(run(programA), connected(1));
  EXPECT_EQ(server_->acceptedOnce(2), 2u);
}

// Loopback connections pass unjudged, and no lock cuts them: the machine's own services keep
// talking to each other.
TEST_P(NetfilterDaemonTest, TheNetworkLockLeavesLoopbackConnectionsOpen) {
  testing::CountingServer local(namespaces_->client.name(), "127.0.0.1", serverPort);
  ASSERT_TRUE(local.ok());
  startDaemon();
  const auto loopback = [&](std::chrono::milliseconds hold) {
    return std::make_unique<ClientRun>(namespaces_->client.name(), programB,
                                       std::vector<std::string>{"tcp", "127.0.0.1", std::to_string(serverPort), "1",
                                                                "1", "15000", "0", std::to_string(hold.count())},
                                       folder_ / ("loopback-" + std::to_string(runs_++) + ".out"), clientCgroup());
  };
  std::unique_ptr<ClientRun> open = loopback(4s);
  for (int attempt = 0; attempt < 1500 && local.accepted() == 0; ++attempt) std::this_thread::sleep_for(10ms);
  ASSERT_EQ(local.acceptedOnce(1), 1u);

  changeSettings([](FilterSettings& s) { s.networkLock = true; });
  EXPECT_EQ(outcome(*open), connected(1));
  EXPECT_EQ(outcome(*loopback(0ms)), connected(1));
  EXPECT_EQ(app_->count("promptRequest:"), 0u);
}

// With measurement on, the bytes of a connection, read from the kernel's counters, are counted
// to its program in the traffic reports.
TEST_P(NetfilterDaemonTest, TheBytesOfAConnectionAreCountedToItsProgram) {
  writeRules({pathRule(programA, Verdict::allow)});
  startDaemon();
  changeSettings([](FilterSettings& s) { s.measureTraffic = true; });
  EXPECT_EQ(run(programA, "tcp", serverPort, 1, 1, 15s, 0, 2500ms), connected(1));
  const std::optional<json::Value> report = app_->event("trafficSnapshot:", [&](const json::Value& event) {
    json::Result<TrafficSnapshot> snapshot = json::from<TrafficSnapshot>(event["args"][0]);
    return snapshot && std::any_of(snapshot->topApps.begin(), snapshot->topApps.end(),
                                   [&](const AppTraffic& app) { return app.path == programA.string(); });
  });
  ASSERT_TRUE(report.has_value()) << daemon_->log();
  const TrafficSnapshot snapshot = json::from<TrafficSnapshot>((*report)["args"][0]).value();
  EXPECT_GT(snapshot.totalUpBytes, 0u);
  EXPECT_GT(snapshot.totalDownBytes, 0u);
  for (const AppTraffic& app : snapshot.topApps) {
    if (app.path == programA.string()) {
      EXPECT_GT(app.upBytesPerSecond, 0);
    }
  }
}

// A connection the filter judged that sends its bytes and closes before the filter's next read of
// conntrack's table is counted to its program up to its close.
TEST_P(NetfilterDaemonTest, AShortConnectionIsCountedToItsProgramUpToItsClose) {
  writeRules({pathRule(programA, Verdict::allow)});
  startDaemon();
  changeSettings([](FilterSettings& s) { s.measureTraffic = true; });
  constexpr std::size_t sent = 200000;
  EXPECT_EQ(run(programA, "tcp", serverPort, 1, 1, 15s, 0, 0ms, 0, sent), connected(1));
  const bool counted = testing::eventually([&] { return uploadedBy(programA) >= sent; }, 100ms, 15s);
  EXPECT_TRUE(counted) << "counted " << uploadedBy(programA) << " bytes; " << daemon_->log();
}

// Killed outright, the filter leaves its tables behind and nobody reads the queue: new
// connections are dropped, not let through. Started again, it judges again.
// The application's LAN scan: its probes (an empty datagram to the discard port of the on-link
// prefix's hosts) and its name queries to the gateway, sent holding the client group (the tests'
// group is the filter's own gid, root's), pass unasked, whatever the rules say of the program,
// and a deny the kernel fast path holds for the program and destination does not refuse them
// first; the same program's datagrams elsewhere, the same probes sent without the group, and a
// socket connected before it was bound (which leaves the kernel no record) are judged by the rules.
TEST_P(NetfilterDaemonTest, TheLANScansDatagramsHoldingTheClientGroupPassAndNothingElseDoes) {
  ASSERT_EQ(namespaces_->client.shell("ip route add default via " + std::string(serverAddress) + " && echo ok"),
            "ok\n");
  testing::CountingServer discard(namespaces_->server.name(), serverAddress, 9);
  testing::CountingServer names(namespaces_->server.name(), serverAddress, 53);
  ASSERT_TRUE(discard.ok() && names.ok());
  writeRules({pathRule(programB, Verdict::deny)});
  // `ip netns exec` hides the cgroup hierarchy from the filter: on the queue alone too, the
  // kernel's record of the senders watches a cgroup of the test's own, which the clients join.
  std::vector<std::string> environment;
  if (!cgroup_) {
    cgroup_.emplace(folder_.path(), "record");
    ASSERT_TRUE(cgroup_->valid()) << "this machine has no cgroup v2 hierarchy to put the clients in";
    environment.push_back("CORVANE_FAST_PATH_CGROUP=" + cgroup_->seenByTheFilter().string());
  }
  startDaemon(environment);
  ASSERT_TRUE(waitForLog("kernel connect record loaded")) << daemon_->log();
  const auto send = [&](const fs::path& program, std::uint16_t port, long group, std::uint16_t sourcePort,
                        std::chrono::milliseconds timeout = 15s) {
    ClientRun ran(namespaces_->client.name(), program,
                  {"udp", serverAddress, std::to_string(port), "1", "1", std::to_string(timeout.count()),
                   std::to_string(sourcePort), "0", "0", "0", std::to_string(group)},
                  folder_ / ("client-" + std::to_string(runs_++) + ".out"), clientCgroup());
    return outcome(ran);
  };
  // Refused (dropped, or with the fast path answered in the kernel by the rule's deny).
  EXPECT_EQ(send(programB, 9, 65534, 40010, 1500ms).connected, 0);
  EXPECT_EQ(send(programB, 53, 65534, 40013, 1500ms).connected, 0);
  for (const fs::path& program : {programA, programB}) {
    SCOPED_TRACE(program.string());
    EXPECT_EQ(send(program, 9, 0, 40009), connected(1)) << daemon_->log();
    EXPECT_EQ(send(program, 53, 0, 40053), connected(1)) << daemon_->log();
  }
  EXPECT_EQ(app_->count("promptRequest:"), 0u);
  EXPECT_EQ(send(programB, serverPort, 0, 40011, 1500ms).connected, 0);
  EXPECT_EQ(send(programB, 9, 0, 0, 1500ms).connected, 0);
  // Judged as before: the program the rules leave undecided is asked about the same.
  std::unique_ptr<ClientRun> asked =
      std::make_unique<ClientRun>(namespaces_->client.name(), programA,
                                  std::vector<std::string>{"udp", serverAddress, std::to_string(serverPort), "1", "1",
                                                           "15000", "40012", "0", "0", "0", "0"},
                                  folder_ / ("client-" + std::to_string(runs_++) + ".out"), clientCgroup());
  const std::optional<PromptRequest> prompt = promptFor(programA);
  ASSERT_TRUE(prompt.has_value()) << daemon_->log();
  EXPECT_EQ(prompt->event.remote.port, serverPort);
  answer(*prompt, Verdict::allow);
  EXPECT_EQ(outcome(*asked), connected(1));
  EXPECT_EQ(discard.echoed(), 2u);
  EXPECT_EQ(names.echoed(), 2u);
}

TEST_P(NetfilterDaemonTest, AKilledFilterLeavesNewConnectionsBlockedUntilItRunsAgain) {
  writeRules({pathRule(programA, Verdict::allow)});
  startDaemon();
  EXPECT_EQ(run(programA), connected(1));

  app_.reset();
  daemon_->kill();
  EXPECT_EQ(run(programA, "tcp", serverPort, 1, 1, 1500ms), timedOut(1));
  EXPECT_EQ(run(programB, "udp", serverPort, 1, 1, 1500ms), timedOut(1));
  EXPECT_EQ(server_->acceptedOnce(1), 1u);
  EXPECT_EQ(server_->echoed(), 0u);

  startDaemon();
  EXPECT_EQ(run(programA), connected(1));
  std::unique_ptr<ClientRun> asked = connect(programB);
  const std::optional<PromptRequest> prompt = promptFor(programB);
  ASSERT_TRUE(prompt.has_value()) << daemon_->log();
  answer(*prompt, Verdict::allow);
  EXPECT_EQ(outcome(*asked), connected(1));
  EXPECT_EQ(server_->acceptedOnce(3), 3u);
}

// Inbound port blocks: the filter runs in the namespace of a server listening on a port of its
// own, and connections come from the other namespace.
class NetfilterInboundDaemonTest : public NetfilterDaemonFixture {
 protected:
  bool withFastPath() const override { return false; }

  static constexpr std::uint16_t inboundPort = 7046;

  void listen() {
    tcp_ = testing::listenerIn(namespaces_->client.name(), "0.0.0.0", inboundPort);
    udp_ = testing::boundIn(namespaces_->client.name(), SOCK_DGRAM, "0.0.0.0", inboundPort);
    ASSERT_TRUE(tcp_ && udp_);
  }

  // "connected", "refused" or "timeout" for a connect from the other namespace.
  std::string connectFromOutside() const {
    return testing::insideNamespace(
               namespaces_->server.name(),
               [] {
                 const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
                 sockaddr_in to{};
                 to.sin_family = AF_INET;
                 to.sin_port = htons(inboundPort);
                 ::inet_pton(AF_INET, clientAddress, &to.sin_addr);
                 ::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to);
                 pollfd waiting{fd, POLLOUT, 0};
                 std::string outcome = "timeout";
                 if (::poll(&waiting, 1, 3000) == 1) {
                   int error = 0;
                   socklen_t length = sizeof error;
                   ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
                   outcome = error == 0 ? "connected" : error == ECONNREFUSED ? "refused" : std::strerror(error);
                 }
                 ::close(fd);
                 return outcome;
               })
        .value_or("no namespace");
  }

  // "refused" when a datagram from the other namespace is answered with port unreachable.
  std::string probeFromOutside() const {
    return testing::insideNamespace(namespaces_->server.name(),
                                    [] {
                                      const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
                                      sockaddr_in to{};
                                      to.sin_family = AF_INET;
                                      to.sin_port = htons(inboundPort);
                                      ::inet_pton(AF_INET, clientAddress, &to.sin_addr);
                                      std::string outcome = "silence";
                                      if (::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0 &&
                                          ::send(fd, "x", 1, 0) == 1) {
                                        pollfd waiting{fd, POLLIN, 0};
                                        char answer[8];
                                        if (::poll(&waiting, 1, 1500) == 1 &&
                                            ::recv(fd, answer, sizeof answer, 0) < 0 && errno == ECONNREFUSED) {
                                          outcome = "refused";
                                        }
                                      }
                                      ::close(fd);
                                      return outcome;
                                    })
        .value_or("no namespace");
  }

  void block(std::vector<InboundBlockList::Entry> entries) {
    json::Value list = json::Value::array();
    for (const auto& entry : entries) {
      list.push_back(json::Codec<InboundBlockList::Entry>::write(entry, json::DateForm::referenceSeconds));
    }
    ASSERT_EQ(app_->call("updateInboundBlocks:withReply:", json::Value::array({list})), json::Value(true));
  }

  // The refused attempts on the port the filter reported as inbound flows.
  std::size_t refusedInboundFlows() {
    std::size_t count = 0;
    for (const json::Value& event : app_->events("flowEvent:")) {
      const json::Result<FlowEvent> flow = json::from<FlowEvent>(event["args"][0]);
      if (flow && flow->direction == FlowDirection::inbound && flow->verdict == Verdict::deny && flow->local &&
          flow->local->port == inboundPort && flow->remote.address == serverAddress) {
        ++count;
      }
    }
    return count;
  }

  FileDescriptor tcp_, udp_;
};

TEST_F(NetfilterInboundDaemonTest, ABlockedPortIsRefusedInTheKernelShownAsAFlowAndBlockedAgainAfterARestart) {
  listen();
  startDaemon();
  changeSettings([](FilterSettings& settings) { settings.blockInbound = true; });
  block({{inboundPort, TransportProtocol::tcp, std::nullopt}, {inboundPort, TransportProtocol::udp, std::nullopt}});
  EXPECT_EQ(connectFromOutside(), "refused") << daemon_->log();
  EXPECT_EQ(probeFromOutside(), "refused") << daemon_->log();
  EXPECT_TRUE(testing::eventually([&] { return refusedInboundFlows() >= 1; }, 10ms, 5s)) << daemon_->log();

  // The module off: the port opens at once, the list kept.
  changeSettings([](FilterSettings& settings) { settings.blockInbound = false; });
  EXPECT_EQ(connectFromOutside(), "connected") << daemon_->log();
  changeSettings([](FilterSettings& settings) { settings.blockInbound = true; });
  EXPECT_EQ(connectFromOutside(), "refused") << daemon_->log();

  // Started again, the filter blocks from its own file before the application sends anything.
  app_.reset();
  daemon_->kill();
  startDaemon();
  EXPECT_EQ(connectFromOutside(), "refused") << daemon_->log();

  // Unblocked: open at once. A block of 3 s opens by itself.
  block({});
  EXPECT_EQ(connectFromOutside(), "connected") << daemon_->log();
  const auto blockedAt = std::chrono::steady_clock::now();
  block({{inboundPort, TransportProtocol::tcp, Date::now() + 3}});
  EXPECT_EQ(connectFromOutside(), "refused") << daemon_->log();
  std::this_thread::sleep_until(blockedAt + 3500ms);
  EXPECT_EQ(connectFromOutside(), "connected") << daemon_->log();
}

// The kernel fast path's own cases: the filter runs with it and its debug log names each flow the
// kernel answered, so a test can tell those from the ones the queue brought.
class NetfilterFastPathDaemonTest : public NetfilterDaemonFixture {
 protected:
  bool withFastPath() const override { return true; }

  void startLogging() { startDaemon({"CORVANE_LOG_DEBUG=1"}); }

  // Kernel-answered lines naming `app` with `verdict`. An unnamed line is no program's: a
  // kernel-answered flow is named even when its program ended before its report was read.
  std::size_t kernelLinesOf(const fs::path& app, Verdict verdict) { return verdictLines(app, verdict, true); }

  // The debug lines of the flows to the server with `verdict` of the program the log names `app`
  // (its path, or its signing identifier; empty: unnamed), answered in the kernel or judged by the
  // filter.

  // `pid`: only the lines of that process.
  std::size_t verdictLines(const fs::path& app, Verdict verdict, bool inKernel, std::optional<pid_t> pid = {}) {
    const std::string line = (pid ? "pid " + std::to_string(*pid) + " " : std::string()) + "app " + app.string() +
                             " team - remote " + serverAddress + ":" + std::to_string(serverPort) + " verdict " +
                             std::string(text(verdict));
    const std::string log = daemon_->log();
    std::size_t count = 0;
    for (std::size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) {
      const std::string_view rest = std::string_view(log).substr(at + line.size());
      const bool kernel = rest.starts_with(", answered in the kernel");
      if (kernel == inKernel) ++count;
    }
    return count;
  }

  // The flow events of `program` the application heard, with `verdict`.
  std::size_t flowEvents(const fs::path& program, Verdict verdict) {
    std::size_t count = 0;
    for (const json::Value& event : app_->events("flowEvent:")) {
      const json::Result<FlowEvent> flow = json::from<FlowEvent>(event["args"][0]);
      if (flow && flow->app.path == program.string() && flow->verdict == verdict) ++count;
    }
    return count;
  }

  // The flow events of process `pid` that name `parent` as its parent.
  std::size_t flowEventsWithParent(pid_t pid, pid_t parent) {
    std::size_t count = 0;
    for (const json::Value& event : app_->events("flowEvent:")) {
      const json::Result<FlowEvent> flow = json::from<FlowEvent>(event["args"][0]);
      if (flow && flow->pid == pid && flow->parentPID == parent) ++count;
    }
    return count;
  }

  // The daemon's log and events come over files and sockets: looked at every 20 ms.
  template <class Predicate>
  static bool poll(Predicate ready) {
    return testing::eventually(ready, 20ms);
  }

  void replaceRules(const std::vector<Rule>& rules) {
    ASSERT_EQ(app_->call("updateRules:withReply:", json::Value::array({testing::rulesPayload(rules)})),
              json::Value(true));
  }
};

// After the queue judged a program's first connection, its next ones to the same place are
// answered in the kernel (allowed ones connect, refused ones fail at once), and each still reaches
// the application as a flow event with its program and verdict.
TEST_F(NetfilterFastPathDaemonTest, DecidedFlowsAreAnsweredInTheKernelAndStillReported) {
  writeRules({pathRule(programA, Verdict::allow), pathRule(programB, Verdict::deny)});
  startLogging();
  EXPECT_EQ(run(programA), connected(1));
  EXPECT_EQ(run(programB), refused(1));
  EXPECT_EQ(run(programA, "tcp", serverPort, 5, 1), connected(5));
  EXPECT_EQ(run(programB, "tcp", serverPort, 3, 1), refused(3));
  EXPECT_EQ(server_->acceptedOnce(6), 6u);
  ASSERT_TRUE(poll([&] { return flowEvents(programA, Verdict::allow) == 6; })) << daemon_->log();
  ASSERT_TRUE(poll([&] { return flowEvents(programB, Verdict::deny) == 4; })) << daemon_->log();
  EXPECT_EQ(verdictLines(programA, Verdict::allow, false), 1u) << daemon_->log();
  EXPECT_EQ(kernelLinesOf(programA, Verdict::allow), 5u) << daemon_->log();
  EXPECT_EQ(verdictLines(programB, Verdict::deny, false), 1u) << daemon_->log();
  EXPECT_EQ(kernelLinesOf(programB, Verdict::deny), 3u) << daemon_->log();
}

// Under `ip netns exec`, whose fresh /sys shows no cgroup hierarchy, as on a machine whose first
// cgroup2 mount is a sub-cgroup's bind, the filter started as its unit starts it mounts the
// hierarchy's root for itself: both kernel programs cover every process, and a decided program's
// next connections, from a cgroup of the test's own, are answered in the kernel.
TEST_F(NetfilterFastPathDaemonTest, WithNoHierarchyInItsNamespaceTheFilterCoversEveryProcessFromTheRoot) {
  asTheUnitStartsIt_ = true;
  onADesktopsCgroupMount_ = false;
  writeRules({pathRule(programA, Verdict::allow)});
  startLogging();
  const std::string covering = "on the root of the cgroup v2 hierarchy (mounted for the filter alone)";
  EXPECT_TRUE(waitForLog("kernel fast path loaded " + covering)) << daemon_->log();
  EXPECT_TRUE(waitForLog("kernel connect record loaded " + covering)) << daemon_->log();
  EXPECT_EQ(run(programA), connected(1));
  EXPECT_EQ(run(programA, "tcp", serverPort, 5, 1), connected(5));
  ASSERT_TRUE(poll([&] { return flowEvents(programA, Verdict::allow) == 6; })) << daemon_->log();
  EXPECT_EQ(verdictLines(programA, Verdict::allow, false), 1u) << daemon_->log();
  EXPECT_EQ(kernelLinesOf(programA, Verdict::allow), 5u) << daemon_->log();
}

// On a desktop's mount (cgroup2 on /sys/fs/cgroup), the filter started as its unit starts it
// attaches both kernel programs at the hierarchy's root it finds there, mounting nothing of its own,
// and a decided program's next connections are answered in the kernel.
TEST_F(NetfilterFastPathDaemonTest, OnADesktopsCgroupMountTheFilterCoversEveryProcessFromTheRootItFinds) {
  asTheUnitStartsIt_ = true;
  writeRules({pathRule(programA, Verdict::allow)});
  startLogging();
  const std::string covering = "on the root of the cgroup v2 hierarchy (/sys/fs/cgroup)";
  EXPECT_TRUE(waitForLog("kernel fast path loaded " + covering)) << daemon_->log();
  EXPECT_TRUE(waitForLog("kernel connect record loaded " + covering)) << daemon_->log();
  EXPECT_EQ(daemon_->log().find("mounted for the filter alone"), std::string::npos) << daemon_->log();
  EXPECT_EQ(run(programA), connected(1));
  EXPECT_EQ(run(programA, "tcp", serverPort, 5, 1), connected(5));
  ASSERT_TRUE(poll([&] { return flowEvents(programA, Verdict::allow) == 6; })) << daemon_->log();
  EXPECT_EQ(verdictLines(programA, Verdict::allow, false), 1u) << daemon_->log();
  EXPECT_EQ(kernelLinesOf(programA, Verdict::allow), 5u) << daemon_->log();
}

// Programs that end at once after connecting, before the filter reads the kernel's reports of them
// (the filter is stopped meanwhile; the kernel answers without it), are still named in the log and
// the event stream, by what the filter proved when it decided for their version.
TEST_F(NetfilterFastPathDaemonTest, AProgramThatEndsBeforeItsReportIsReadIsStillNamed) {
  writeRules({pathRule(programA, Verdict::allow), pathRule(programB, Verdict::deny)});
  startLogging();
  EXPECT_EQ(run(programA), connected(1));
  EXPECT_EQ(run(programB), refused(1));
  // The filter tells the kernel of a decision after it answered the packet: one more connect each,
  // answered in the kernel, shows both decisions are there before the filter stops.
  EXPECT_EQ(run(programA), connected(1));
  EXPECT_EQ(run(programB), refused(1));
  ASSERT_TRUE(poll([&] { return kernelLinesOf(programA, Verdict::allow) == 1; })) << daemon_->log();
  ASSERT_TRUE(poll([&] { return kernelLinesOf(programB, Verdict::deny) == 1; })) << daemon_->log();
  ASSERT_EQ(::kill(daemon_->pid, SIGSTOP), 0);
  std::unique_ptr<ClientRun> allowedRun = connect(programA, "tcp", serverPort, 3, 1);
  const ClientOutcome allowed = outcome(*allowedRun);
  std::unique_ptr<ClientRun> refusedRun = connect(programB, "tcp", serverPort, 2, 1);
  const ClientOutcome refusedAgain = outcome(*refusedRun);
  ::kill(daemon_->pid, SIGCONT);
  EXPECT_EQ(allowed, connected(3));
  EXPECT_EQ(refusedAgain, refused(2));
  EXPECT_EQ(server_->acceptedOnce(5), 5u);
  // Each named with the process that connected, not the one the filter judged.
  ASSERT_TRUE(poll([&] { return verdictLines(programA, Verdict::allow, true, allowedRun->pid()) == 3; }))
      << daemon_->log();
  ASSERT_TRUE(poll([&] { return verdictLines(programB, Verdict::deny, true, refusedRun->pid()) == 2; }))
      << daemon_->log();
  ASSERT_TRUE(poll([&] { return flowEvents(programA, Verdict::allow) == 5; })) << daemon_->log();
  ASSERT_TRUE(poll([&] { return flowEvents(programB, Verdict::deny) == 4; })) << daemon_->log();
  EXPECT_EQ(verdictLines(fs::path(), Verdict::allow, true) + verdictLines(fs::path(), Verdict::deny, true), 0u)
      << daemon_->log();
  // With the parent the kernel saw as they connected (this test, which started them), though they
  // had ended before the filter read their reports.
  EXPECT_EQ(flowEventsWithParent(allowedRun->pid(), ::getpid()), 3u);
  EXPECT_EQ(flowEventsWithParent(refusedRun->pid(), ::getpid()), 2u);
}

// A change of rules forgets the kernel's answers: the next connection is judged by the new rules,
// both ways.
TEST_F(NetfilterFastPathDaemonTest, ADecisionRevokedByARuleChangeIsJudgedAnewOnTheNextConnect) {
  writeRules({pathRule(programA, Verdict::allow)});
  startLogging();
  EXPECT_EQ(run(programA), connected(1));
  EXPECT_EQ(run(programA), connected(1));
  ASSERT_TRUE(poll([&] { return kernelLinesOf(programA, Verdict::allow) == 1; })) << daemon_->log();

  // The verdict's line is written after its answer is sent: looked for until it is there.
  replaceRules({pathRule(programA, Verdict::deny)});
  EXPECT_EQ(run(programA), refused(1));
  EXPECT_TRUE(poll([&] { return verdictLines(programA, Verdict::deny, false) == 1; })) << daemon_->log();
  EXPECT_EQ(run(programA), refused(1));

  replaceRules({pathRule(programA, Verdict::allow)});
  EXPECT_EQ(run(programA), connected(1));
  EXPECT_EQ(server_->acceptedOnce(3), 3u);
  EXPECT_TRUE(poll([&] { return verdictLines(programA, Verdict::allow, false) == 2; })) << daemon_->log();
  EXPECT_EQ(verdictLines(programA, Verdict::deny, false), 1u) << daemon_->log();
  EXPECT_EQ(app_->count("promptRequest:"), 0u);
}

// The kernel tells programs apart by their file's version: a program replaced on disk at the same
// path is a program the filter has not judged, so it is asked about, however its predecessor was
// answered. Here the manifest names the first version by its digest, and a rule allows that name;
// the replacement has another digest and no rule.
TEST_F(NetfilterFastPathDaemonTest, AProgramReplacedOnDiskIsAskedAgain) {
  writeRules({testing::rule(AppMatcher::signedBy("org.example.connect"), std::nullopt, Verdict::allow)});
  startLogging();
  std::ofstream(daemon_->etc / "identities.d" / "connect.json")
      << R"([{"path": ")" << programA.string() << R"(", "sha256": ")" << testing::sha256Of(programA)
      << R"(", "signingIdentifier": "org.example.connect"}])";
  // A new manifest forgets what the kernel was told; the program is judged once that has happened.
  ASSERT_TRUE(daemon_->waitForLog("the identity manifest changed")) << daemon_->log();
  EXPECT_EQ(run(programA), connected(1)) << daemon_->log();
  EXPECT_EQ(run(programA), connected(1)) << daemon_->log();
  ASSERT_TRUE(poll([&] { return verdictLines("org.example.connect", Verdict::allow, true) == 1; })) << daemon_->log();

  // As a package upgrade replaces it: a new file renamed over the old one.
  std::string bytes = testing::readBytes(CORVANE_TEST_CONNECT_EXECUTABLE);
  bytes.push_back('\0');
  const fs::path staged = programA.string() + ".new";
  testing::writeBytes(staged, bytes);
  ::chmod(staged.c_str(), 0755);
  fs::rename(staged, programA);

  std::unique_ptr<ClientRun> asked = connect(programA);
  const std::optional<PromptRequest> prompt = promptFor(programA);
  ASSERT_TRUE(prompt.has_value()) << daemon_->log();
  EXPECT_TRUE(asked->running());
  answer(*prompt, Verdict::deny);
  EXPECT_EQ(outcome(*asked), refused(1));
  EXPECT_EQ(server_->acceptedOnce(2), 2u);
}

// Killed with answers in the kernel, the filter takes its programs with it: nothing is answered
// there any more, and the queue nobody reads drops every new connection.
TEST_F(NetfilterFastPathDaemonTest, AKilledFilterWithAnswersInTheKernelLetsNothingThrough) {
  writeRules({pathRule(programA, Verdict::allow), pathRule(programB, Verdict::deny)});
  startLogging();
  EXPECT_EQ(run(programA), connected(1));
  EXPECT_EQ(run(programA), connected(1));
  EXPECT_EQ(run(programB), refused(1));
  ASSERT_TRUE(poll([&] { return verdictLines(programA, Verdict::allow, true) == 1; })) << daemon_->log();

  app_.reset();
  daemon_->kill();
  EXPECT_EQ(run(programA, "tcp", serverPort, 1, 1, 1500ms), timedOut(1));
  // The refusal went with the filter too: the connection waits unanswered like any other.
  EXPECT_EQ(run(programB, "tcp", serverPort, 1, 1, 1500ms), timedOut(1));
  EXPECT_EQ(server_->acceptedOnce(2), 2u);
}

// A short connection the kernel let through, which sends known bytes and closes long before the
// filter's next read of conntrack's table, is counted to its program from conntrack's end events.
TEST_F(NetfilterFastPathDaemonTest, AShortConnectionLetThroughInTheKernelIsCountedToItsProgram) {
  writeRules({pathRule(programA, Verdict::allow)});
  startLogging();
  changeSettings([](FilterSettings& s) { s.measureTraffic = true; });
  EXPECT_EQ(run(programA), connected(1));
  constexpr std::size_t sent = 200000;
  EXPECT_EQ(run(programA, "tcp", serverPort, 1, 1, 15s, 0, 0ms, 0, sent), connected(1));
  ASSERT_TRUE(poll([&] { return verdictLines(programA, Verdict::allow, true) == 1; })) << daemon_->log();
  const bool counted = testing::eventually([&] { return uploadedBy(programA) >= sent; }, 100ms, 15s);
  EXPECT_TRUE(counted) << "counted " << uploadedBy(programA) << " bytes; " << daemon_->log();
}

// A connection the kernel let through that stays open is taken in, and cut by the lock, while
// other processes of its program open and close connections to the same place before the filter
// reads conntrack's table: their closes are matched to their own reports, not to the open one's.
TEST_F(NetfilterFastPathDaemonTest, AnOpenConnectionLetThroughInTheKernelIsCutByTheLockWhileShortOnesComeAndGo) {
  writeRules({pathRule(programA, Verdict::allow)});
  startLogging();
  EXPECT_EQ(run(programA), connected(1));
  std::unique_ptr<ClientRun> open = connect(programA, "tcp", serverPort, 1, 1, 15s, 0, 20s);
  ASSERT_TRUE(poll([&] { return server_->accepted() == 2; }));
  EXPECT_EQ(run(programA, "tcp", serverPort, 20, 4), connected(20));
  ASSERT_TRUE(poll([&] { return verdictLines(programA, Verdict::allow, true) == 21; })) << daemon_->log();

  changeSettings([](FilterSettings& s) { s.networkLock = true; });
  EXPECT_EQ(outcome(*open), cut(1)) << daemon_->log();
  EXPECT_EQ(server_->acceptedOnce(22), 22u);
}

// A connection the kernel let through is the filter's all the same: counted from conntrack's
// counters to its program, and cut by the network lock; with the lock on, the kernel answers
// nothing it was told before.
TEST_F(NetfilterFastPathDaemonTest, AConnectionLetThroughInTheKernelIsCountedAndCutByTheLock) {
  writeRules({pathRule(programA, Verdict::allow)});
  startLogging();
  changeSettings([](FilterSettings& s) { s.measureTraffic = true; });
  EXPECT_EQ(run(programA), connected(1));
  std::unique_ptr<ClientRun> open = connect(programA, "tcp", serverPort, 1, 1, 15s, 0, 20s);
  ASSERT_TRUE(poll([&] { return server_->accepted() == 2; }));
  ASSERT_TRUE(poll([&] { return verdictLines(programA, Verdict::allow, true) == 1; })) << daemon_->log();
  const std::optional<json::Value> report = app_->event("trafficSnapshot:", [&](const json::Value& event) {
    json::Result<TrafficSnapshot> snapshot = json::from<TrafficSnapshot>(event["args"][0]);
    return snapshot && std::any_of(snapshot->topApps.begin(), snapshot->topApps.end(), [&](const AppTraffic& app) {
             return app.path == programA.string() && app.upBytesPerSecond > 0;
           });
  });
  EXPECT_TRUE(report.has_value()) << daemon_->log();

  changeSettings([](FilterSettings& s) { s.networkLock = true; });
  EXPECT_EQ(outcome(*open), cut(1)) << daemon_->log();
  EXPECT_EQ(run(programA), refused(1));
  EXPECT_EQ(server_->acceptedOnce(2), 2u);
}

// Connections by host name, on the queue alone and with the fast path: the connecting program
// looks its name up itself before each connect, through the filter, at a resolver in the server's
// namespace, the filter's one system resolver.
class NetfilterNamedFlowDaemonTest : public NetfilterFastPathDaemonTest, public ::testing::WithParamInterface<bool> {
 protected:
  bool withFastPath() const override { return GetParam(); }

  void SetUp() override {
    NetfilterFastPathDaemonTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // An address of its own: one the answers name would read as that name, its lookups included.
    ASSERT_EQ(testing::commandOutput("ip -n " + namespaces_->server.name() + " addr add " + resolverAddress +
                                     "/24 dev cvveth && echo ok"),
              "ok\n");
    resolver_.emplace(namespaces_->server.name(), resolverAddress);
    ASSERT_TRUE(resolver_->ok()) << "the test resolver could not listen in its namespace";
    std::ofstream(folder_ / "resolv.conf") << "nameserver " << resolverAddress << "\n";
  }

  void TearDown() override {
    NetfilterFastPathDaemonTest::TearDown();
    resolver_.reset();
  }

  void startNamed() {
    startDaemon({"CORVANE_LOG_DEBUG=1", "CORVANE_RESOLV_CONF=" + (folder_ / "resolv.conf").string(),
                 "CORVANE_SYSTEMD_RESOLV_CONF=" + (folder_ / "no-resolv.conf").string()});
  }

  // One connection of program A to the server's port by `name`, looked up first (over UDP, or
  // over TCP with the query sent once the connection is open).
  ClientOutcome runTo(const std::string& name, bool lookUpOverTCP = false) {
    ClientRun client(namespaces_->client.name(), programA,
                     {"tcp", name + (lookUpOverTCP ? "@tcp:" : "@") + resolverAddress, std::to_string(serverPort)},
                     folder_ / ("client-" + std::to_string(runs_++) + ".out"), clientCgroup());
    return outcome(client);
  }

  // The debug lines of program A's flows to `name` on the server's port with `verdict`, answered
  // in the kernel or judged by the filter.
  std::size_t namedLines(const std::string& name, Verdict verdict, bool inKernel) {
    const std::string line = "app " + programA.string() + " team - remote " + name + ":" + std::to_string(serverPort) +
                             " verdict " + std::string(text(verdict));
    const std::string log = daemon_->log();
    std::size_t count = 0;
    for (std::size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) {
      const bool kernel = std::string_view(log).substr(at + line.size()).starts_with(", answered in the kernel");
      if (kernel == inKernel) ++count;
    }
    return count;
  }

  // Whether the log shows, judged by the filter and answered in the kernel, these many flows.
  bool linesAre(const std::string& name, Verdict verdict, std::size_t judged, std::size_t inKernel) {
    return poll(
        [&] { return namedLines(name, verdict, false) == judged && namedLines(name, verdict, true) == inKernel; });
  }

  static constexpr const char* resolverAddress = "10.231.0.3";
  std::optional<testing::TestResolver> resolver_;
};

INSTANTIATE_TEST_SUITE_P(QueueAndFastPath, NetfilterNamedFlowDaemonTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "FastPath" : "QueueOnly");
                         });

// A program ruled by host name: its second connection to the same name is answered in the kernel
// (looking the name up again, with the same answer, changes nothing); once the name's answer has
// ended, its next connection is judged by the queue again; and when a new answer names the
// address otherwise, the kernel's answer is forgotten at once, so the queue judges the connection
// by the new name's rule. On the queue alone every connection is judged there, to the same ends.
TEST_P(NetfilterNamedFlowDaemonTest, ANameRulesAnswerLastsInTheKernelWhileTheNamesAnswerHolds) {
  constexpr std::uint32_t ttl = 4;
  writeRules({testing::rule(AppMatcher::path(programA.string()), std::nullopt, Verdict::allow, 53),
              testing::rule(AppMatcher::path(programA.string()), HostMatcher::exact("news.example"), Verdict::allow),
              testing::rule(AppMatcher::path(programA.string()), HostMatcher::exact("other.example"), Verdict::deny)});
  resolver_->answer("news.example", serverAddress, ttl);
  startNamed();
  const std::size_t kernel = withFastPath() ? 1 : 0;

  const auto firstLookup = std::chrono::steady_clock::now();
  EXPECT_EQ(runTo("news.example"), connected(1)) << daemon_->log();
  EXPECT_EQ(runTo("news.example"), connected(1)) << daemon_->log();
  ASSERT_TRUE(linesAre("news.example", Verdict::allow, 2 - kernel, kernel)) << daemon_->log();

  // The first answer has ended: the kernel answers no more for it, though the name is the same.
  std::this_thread::sleep_until(firstLookup + std::chrono::seconds(ttl + 1));
  EXPECT_EQ(runTo("news.example"), connected(1)) << daemon_->log();
  EXPECT_EQ(runTo("news.example"), connected(1)) << daemon_->log();
  ASSERT_TRUE(linesAre("news.example", Verdict::allow, 4 - 2 * kernel, 2 * kernel)) << daemon_->log();

  // The same address under another name, whose rule refuses it, well within the last answer.
  resolver_->answer("other.example", serverAddress, 300);
  EXPECT_EQ(runTo("other.example"), refused(1)) << daemon_->log();
  EXPECT_EQ(runTo("other.example"), refused(1)) << daemon_->log();
  ASSERT_TRUE(linesAre("other.example", Verdict::deny, 2 - kernel, kernel)) << daemon_->log();
  EXPECT_EQ(server_->acceptedOnce(4), 4u);
  EXPECT_EQ(app_->count("promptRequest:"), 0u);
  EXPECT_GE(resolver_->answered(), 6u);
}

// The program connects the moment its lookup returns, and each lookup names the one address
// otherwise than the last: each connection is judged by the name its own answer gave, whether the
// kernel or the queue answers, never by the name before it.
TEST_P(NetfilterNamedFlowDaemonTest, AConnectionOpenedTheMomentItsAnswerArrivesIsJudgedByThatName) {
  writeRules({testing::rule(AppMatcher::path(programA.string()), std::nullopt, Verdict::allow, 53),
              testing::rule(AppMatcher::path(programA.string()), HostMatcher::exact("news.example"), Verdict::allow),
              testing::rule(AppMatcher::path(programA.string()), HostMatcher::exact("other.example"), Verdict::deny)});
  resolver_->answer("news.example", serverAddress, 300);
  resolver_->answer("other.example", serverAddress, 300);
  startNamed();
  constexpr int rounds = 8;
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    EXPECT_EQ(runTo("news.example"), connected(1)) << daemon_->log();
    EXPECT_EQ(runTo("other.example"), refused(1)) << daemon_->log();
  }
  EXPECT_EQ(server_->acceptedOnce(rounds), std::uint64_t{rounds});
  EXPECT_EQ(app_->count("promptRequest:"), 0u);
}

// A lookup over TCP whose query goes once the connection is open, as a program's resolver sends
// one (no Fast Open): the query reaches the filter only as the kernel's copy of the open stream,
// and the answer names the address, so the connection after it is judged by the name's rule.
TEST_P(NetfilterNamedFlowDaemonTest, ALookupOverTCPSentAfterTheHandshakeNamesTheHost) {
  writeRules({testing::rule(AppMatcher::path(programA.string()), std::nullopt, Verdict::allow, 53),
              testing::rule(AppMatcher::path(programA.string()), HostMatcher::exact("news.example"), Verdict::allow)});
  resolver_->answer("news.example", serverAddress, 300);
  startNamed();
  EXPECT_EQ(runTo("news.example", true), connected(1)) << daemon_->log();
  EXPECT_TRUE(linesAre("news.example", Verdict::allow, 1, 0)) << daemon_->log();
  EXPECT_EQ(server_->acceptedOnce(1), 1u);
  EXPECT_EQ(app_->count("promptRequest:"), 0u);
  EXPECT_GE(resolver_->answered(), 1u);
}

// Failing closed across the filter's deaths and stops: a socket the kernel fast path once let
// through, and any new connection, wait for a running filter to judge them; only switching
// protection off opens the network.

// A run of the reconnecting program (in the clients' cgroup when there is one), driven a command a
// line; each answer comes back as one line.
class ReconnectingClient {
 public:
  ReconnectingClient(const std::string& ns, const fs::path& program, const fs::path& cgroup) {
    std::vector<std::string> words;
    if (!cgroup.empty()) words = {"/bin/sh", "-c", "echo $$ > \"$0/cgroup.procs\" && exec \"$@\"", cgroup.string()};
    for (std::string word :
         {std::string("/usr/sbin/ip"), std::string("netns"), std::string("exec"), ns, program.string()}) {
      words.push_back(std::move(word));
    }
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    int input[2], output[2];
    if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    ::posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    if (::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(input[0]);
    ::close(output[1]);
    commands_ = input[1];
    answers_ = output[0];
  }
  ~ReconnectingClient() {
    if (commands_ >= 0) ::close(commands_);
    if (answers_ >= 0) ::close(answers_);
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  ReconnectingClient(const ReconnectingClient&) = delete;
  ReconnectingClient& operator=(const ReconnectingClient&) = delete;

  // The program's answer to `command`; empty when none came while a command may take.
  std::string ask(const std::string& command) {
    const std::string line = command + "\n";
    if (pid_ <= 0 || ::write(commands_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return {};
    std::string answer;
    const auto deadline = std::chrono::steady_clock::now() + testing::patience + 40s;
    while (std::chrono::steady_clock::now() < deadline) {
      if (const std::size_t end = pending_.find('\n'); end != std::string::npos) {
        answer = pending_.substr(0, end);
        pending_.erase(0, end + 1);
        return answer;
      }
      pollfd waiting{answers_, POLLIN, 0};
      if (::poll(&waiting, 1, 100) <= 0) continue;
      char chunk[256];
      const ssize_t length = ::read(answers_, chunk, sizeof chunk);
      if (length <= 0) return {};
      pending_.append(chunk, static_cast<std::size_t>(length));
    }
    return {};
  }

 private:
  pid_t pid_ = -1;
  int commands_ = -1;
  int answers_ = -1;
  std::string pending_;
};

class NetfilterFailClosedFixture : public NetfilterDaemonFixture {
 protected:
  // Nothing the rules allow listens there for the reconnecting program: the rules deny it.
  static constexpr std::uint16_t deniedPort = 7002;

  void SetUp() override {
    NetfilterDaemonFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    denied_.emplace(namespaces_->server.name(), serverAddress, deniedPort);
    ASSERT_TRUE(denied_->ok()) << "the test server could not listen on the denied port";
    programR = folder_ / "bin" / "reconnect";
    testing::writeBytes(programR, testing::readBytes(CORVANE_TEST_RECONNECT_EXECUTABLE));
    ::chmod(programR.c_str(), 0755);
  }

  void TearDown() override {
    client_.reset();
    NetfilterDaemonFixture::TearDown();
    denied_.reset();
  }

  // The reconnecting program may reach the server's port, never the denied one.
  std::vector<Rule> reconnectRules() const {
    return {testing::rule(AppMatcher::path(programR.string()), std::nullopt, Verdict::allow, serverPort),
            testing::rule(AppMatcher::path(programR.string()), std::nullopt, Verdict::deny, deniedPort)};
  }

  ReconnectingClient& client() {
    if (!client_) client_.emplace(namespaces_->client.name(), programR, clientCgroup());
    return *client_;
  }

  std::string connectCommand(const char* verb, int slot, std::uint16_t port, std::chrono::milliseconds limit) const {
    return std::string(verb) + " " + std::to_string(slot) + " " + serverAddress + " " + std::to_string(port) + " " +
           std::to_string(limit.count());
  }

  // A socket in `slot` connected to the server's port and let through: with the fast path, once
  // the queue judged the program's first connection there, the kernel answers the next and marks
  // its socket (slot 7 is the queue's). The socket's mark; "0" without the fast path.
  std::string allowedSocket(int slot) {
    EXPECT_EQ(connectToServer(7), "connected") << daemon_->log();
    std::string mark = "0";
    if (!withFastPath()) {
      EXPECT_EQ(connectToServer(slot), "connected") << daemon_->log();
      return mark;
    }
    const bool marked = testing::eventually(
        [&] {
          if (connectToServer(slot) != "connected") return false;
          mark = client().ask("mark " + std::to_string(slot));
          return !mark.empty() && mark != "0";
        },
        100ms, 15s);
    EXPECT_TRUE(marked) << "the kernel never answered the program's connection; " << daemon_->log();
    return mark;
  }

  // A new socket in `slot` connects to the server's port; counted when it did.
  std::string connectToServer(int slot) {
    std::string outcome = client().ask(connectCommand("connect", slot, serverPort, 5s));
    if (outcome == "connected") ++serverConnections_;
    return outcome;
  }

  // Whether the filter's tables hold a lease on the fast path's mark (nft lists no element whose
  // timeout ran out).
  bool fastPathLeaseHolds() const {
    return namespaces_->client.shell("nft list set inet corvane_filter fast_path_lease").find("elements =") !=
           std::string::npos;
  }

  bool filterTablesPresent() const {
    return namespaces_->client.shell("nft list tables").find("corvane_filter") != std::string::npos;
  }

  std::optional<testing::CountingServer> denied_;
  std::optional<ReconnectingClient> client_;
  fs::path programR;
  // The reconnecting program's connections the server accepted.
  std::uint64_t serverConnections_ = 0;
};

class NetfilterKilledFastPathTest : public NetfilterFailClosedFixture {
 protected:
  bool withFastPath() const override { return true; }
};

// Killed after the kernel let a socket through, the filter leaves that socket no way past the
// queue: once its lease is gone, the socket's connect elsewhere (after a disconnect with
// AF_UNSPEC) waits unanswered like a fresh socket's, while the connection let through before the
// kill still carries data both ways, so the network itself works.
TEST_F(NetfilterKilledFastPathTest, AMarkedSocketsReconnectWaitsOnceTheFilterIsKilled) {
  writeRules(reconnectRules());
  startDaemon({"CORVANE_LOG_DEBUG=1"});
  const std::string mark = allowedSocket(1);
  ASSERT_NE(mark, "0");
  ASSERT_EQ(connectToServer(2), "connected");
  EXPECT_TRUE(fastPathLeaseHolds()) << daemon_->log();

  app_.reset();
  daemon_->kill();
  // The lease lapses within seconds of the last renewal; nothing renews it now.
  ASSERT_TRUE(testing::eventually([&] { return !fastPathLeaseHolds(); }, 100ms, 15s));
  EXPECT_EQ(client().ask("mark 1"), mark) << "the socket keeps the mark it had";
  EXPECT_EQ(client().ask("acked 2 5000"), "acked") << "the connection let through before the kill";
  EXPECT_EQ(client().ask(connectCommand("reconnect", 1, deniedPort, 3s)), "timedout");
  EXPECT_EQ(client().ask(connectCommand("connect", 3, serverPort, 3s)), "timedout");
  EXPECT_EQ(denied_->accepted(), 0u);
  EXPECT_TRUE(filterTablesPresent());
}

// Stopped with SIGTERM (as `systemctl stop` or a restart, an upgrade's, stops it), the filter leaves
// its tables: a connection made while no filter runs waits, and the next filter judges it as its
// rules say. So is a socket the previous run let through that connects again in between: its
// opening, sent again after the start, is judged, never passed on the old run's mark. Each case
// runs on the queue alone and with the fast path, stopped for a while or restarted at once.
class NetfilterStopDaemonTest : public NetfilterFailClosedFixture,
                                public ::testing::WithParamInterface<std::tuple<bool, bool>> {
 protected:
  bool withFastPath() const override { return std::get<0>(GetParam()); }
  bool restartAtOnce() const { return std::get<1>(GetParam()); }
};

INSTANTIATE_TEST_SUITE_P(QueueAndFastPath, NetfilterStopDaemonTest,
                         ::testing::Combine(::testing::Bool(), ::testing::Bool()), [](const auto& info) {
                           return std::string(std::get<0>(info.param) ? "FastPath" : "Queue") +
                                  (std::get<1>(info.param) ? "Restarted" : "StoppedThenStarted");
                         });

TEST_P(NetfilterStopDaemonTest, ANewConnectionWaitsForTheNextFilterAndIsJudgedByIt) {
  std::vector<Rule> rules = reconnectRules();
  rules.push_back(pathRule(programA, Verdict::allow));
  rules.push_back(pathRule(programB, Verdict::deny));
  writeRules(rules);
  startDaemon();
  EXPECT_EQ(run(programA), connected(1));
  EXPECT_EQ(run(programB), refused(1));
  allowedSocket(1);
  const std::uint64_t acceptedBefore = 1 + serverConnections_;
  ASSERT_EQ(server_->acceptedOnce(acceptedBefore), acceptedBefore);

  app_.reset();
  ASSERT_EQ(daemon_->terminate(), 0) << daemon_->log();
  EXPECT_TRUE(filterTablesPresent()) << daemon_->log();
  std::unique_ptr<ClientRun> allowed = connect(programA, "tcp", serverPort, 1, 1, 40s);
  std::unique_ptr<ClientRun> refusedRun = connect(programB, "tcp", serverPort, 1, 1, 40s);
  if (restartAtOnce()) {
    EXPECT_EQ(client().ask(connectCommand("reconnect", 1, deniedPort, 0ms)), "timedout");
  } else {
    EXPECT_EQ(client().ask(connectCommand("reconnect", 1, deniedPort, 2s)), "timedout");
    EXPECT_TRUE(allowed->running());
    EXPECT_TRUE(refusedRun->running());
    EXPECT_EQ(server_->accepted(), acceptedBefore);
  }

  startDaemon();
  EXPECT_EQ(outcome(*allowed), connected(1)) << daemon_->log();
  EXPECT_EQ(outcome(*refusedRun), refused(1)) << daemon_->log();
  EXPECT_EQ(client().ask("wait 1 40000"), "refused") << daemon_->log();
  EXPECT_EQ(denied_->accepted(), 0u);
  EXPECT_EQ(server_->acceptedOnce(acceptedBefore + 1), acceptedBefore + 1);
}

// With the filter stopped, killed or terminated, switching protection off opens the network at
// once: the switch program takes the tables away itself. The connection that waited goes on.
class NetfilterSwitchOffDaemonTest : public NetfilterFailClosedFixture, public ::testing::WithParamInterface<bool> {
 protected:
  bool withFastPath() const override { return false; }
  bool killed() const { return GetParam(); }

  int switchProtection(const char* command) {
    SubprocessOptions options;
    options.environment = {"CORVANE_ETC_DIR=" + daemon_->etc.string()};
    const auto result = Subprocess::run(
        "/usr/sbin/ip", {"netns", "exec", namespaces_->client.name(), CORVANE_FILTER_SWITCH_EXECUTABLE, command},
        options);
    if (!result) return -1;
    EXPECT_EQ(result->errorOutput, "");
    return result->exitStatus;
  }
};

INSTANTIATE_TEST_SUITE_P(KilledAndTerminated, NetfilterSwitchOffDaemonTest, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "Killed" : "Terminated"); });

TEST_P(NetfilterSwitchOffDaemonTest, SwitchingOffWithTheFilterStoppedOpensTheNetwork) {
  writeRules({pathRule(programA, Verdict::allow)});
  startDaemon();
  EXPECT_EQ(run(programA), connected(1));

  app_.reset();
  if (killed()) {
    daemon_->kill();
  } else {
    ASSERT_EQ(daemon_->terminate(), 0) << daemon_->log();
  }
  std::unique_ptr<ClientRun> waiting = connect(programB, "tcp", serverPort, 1, 1, 40s);
  EXPECT_EQ(run(programA, "tcp", serverPort, 1, 1, 1500ms), timedOut(1));
  EXPECT_TRUE(waiting->running());

  EXPECT_EQ(switchProtection("off"), 0);
  EXPECT_FALSE(filterTablesPresent());
  EXPECT_EQ(run(programB, "tcp", serverPort, 1, 1, 1500ms), connected(1));
  EXPECT_EQ(outcome(*waiting), connected(1));
  EXPECT_EQ(server_->acceptedOnce(3), 3u);
}

}  // namespace
}  // namespace corvane
