// The filter executable in folders of the test's own: it starts the provider on the stand-in
// host with its control socket, answers flows injected through it, and stops cleanly on SIGTERM,
// recording the clean stop in the run marker.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "TempFolder.hpp"
#include "corvane/CrashWatch.hpp"
#include "corvane/platform/FilterHostControlClient.hpp"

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

}  // namespace
}  // namespace corvane
