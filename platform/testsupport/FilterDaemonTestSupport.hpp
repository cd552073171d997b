#pragma once
// The filter executable started by a test in folders of the test's own, and a client with the
// application's identity on the filter's service. The daemon runs on the stand-in host, in the
// filter's test and demo build, unless the test puts it in a network namespace of its own: the
// real host would judge the machine's traffic.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Eventually.hpp"
#include "Undumpable.hpp"
#include "corvane/platform/Json.hpp"
#include "corvane/platform/Scheduler.hpp"
#include "corvane/platform/linux/IpcClient.hpp"
#include "corvane/platform/linux/IpcLoop.hpp"
#include "corvane/platform/linux/IpcRequester.hpp"
#include "corvane/platform/linux/ThreadScheduler.hpp"
#include "corvane/platform/sim/FilterHostControlClient.hpp"
#include "corvane/shared/protocol/FilterProtocol.hpp"
#include "corvane/shared/records/CrashWatch.hpp"

extern char** environ;

namespace corvane::testing {

class FilterDaemon {
 public:
  struct Options {
    // CORVANE_FILTER_BACKEND of the daemon; "netfilter" or empty (the daemon's own choice) only
    // together with `networkNamespace`.
    std::string backend = "stand-in";
    // A namespace under /run/netns the daemon runs in (through `ip netns exec`); empty: this one.
    std::string networkNamespace;
    // More NAME=value settings for the daemon.
    std::vector<std::string> environment;
    // The build of the filter that runs: the one with the stand-in host unless a test names the
    // installed one.
    std::string executable = CORVANE_FILTER_EXECUTABLE;
    // Runs it as nobody (through setpriv) when the test runs as root.
    bool unprivileged = false;
    // A program and its arguments that run the filter (setpriv with bounds, for example).
    std::vector<std::string> wrapper;
  };

  explicit FilterDaemon(const std::filesystem::path& root) : FilterDaemon(root, Options{}) {}

  FilterDaemon(const std::filesystem::path& root, Options options)
      : run(root / "run"),
        group(root / "group"),
        etc(root / "etc"),
        system(root / "system"),
        keychain(root / "keychain"),
        options_(std::move(options)) {
    // Unset, the backend is netfilter for a filter that runs as root.
    const bool asRoot = ::geteuid() == 0 && !options_.unprivileged;
    if ((options_.backend == "netfilter" || (options_.backend.empty() && asRoot)) &&
        options_.networkNamespace.empty()) {
      ADD_FAILURE() << "the real filter host runs only in a test's own network namespace";
      return;
    }
    for (const std::filesystem::path& folder : {run, group, etc}) {
      std::filesystem::create_directories(folder);
      ::chmod(folder.c_str(), 0700);
    }
    start();
  }

  ~FilterDaemon() { kill(); }

  FilterDaemon(const FilterDaemon&) = delete;
  FilterDaemon& operator=(const FilterDaemon&) = delete;

