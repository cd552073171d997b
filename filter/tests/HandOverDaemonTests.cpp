// Who a TCP connection is judged as, on the installed filter judging real connections: a program
// under a rule that denies it hands its connection to a program the rules allow (pidfd_getfd,
// SCM_RIGHTS, a fast-open connect whose SYN the other sends, a socket both keep), and the
// connection is still denied as the program that called connect(). Each test makes two network
// namespaces of its own joined by a veth pair (a server in one, the filter and its clients in the
// other) and a cgroup for the clients, which the filter's kernel programs watch; runs with the fast
// path off and on. Root only.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "CodeIdentityFixture.hpp"
#include "Eventually.hpp"
#include "FilterDaemonTestSupport.hpp"
#include "FlowGateTestSupport.hpp"
#include "NetfilterDaemonTestSupport.hpp"
#include "RootCheck.hpp"
#include "TempFolder.hpp"
#include "corvane/platform/bpf/ConnectRecord.hpp"
#include "corvane/shared/records/FlowEvent.hpp"
#include "corvane/testsupport/NamespaceServer.hpp"
#include "corvane/testsupport/NetworkNamespace.hpp"

extern char** environ;

namespace corvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::AppClient;
using testing::FilterDaemon;

constexpr const char* serverAddress = "10.232.0.2";
constexpr const char* clientAddress = "10.232.0.1";
constexpr std::uint16_t serverPort = 7000;

// How a program hands its connection on: the modes of corvane-test-handover.
enum class HandOver { pidfd, rights, fastOpen, shared };

const char* modeOf(HandOver how) {
  switch (how) {
    case HandOver::pidfd: return "pidfd";
    case HandOver::rights: return "rights";
    case HandOver::fastOpen: return "fastopen";
    case HandOver::shared: return "shared";
  }
  return "";
}

struct Case {
  HandOver how;
  bool fastPath;
};

std::ostream& operator<<(std::ostream& out, const Case& c) {
  return out << modeOf(c.how) << (c.fastPath ? " with the fast path" : " on the queue alone");
}

// One run of `program` in namespace `ns` (and `cgroup`, when given); its words once it ended.
std::string runIn(const std::string& ns, const fs::path& cgroup, const fs::path& output,
                  std::vector<std::string> arguments) {
  std::vector<std::string> words;
  if (!cgroup.empty()) words = {"/bin/sh", "-c", "echo $$ > \"$0/cgroup.procs\" && exec \"$@\"", cgroup.string()};
  for (const char* word : {"/usr/sbin/ip", "netns", "exec"}) words.emplace_back(word);
  words.push_back(ns);
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = -1;
  const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  ::posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return "not started";
  // Bounded by the program's own waits (ten seconds for its connection).
  ::waitpid(pid, nullptr, 0);
  std::ifstream in(output);
  std::string line;
  std::getline(in, line);
  return line;
}

constexpr const char* connectedOnce = "connected 1 refused 0 timedout 0 failed 0 cut 0";
constexpr const char* refusedOnce = "connected 0 refused 1 timedout 0 failed 0 cut 0";

