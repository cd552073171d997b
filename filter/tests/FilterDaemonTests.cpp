// The filter executable in folders of the test's own: it starts the provider on the stand-in
// host with its control socket, answers flows injected through it, asks a registered client about
// a flow no rule decides and keeps the answer as a rule, and stops cleanly on SIGTERM, recording
// the clean stop in the run marker.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "FilterDaemonTestSupport.hpp"
#include "NetworkNamespace.hpp"
#include "RootCheck.hpp"
#include "TempFolder.hpp"
#include "corvane/platform/linux/TestSeams.hpp"
#include "corvane/shared/records/PromptRecords.hpp"

extern char** environ;

namespace corvane {
namespace {

namespace fs = std::filesystem;

using testing::AppClient;
using testing::FilterDaemon;
using testing::tcpFlow;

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

// The host is chosen by CORVANE_FILTER_BACKEND; a setting that names no host or no usable queue
// stops the daemon at once, as does the stand-in asked of the installed filter, which has none.
TEST(FilterDaemonTest, LogsItsHostBackendAndRefusesSettingsThatNameNone) {
  testing::TempFolder folder;
  {
    FilterDaemon daemon(folder.path() / "stand-in");
    ASSERT_NE(daemon.control(), nullptr);
    EXPECT_NE(daemon.log().find("filter host backend: stand-in"), std::string::npos) << daemon.log();
  }
  struct Case {
    std::string backend;
    std::vector<std::string> environment;
    std::string sentence;
    std::string executable = CORVANE_FILTER_EXECUTABLE;
  };
  const std::vector<Case> cases{
      {"pf", {}, R"(CORVANE_FILTER_BACKEND is "pf", which names no filter host; use "netfilter" or "stand-in".)"},
      {"stand-in",
       {"CORVANE_NFQUEUE=65535"},
       R"(CORVANE_NFQUEUE is "65535", which is no queue number from 0 to 65534.)"},
      {"stand-in", {"CORVANE_NFQUEUE=41a"}, R"(CORVANE_NFQUEUE is "41a", which is no queue number from 0 to 65534.)"},
      {"stand-in",
       {},
       R"(CORVANE_FILTER_BACKEND is "stand-in", which this filter does not have: the installed filter judges only )"
       "real traffic, and the stand-in host is in the test and demo build alone.",
       CORVANE_INSTALLED_FILTER_EXECUTABLE},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].sentence);
    FilterDaemon daemon(folder.path() / std::to_string(i),
                        FilterDaemon::Options{cases[i].backend, "", cases[i].environment, cases[i].executable});
    const int status = daemon.wait();
    ASSERT_TRUE(WIFEXITED(status)) << daemon.log();
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_NE(daemon.log().find(cases[i].sentence), std::string::npos) << daemon.log();
    EXPECT_EQ(daemon.log().find("filter host backend:"), std::string::npos);
  }
}

// The stand-in build's authorization check plays allow, deny or an unreachable service; any other
// value stops it rather than guess.
TEST(FilterDaemonTest, AnAuthorizationSettingThatNamesNoAnswerStopsTheStandInFilter) {
  testing::TempFolder folder;
  FilterDaemon daemon(folder.path(), FilterDaemon::Options{"stand-in", "", {"CORVANE_TEST_AUTHORIZATION=sometimes"}});
  const int status = daemon.wait();
  ASSERT_TRUE(WIFEXITED(status)) << daemon.log();
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_NE(daemon.log().find(
                R"(CORVANE_TEST_AUTHORIZATION is "sometimes", which is none of "allow", "deny" and "unavailable".)"),
            std::string::npos)
      << daemon.log();
}