  // Starts the daemon again after kill() or terminate(), with the same folders.
  void start() {
    if (pid > 0) return;
    std::vector<std::string> settings{"CORVANE_RUN_DIR=" + run.string(), "CORVANE_GROUP_DIR=" + group.string(),
                                      "CORVANE_ETC_DIR=" + etc.string(), "CORVANE_SYSTEM_DIR=" + system.string(),
                                      "CORVANE_KEYCHAIN_DIR=" + keychain.string(),
                                      "CORVANE_FILTER_BACKEND=" + options_.backend, "CORVANE_LOG_STDERR=1",
                                      // Clients that are not root pass the check for weakening changes.
                                      "CORVANE_TEST_AUTHORIZATION=allow",
                                      // The test build trusts the code of a test run by a developer.
                                      "CORVANE_TRUSTED_CODE_UID=" + std::to_string(::getuid()),
                                      // The test's own group stands for corvane-client, which its
                                      // clients (this test and the programs it starts) connect with.
                                      "CORVANE_CLIENT_GID=" + std::to_string(::getgid())};
    // A setting of the test's replaces the folder given here.
    for (const std::string& given : options_.environment) {
      const std::string name = given.substr(0, given.find('=') + 1);
      std::erase_if(settings, [&](const std::string& setting) { return setting.starts_with(name); });
    }
    settings.insert(settings.end(), options_.environment.begin(), options_.environment.end());
    // An empty backend leaves the choice to the daemon.
    std::erase(settings, "CORVANE_FILTER_BACKEND=");
    std::vector<char*> env;
    for (char** item = environ; *item != nullptr; ++item) {
      const std::string_view entry(*item);
      const bool replaced = entry.starts_with("CORVANE_FILTER_BACKEND=") ||
                            std::any_of(settings.begin(), settings.end(), [&](const std::string& setting) {
                              return entry.starts_with(setting.substr(0, setting.find('=') + 1));
                            });
      if (!replaced) env.push_back(*item);
    }
    for (std::string& setting : settings) env.push_back(setting.data());
    env.push_back(nullptr);

    std::vector<std::string> words;
    if (!options_.networkNamespace.empty()) words = {"/usr/sbin/ip", "netns", "exec", options_.networkNamespace};
    if (options_.unprivileged && ::geteuid() == 0) {
      words.insert(words.end(), {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
    }
    words.insert(words.end(), options_.wrapper.begin(), options_.wrapper.end());
    words.push_back(options_.executable);
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    // Its output goes to a file of the test's, read when a test fails. It keeps none of the test's
    // other descriptors: a daemon outliving a crashed test would otherwise hold the test runner's
    // output pipe open, and the runner would wait for it instead of reporting the crash.
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    const std::string logPath = (run.parent_path() / "filter.log").string();
    ::posix_spawn_file_actions_addopen(&actions, 2, logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    ::posix_spawn_file_actions_adddup2(&actions, 2, 1);
    ::posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    if (::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), env.data()) != 0) pid = -1;
    ::posix_spawn_file_actions_destroy(&actions);
  }

  // SIGKILL: nothing of the daemon's own clean-up runs.
  void kill() {
    if (pid <= 0) return;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    pid = -1;
  }

  // The daemon's log so far (its standard error).
  std::string log() const {
    std::ifstream in(run.parent_path() / "filter.log");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // Waits until the log holds `line` at least `occurrences` times; false at once when the daemon
  // has ended meanwhile (its pid is then -1), or after `attempts` looks 10 ms apart.
  bool waitForLog(std::string_view line, std::size_t occurrences = 1, int attempts = 1500) {
    for (int attempt = 0; attempt < attempts; ++attempt) {
      const std::string text = log();
      std::size_t found = 0;
      for (std::size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++found;
      if (found >= occurrences) return true;
      if (pid > 0 && ::waitpid(pid, nullptr, WNOHANG) == pid) {
        pid = -1;
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  // The control socket once the daemon listens on it (the daemon's start-up is waited for).
  std::unique_ptr<FilterHostControlClient> control() {
    for (int attempt = 0; attempt < 300; ++attempt) {
      if (auto client = FilterHostControlClient::connectAt(run / "filter-host.sock")) return std::move(*client);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return nullptr;
  }

  // The filter's service socket, where its clients connect.
  std::filesystem::path serviceSocket() const { return run / (filterServiceNameOrDefault(std::nullopt) + ".sock"); }

  // Waits until the service socket exists (or the daemon ended); false when it never came.
  bool waitForService() const {
    for (int attempt = 0; attempt < 500; ++attempt) {
      if (std::filesystem::exists(serviceSocket())) return true;
      if (pid <= 0 || ::waitpid(pid, nullptr, WNOHANG) == pid) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  // The exit status once the daemon ends by itself; one still running after as long as a start
  // may take is killed, so a daemon that should have stopped fails the test instead of hanging it.
  int wait() {
    int status = 0;
    for (int attempt = 0; attempt < 1500; ++attempt) {
      if (::waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        return status;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    pid = -1;
    return status;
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

  std::filesystem::path run, group, etc, system, keychain;
  pid_t pid = -1;

 private:
  Options options_;
};

// A client with the application's identity on the filter's service: requests, one-way messages
// and the events pushed to it.
class AppClient {
 public:
  explicit AppClient(const std::filesystem::path& socket) {
    becomeUndumpable();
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
                                                               std::function<void(const json::Value&)> handler;
                                                               {
                                                                 std::lock_guard lock(mutex_);
                                                                 events_.push_back(message.body);
                                                                 handler = onEvent_;
                                                                 changed_.notify_all();
                                                               }
                                                               if (handler) handler(message.body);
                                                             },
                                                             [this](IpcCloseReason) {
                                                               std::lock_guard lock(mutex_);
                                                               closed_ = true;
                                                               changed_.notify_all();
                                                             }});
  }
  // The connection's handlers hold the requester, which holds the connection, until the loop has
  // run the close: waited for here, before the loop goes, so nothing is left holding itself.
  ~AppClient() {
    if (!connection_) return;
    connection_->close();
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, patience, [this] { return closed_; });
  }

  json::Value call(std::string_view method, json::Value args = json::Value::array()) {
    using namespace std::chrono_literals;
    auto done = std::make_shared<std::promise<json::Value>>();
    auto reply = done->get_future();
    requester_->request(method, std::move(args), 10s, json::Value("no reply"),
                        [done](IpcRequester::Outcome outcome) { done->set_value(std::move(outcome.reply)); });
    return reply.get();
  }
  void message(std::string_view method, json::Value args) {
    json::Value frame = json::Value::object();
    frame["method"] = method;
    frame["args"] = std::move(args);
    connection_->send(frame);
  }
  // Called with each event pushed from now on, on the client's loop (it must not block).
  void onEvent(std::function<void(const json::Value&)> handler) {
    std::lock_guard lock(mutex_);
    onEvent_ = std::move(handler);
  }
  // The first event named `name` for which `matches` holds, waiting as long as the daemon may take.
  std::optional<json::Value> event(
      std::string_view name,
      const std::function<bool(const json::Value&)>& matches = [](const json::Value&) { return true; }) {
    using namespace std::chrono_literals;
    std::unique_lock lock(mutex_);
    std::optional<json::Value> found;
    changed_.wait_for(lock, 15s, [&] {
      for (const json::Value& event : events_) {
        if (event.contains("event") && event["event"] == name && matches(event)) {
          found = event;
          return true;
        }
      }
      return false;
    });
    return found;
  }
  // Every event named `name` heard so far, in order.
  std::vector<json::Value> events(std::string_view name) {
    std::lock_guard lock(mutex_);
    std::vector<json::Value> named;
    for (const json::Value& event : events_) {
      if (event.contains("event") && event["event"] == name) named.push_back(event);
    }
    return named;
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
  std::function<void(const json::Value&)> onEvent_;
  bool closed_ = false;
};

// A new outbound TCP flow from this machine to `address`:`port`, as the stand-in host takes it.
inline NewFlow tcpFlow(std::string address, std::uint16_t port) {
  NewFlow flow;
  flow.identifier = Uuid::random();
  flow.remoteEndpoint = FilterEndpoint{std::move(address), port};
  flow.localEndpoint = FilterEndpoint{"10.0.0.2", 40000};
  flow.socketProtocol = 6;
  return flow;
}

// Names the program at `application` (this test program by default) as the application in the
// daemon's identity manifest, and the test's user as the filter's owner.
inline void declareApplication(const FilterDaemon& daemon, const std::filesystem::path& application =
                                                               std::filesystem::canonical("/proc/self/exe")) {
  std::filesystem::create_directories(daemon.etc / "identities.d");
  std::ofstream(daemon.etc / "identities.d" / "corvane.json")
      << R"([{"path": ")" << application.string()
      << R"(", "signingIdentifier": "quillot.corvane", "teamIdentifier": "QJ2HV6TW3Z"}])";
  std::ofstream(daemon.etc / "filter.json") << R"({"ownerUID": )" << ::getuid() << "}";
}

}  // namespace corvane::testing