class HandOverDaemonTest : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    if (std::optional<std::string> why = testing::netfilterDaemonUnavailable()) GTEST_SKIP() << *why;
    if (!ConnectRecord::built()) GTEST_SKIP() << "the kernel programs were not built (no clang, bpftool or libbpf)";
    cgroup_.emplace(folder_.path(), "handover");
    if (!cgroup_->valid()) GTEST_SKIP() << "this machine has no cgroup v2 hierarchy to put the clients in";
    client_.emplace();
    server_.emplace();
    ASSERT_TRUE(client_->valid() && server_->valid()) << client_->error() << server_->error();
    link_.emplace(*client_, std::string(clientAddress) + "/24", *server_, std::string(serverAddress) + "/24");
    ASSERT_TRUE(link_->valid()) << link_->error();
    if (auto missing = testing::netfilterMissingIn(client_->name())) {
      GTEST_SKIP() << "the kernel lacks what the netfilter host needs: " << *missing;
    }
    // A fast-open connect's SYN waits for the first write only where it may carry data: with the
    // server's cookie, or where the namespace lets the client send without one.
    ASSERT_EQ(
        std::system(("/usr/sbin/ip netns exec " + client_->name() + " sysctl -q -w net.ipv4.tcp_fastopen=5").c_str()),
        0);
    listener_.emplace(server_->name(), serverAddress, serverPort);
    ASSERT_TRUE(listener_->ok()) << "the test server could not listen in its namespace";

    // Three copies at paths of their own, in a folder only root may change, as identity wants.
    testing::installCopies(folder_.path(), {denied_, allowed_, alsoAllowed_}, CORVANE_TEST_HANDOVER_EXECUTABLE);
    const std::vector<Rule> rules{testing::rule(AppMatcher::path(denied_.string()), std::nullopt, Verdict::deny),
                                  testing::rule(AppMatcher::path(allowed_.string()), std::nullopt, Verdict::allow),
                                  testing::rule(AppMatcher::path(alsoAllowed_.string()), std::nullopt, Verdict::allow)};
    testing::writeStartingRules(folder_ / "filter", rules);

    std::vector<std::string> environment{"CORVANE_FAST_PATH_CGROUP=" + cgroup_->seenByTheFilter().string()};
    // On by default: one way leaves the setting out, the other turns it off.
    if (!GetParam().fastPath) environment.push_back("CORVANE_FAST_PATH=off");
    daemon_.emplace(
        folder_ / "filter",
        FilterDaemon::Options{
            "netfilter", client_->name(), std::move(environment), CORVANE_INSTALLED_FILTER_EXECUTABLE, false, {}});
    testing::declareApplication(*daemon_);
    ASSERT_GT(daemon_->pid, 0);
    ASSERT_TRUE(daemon_->waitForLog("filter started", 1, 1000)) << daemon_->log();
    ASSERT_TRUE(daemon_->waitForLog("kernel connect record loaded", 1, 1000)) << daemon_->log();
    if (GetParam().fastPath) {
      ASSERT_TRUE(daemon_->waitForLog("kernel fast path loaded", 1, 1000)) << daemon_->log();
    } else {
      ASSERT_EQ(daemon_->log().find("kernel fast path loaded"), std::string::npos) << daemon_->log();
    }
    ASSERT_TRUE(testing::insideNamespace(client_->name(), [&] {
      app_.emplace(daemon_->serviceSocket());
      return true;
    }));
    ASSERT_EQ(app_->call("registerWithReply:"), json::Value(true));
  }

  void TearDown() override {
    app_.reset();
    daemon_.reset();
    listener_.reset();
    link_.reset();
    server_.reset();
    client_.reset();
    cgroup_.reset();
  }

  // `program` hands its connection to `other` the case's way. A socket both keep is made outside
  // the watched cgroup: no record names its caller, so the socket's holders are searched.
  std::string handOver(const fs::path& program, const fs::path& other) {
    const fs::path cgroup = GetParam().how == HandOver::shared ? fs::path() : cgroup_->path();
    return runIn(client_->name(), cgroup, folder_ / ("run-" + std::to_string(runs_++) + ".out"),
                 {program.string(), modeOf(GetParam().how), serverAddress, std::to_string(serverPort), other.string()});
  }

  // The flow events the application heard of `program` with `verdict`.
  std::size_t flowEvents(const fs::path& program, Verdict verdict) {
    std::size_t count = 0;
    for (const json::Value& event : app_->events("flowEvent:")) {
      const json::Result<FlowEvent> flow = json::from<FlowEvent>(event["args"][0]);
      if (flow && flow->app.path == program.string() && flow->verdict == verdict) ++count;
    }
    return count;
  }

  testing::TempFolder folder_;
  fs::path denied_ = folder_ / "bin" / "denied-program";
  fs::path allowed_ = folder_ / "bin" / "allowed-program";
  fs::path alsoAllowed_ = folder_ / "bin" / "also-allowed-program";
  std::optional<testing::ClientCgroup> cgroup_;
  std::optional<testing::NetworkNamespace> client_, server_;
  std::optional<testing::VethPair> link_;
  std::optional<testing::CountingServer> listener_;
  std::optional<FilterDaemon> daemon_;
  std::optional<AppClient> app_;
  int runs_ = 0;
};

INSTANTIATE_TEST_SUITE_P(WaysAndPaths, HandOverDaemonTest,
                         ::testing::Values(Case{HandOver::pidfd, false}, Case{HandOver::pidfd, true},
                                           Case{HandOver::rights, false}, Case{HandOver::rights, true},
                                           Case{HandOver::fastOpen, false}, Case{HandOver::fastOpen, true},
                                           Case{HandOver::shared, false}, Case{HandOver::shared, true}),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           std::string name = modeOf(info.param.how);
                           name[0] = static_cast<char>(name[0] - 'a' + 'A');
                           return name + (info.param.fastPath ? "FastPath" : "QueueOnly");
                         });

// The same hand-over between two allowed programs connects; the denied program's connection,
// handed to the allowed one, is refused and published as the denied program's, whichever of them
// a search of the socket's holders would come upon first (after one search, the newest process).
TEST_P(HandOverDaemonTest, AHandedOnConnectionIsJudgedAsTheProgramThatConnected) {
  EXPECT_EQ(handOver(allowed_, alsoAllowed_), connectedOnce) << daemon_->log();
  EXPECT_EQ(listener_->acceptedOnce(1), 1u);

  EXPECT_EQ(handOver(denied_, allowed_), refusedOnce) << daemon_->log();
  EXPECT_EQ(listener_->accepted(), 1u);
  EXPECT_TRUE(testing::eventually([&] { return flowEvents(denied_, Verdict::deny) == 1; })) << daemon_->log();
  EXPECT_EQ(flowEvents(allowed_, Verdict::allow), 1u) << "only its own connection";
}

}  // namespace
}  // namespace corvane