// Unless the stand-in is asked for by name, a filter that cannot judge this machine's real traffic
// does not start: running unjudged, or on the stand-in, would leave the machine unfiltered while
// the user believes it filtered. Both builds of the filter behave alike; the stand-in build also
// says how tests and demo run it.
TEST(FilterDaemonTest, WithNoBackendChosenAFilterThatCannotJudgeRealTrafficDoesNotStart) {
  testing::TempFolder folder;
  std::optional<testing::NetworkNamespace> isolated;
  if (!testing::networkNamespacesUnavailable()) isolated.emplace();
  struct Case {
    const char* name;
    bool unprivileged;
    // The kernel of the filter's own namespace plays one without the queue.
    bool withoutQueue;
    std::string sentence;
  };
  const std::string cannotJudge = "The filter cannot judge this machine's connections and does not start. ";
  const std::vector<Case> cases{
      {"unprivileged", true, false, cannotJudge + "It must run as root to hold connections in the kernel."},
      {"root, kernel without the queue", false, true,
       cannotJudge + "The kernel has no netfilter queue (nfnetlink_queue)."},
  };
  const std::string standInHint = "CORVANE_FILTER_BACKEND=stand-in runs it on the stand-in host.";
  int run = 0;
  for (const Case& c : cases) {
    for (const std::string executable : {CORVANE_INSTALLED_FILTER_EXECUTABLE, CORVANE_FILTER_EXECUTABLE}) {
      SCOPED_TRACE(std::string(c.name) + ", " + executable);
      if (c.withoutQueue && !isolated) {
        std::cout << "Skipped " << c.name << ": " << *testing::networkNamespacesUnavailable() << ".\n";
        continue;
      }
      ASSERT_TRUE(!c.withoutQueue || isolated->valid()) << isolated->error();
      FilterDaemon::Options options{"", c.withoutQueue ? isolated->name() : "", {}, executable, c.unprivileged};
      if (c.withoutQueue)
        options.environment.push_back("CORVANE_NFQUEUE_PROC=" + (folder.path() / "no-queue").string());
      FilterDaemon daemon(folder.path() / std::to_string(run++), options);
      const int status = daemon.wait();
      ASSERT_TRUE(WIFEXITED(status)) << daemon.log();
      EXPECT_EQ(WEXITSTATUS(status), 1);
      const std::string log = daemon.log();
      EXPECT_NE(log.find(c.sentence), std::string::npos) << log;
      EXPECT_EQ(log.find(standInHint) != std::string::npos, executable == CORVANE_FILTER_EXECUTABLE) << log;
      EXPECT_EQ(log.find("filter host backend:"), std::string::npos) << log;
      EXPECT_FALSE(fs::exists(daemon.run / "filter-host.sock"));
      EXPECT_FALSE(fs::exists(daemon.serviceSocket()));
    }
  }
}

// The filter in the package's folder refuses, aloud, the queue file a test names to play a kernel
// without the queue: it probes the kernel's own file and starts on the real host.
TEST(FilterDaemonTest, AnInstalledFilterRefusesTheQueueFileATestNamesAndFindsTheKernelsQueue) {
  if (auto why = testing::unlessRoot("a copy of the filter in the package's folder")) GTEST_SKIP() << *why;
  if (auto why = testing::networkNamespacesUnavailable()) GTEST_SKIP() << *why;
  if (!fs::exists("/proc/net/netfilter/nfnetlink_queue")) GTEST_SKIP() << "This kernel has no netfilter queue.";
  testing::NetworkNamespace isolated;
  ASSERT_TRUE(isolated.valid()) << isolated.error();
  testing::TempFolder folder;
  struct InstalledCopy {
    fs::path folder = "/usr/libexec/corvane";
    bool madeFolder = !fs::exists(folder);
    fs::path program = folder / ("cvtest-filter-" + std::to_string(::getpid()));
    InstalledCopy() {
      fs::create_directories(folder);
      fs::copy_file(CORVANE_INSTALLED_FILTER_EXECUTABLE, program, fs::copy_options::overwrite_existing);
    }
    ~InstalledCopy() {
      std::error_code ignored;
      fs::remove(program, ignored);
      if (madeFolder) fs::remove(folder, ignored);
    }
  } installed;
  // The host left to the filter's choice, which probes for the queue. The fast path off: refused its
  // test cgroup, it would hook the whole machine's.
  FilterDaemon daemon(folder.path(), FilterDaemon::Options{"",
                                                           isolated.name(),
                                                           {"CORVANE_NFQUEUE_PROC=" + (folder / "no-queue").string(),
                                                            "CORVANE_FAST_PATH=off"},
                                                           installed.program.string()});
  ASSERT_GT(daemon.pid, 0);
  EXPECT_TRUE(daemon.waitForLog("filter started")) << daemon.log();
  const std::string log = daemon.log();
  EXPECT_NE(log.find(testseams::refusalSentence("CORVANE_NFQUEUE_PROC", "runs from /usr/libexec/corvane/")),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("The kernel has no netfilter queue"), std::string::npos) << log;
  const int status = daemon.terminate();
  ASSERT_TRUE(WIFEXITED(status)) << log;
  EXPECT_EQ(WEXITSTATUS(status), 0) << daemon.log();
}

using namespace std::chrono_literals;

TEST(FilterDaemonTest, AsksTheApplicationAboutAFlowWithoutARuleAndKeepsItsAnswer) {
  if (auto why = testing::unlessRootOwnedProgram("the identity manifest is honoured only when root owns it")) {
    GTEST_SKIP() << *why;
  }
  testing::TempFolder folder;
  FilterDaemon daemon(folder.path());
  testing::declareApplication(daemon);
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

  AppClient app(daemon.serviceSocket());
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
