// The filter executable in folders of the test's own: it starts the provider on the stand-in
// host with its control socket, answers flows injected through it, asks a registered client about
// a flow no rule decides and keeps the answer as a rule, and stops cleanly on SIGTERM, recording
// the clean stop in the run marker.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <condition_variable>
#include <mutex>

#include "TempFolder.hpp"
#include "corvane/CrashWatch.hpp"
#include "corvane/FilterProtocol.hpp"
#include "corvane/PromptRecords.hpp"
#include "corvane/platform/FilterHostControlClient.hpp"
#include "corvane/platform/IpcClient.hpp"
#include "corvane/platform/IpcLoop.hpp"
#include "corvane/platform/IpcRequester.hpp"
#include "corvane/platform/Scheduler.hpp"

extern char** environ;

namespace corvane {
namespace {

namespace fs = std::filesystem;

class FilterDaemon {
 public:
  explicit FilterDaemon(const fs::path& root) : run(root / "run"), group(root / "group"), etc(root / "etc") {
    for (const fs::path& folder : {run, group, etc}) {
      fs::create_directories(folder);
      ::chmod(folder.c_str(), 0700);
    }
    std::vector<std::string> settings{"CORVANE_RUN_DIR=" + run.string(), "CORVANE_GROUP_DIR=" + group.string(),
                                      "CORVANE_ETC_DIR=" + etc.string(),
                                      "CORVANE_SYSTEM_DIR=" + (root / "system").string()};
    std::vector<char*> env;
    for (char** item = environ; *item != nullptr; ++item) {
      const std::string_view entry(*item);
      if (!entry.starts_with("CORVANE_RUN_DIR=") && !entry.starts_with("CORVANE_GROUP_DIR=") &&
          !entry.starts_with("CORVANE_ETC_DIR=") && !entry.starts_with("CORVANE_SYSTEM_DIR=")) {
        env.push_back(*item);
      }
    }
    for (std::string& setting : settings) env.push_back(setting.data());
    env.push_back(nullptr);
    std::string program = CORVANE_FILTER_EXECUTABLE;
    char* argv[] = {program.data(), nullptr};
    if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, env.data()) != 0) pid = -1;
  }

  ~FilterDaemon() {
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }

  // The control socket once the daemon listens on it (the daemon's start-up is waited for).
  std::unique_ptr<FilterHostControlClient> control() {
    for (int attempt = 0; attempt < 300; ++attempt) {
      if (auto client = FilterHostControlClient::connectAt(run / "filter-host.sock")) return std::move(*client);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return nullptr;
  }

  // SIGTERM, then the exit status.
  int terminate() {
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
    pid = -1;
    return status;
  }

  std::optional<RunMarker> marker() const {
    std::ifstream in(group / "filter-run.json");
    std::stringstream text;
    text << in.rdbuf();
    auto decoded = json::fromText<RunMarker>(text.str());
    if (!decoded) return std::nullopt;
    return *decoded;
  }

  fs::path run, group, etc;
  pid_t pid = -1;
};

NewFlow tcpFlow(std::string address, std::uint16_t port) {
  NewFlow flow;
  flow.identifier = Uuid::random();
  flow.remoteEndpoint = FilterEndpoint{std::move(address), port};
  flow.localEndpoint = FilterEndpoint{"10.0.0.2", 40000};
  flow.socketProtocol = 6;
  return flow;
}

TEST(FilterDaemonTest, AnswersFlowsOnTheStandInHostAndStopsCleanlyOnSIGTERM) {
  testing::TempFolder folder;
  FilterDaemon daemon(folder.path());
  ASSERT_GT(daemon.pid, 0);
  std::unique_ptr<FilterHostControlClient> control = daemon.control();
  ASSERT_NE(control, nullptr);

  auto loopback = control->newFlowOfProcess(tcpFlow("127.0.0.1", 8080), ::getpid());
  ASSERT_TRUE(loopback.has_value()) << loopback.error().message;
  EXPECT_EQ(loopback->verdict, NewFlowVerdict::allow());

  // No rule and nobody to ask: denied.
  auto unknown = control->newFlowOfProcess(tcpFlow("203.0.113.9", 443), ::getpid());
  ASSERT_TRUE(unknown.has_value()) << unknown.error().message;
  EXPECT_EQ(unknown->verdict, NewFlowVerdict::drop());

  ASSERT_TRUE(daemon.marker().has_value());
  EXPECT_TRUE(daemon.marker()->running);

  const int status = daemon.terminate();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  ASSERT_TRUE(daemon.marker().has_value());
  EXPECT_FALSE(daemon.marker()->running);
  EXPECT_FALSE(fs::exists(daemon.run / "filter-host.sock"));
}

using namespace std::chrono_literals;

// A client with the application's identity on the filter's service: requests, one-way messages
// and the events pushed to it.
class AppClient {
 public:
  explicit AppClient(const fs::path& socket) {
    IpcPeerPolicy policy;
    policy.uids = {::getuid()};
    auto connection = IpcClient(loop_, policy).connectAt(socket);
    if (!connection) {
      ADD_FAILURE() << connection.error().message;
      return;
    }
    connection_ = *connection;
    requester_ = IpcRequester::start(connection_, timers_,
                                     IpcConnection::Handlers{[this](IpcMessage message) {
                                                               std::lock_guard lock(mutex_);
                                                               events_.push_back(std::move(message.body));
                                                               changed_.notify_all();
                                                             },
                                                             [](IpcCloseReason) {}});
  }
  ~AppClient() {
    if (connection_) connection_->close();
  }

  json::Value call(std::string_view method) {
    auto done = std::make_shared<std::promise<json::Value>>();
    auto reply = done->get_future();
    requester_->request(method, json::Value::array(), 10s, json::Value("no reply"),
                        [done](IpcRequester::Outcome outcome) { done->set_value(std::move(outcome.reply)); });
    return reply.get();
  }
  void message(std::string_view method, json::Value args) {
    json::Value frame = json::Value::object();
    frame["method"] = method;
    frame["args"] = std::move(args);
    connection_->send(frame);
  }
  // The first event named `name`, waiting for it as long as the daemon may take.
  std::optional<json::Value> event(std::string_view name) {
    std::unique_lock lock(mutex_);
    std::optional<json::Value> found;
    changed_.wait_for(lock, 15s, [&] {
      for (const json::Value& event : events_) {
        if (event.contains("event") && event["event"] == name) {
          found = event;
          return true;
        }
      }
      return false;
    });
    return found;
  }
  std::size_t count(std::string_view name) {
    std::lock_guard lock(mutex_);
    std::size_t n = 0;
    for (const json::Value& event : events_) n += event.contains("event") && event["event"] == name ? 1 : 0;
    return n;
  }

 private:
  IpcLoop loop_{"test.app"};
  SchedulerPtr timers_ = std::make_shared<ThreadScheduler>("test.app.timers");
  IpcConnectionPtr connection_;
  std::shared_ptr<IpcRequester> requester_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<json::Value> events_;
};

// Names this test program as the application in the daemon's identity manifest.
void declareApplication(const FilterDaemon& daemon) {
  fs::create_directories(daemon.etc / "identities.d");
  const fs::path self = fs::canonical("/proc/self/exe");
  std::ofstream(daemon.etc / "identities.d" / "corvane.json")
      << R"([{"path": ")" << self.string() << R"(", "signingIdentifier": "quillot.corvane", "teamIdentifier": "QJ2HV6TW3Z"}])";
  std::ofstream(daemon.etc / "filter.json") << R"({"ownerUID": )" << ::getuid() << "}";
}

TEST(FilterDaemonTest, AsksTheApplicationAboutAFlowWithoutARuleAndKeepsItsAnswer) {
  // The identity manifest and the programs it names must belong to root.
  struct ::stat self {};
  if (::geteuid() != 0 || ::stat("/proc/self/exe", &self) != 0 || self.st_uid != 0) {
    GTEST_SKIP() << "the identity manifest is honoured only when root owns it";
  }
  testing::TempFolder folder;
  FilterDaemon daemon(folder.path());
  declareApplication(daemon);
  ASSERT_GT(daemon.pid, 0);
  std::unique_ptr<FilterHostControlClient> control = daemon.control();
  ASSERT_NE(control, nullptr);

  // Another program opens the flow: the product's own components always pass.
  pid_t program = -1;
  char sleepPath[] = "/bin/sleep";
  char seconds[] = "60";
  char* argv[] = {sleepPath, seconds, nullptr};
  ASSERT_EQ(::posix_spawn(&program, sleepPath, nullptr, nullptr, argv, environ), 0);
  struct Reaper {
    pid_t pid;
    ~Reaper() {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  } reaper{program};

  AppClient app(daemon.run / (filterMachServiceName(std::nullopt) + ".sock"));
  ASSERT_EQ(app.call("registerWithReply:"), json::Value(true));

  const NewFlow flow = tcpFlow("203.0.113.9", 443);
  auto held = control->newFlowOfProcess(flow, program);
  ASSERT_TRUE(held.has_value()) << held.error().message;
  EXPECT_EQ(held->verdict, NewFlowVerdict::pause());

  std::optional<json::Value> prompt = app.event("promptRequest:");
  ASSERT_TRUE(prompt.has_value());
  auto request = json::from<PromptRequest>((*prompt)["args"][0]);
  ASSERT_TRUE(request.has_value()) << request.error().message;
  EXPECT_EQ(request->event.id, flow.identifier);

  json::Value args = json::Value::array();
  args.push_back(request->id.text());
  args.push_back(json::to(PromptDecision{Verdict::allow, RuleScope::forever, RuleGranularity::app}));
  app.message("respondToPrompt:decision:", std::move(args));

  const std::optional<NewFlowVerdict> resumed = control->waitForResume(flow.identifier, 15s);
  ASSERT_TRUE(resumed.has_value());
  EXPECT_EQ(*resumed, NewFlowVerdict::filterData(true, 1048576, true, 1048576));
  const std::optional<json::Value> rulesChanged = app.event("rulesChanged:");
  ASSERT_TRUE(rulesChanged.has_value());
  ASSERT_EQ((*rulesChanged)["args"][0].size(), 1u);
  EXPECT_EQ((*rulesChanged)["args"][0][0]["action"], "allow");
  EXPECT_TRUE(fs::exists(daemon.group / "rules.json"));

  // The same question again passes unasked.
  auto again = control->newFlowOfProcess(tcpFlow("203.0.113.9", 443), program);
  ASSERT_TRUE(again.has_value()) << again.error().message;
  EXPECT_EQ(again->verdict, NewFlowVerdict::filterData(true, 1048576, true, 1048576));
  EXPECT_EQ(app.count("promptRequest:"), 1u);

  const int status = daemon.terminate();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace corvane
