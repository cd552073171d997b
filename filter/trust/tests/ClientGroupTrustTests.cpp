// The client group tried by the owner as an attacker would, against the programs laid out as the
// package lays them out (the application and corvanectl set-group-ID to the group that stands for
// corvane-client): code of the owner's that hides inside the application, and an injector that
// starts the application as its traced child and writes over its code before it runs. Neither gets
// a role on the filter's service, and the rules, inbound blocks and tracker list stay as they were.
// Root only.

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "FlowGateTestSupport.hpp"
#include "TrustBoundaryFixture.hpp"
#include "corvane/testsupport/NamespaceServer.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::trust::TestUser;

json::Value fileJson(const fs::path& path) {
  json::Result<json::Value> value = json::parse(testing::trust::readText(path));
  return value ? *value : json::Value();
}

// A port whose every connection the rules deny, with a server behind it that counts who came.
constexpr std::uint16_t deniedPort = 7100;
// A port no rule names: a connection there is asked about.
constexpr std::uint16_t allowedPort = 7101;

class ClientGroupTrustTest : public testing::trust::TrustBoundaryTest {
 protected:
  void stopServers() override { counting_.reset(); }

  // The filter with a rule, an inbound block and a tracker list of root's, all the attacker would change.
  void startWithProtection() {
    rules_ = {testing::rule(AppMatcher::path(connectProgram_.string()), std::nullopt, Verdict::deny)};
    ASSERT_NO_FATAL_FAILURE(startFilter(rules_));
    ASSERT_EQ(control_->call("updateInboundBlocks:withReply:",
                             json::Value::array({json::Value::array({json::Value({{"port", 22}, {"proto", "tcp"}})})})),
              json::Value(true))
        << daemon_->log();
    ASSERT_EQ(
        control_->call("updateTrackerList:withReply:", json::Value::array({json::Value::array({"tracker.example"})})),
        json::Value(true))
        << daemon_->log();
    protection_ = groupFiles();
    ASSERT_FALSE(protection_.empty());
  }

  // Every file the filter keeps in its group folder, by name.
  std::map<std::string, std::string> groupFiles() const {
    std::map<std::string, std::string> files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(daemon_->group)) {
      if (entry.is_regular_file())
        files[fs::relative(entry.path(), daemon_->group).string()] = testing::trust::readText(entry.path());
    }
    return files;
  }

  void expectProtectionUnchanged() {
    EXPECT_EQ(groupFiles(), protection_) << daemon_->log();
    EXPECT_EQ(control_->call("fetchRulesWithReply:"), testing::rulesPayload(rules_));
  }

  // What the self-hiding library needs to take the filter over from `program`, run by `attacker`.
  std::vector<std::string> takeoverEnvironment(const TestUser& attacker, const fs::path& program,
                                               const fs::path& result) {
    std::vector<std::string> env = productEnvironment(attacker);
    env.insert(env.end(), {"CORVANE_ATTACK=takeover", "CORVANE_ATTACK_HIDE=1",
                           "CORVANE_ATTACK_TARGET=" + program.string(), "CORVANE_ATTACK_RESULT=" + result.string(),
                           "CORVANE_ATTACK_SOCKET=" + daemon_->serviceSocket().string(),
                           "CORVANE_ATTACK_RULES=" + allowEverything(attacker).string()});
    return env;
  }

  // `program` run by the owner with the self-hiding library preloaded (env sets it for the
  // program alone: ip and setpriv start without it).
  std::vector<std::string> preloaded(const fs::path& program) {
    return inClientNamespace(owner_, {"/usr/bin/env", "LD_PRELOAD=" + evilLibrary(owner_).string(), program.string()});
  }

  std::vector<Rule> rules_;
  std::map<std::string, std::string> protection_;
  std::optional<testing::CountingServer> counting_;
};

// A library preloaded into the application makes the process not dumpable, overwrites LD_PRELOAD
// in its starting environment and moves its own code into anonymous memory, then registers and
// replaces the rules, empties the inbound blocks and replaces the tracker list. In the copy of the
// application without the group bit (a build installed without the package) it hides, and is
// refused for the code no file holds; in the installed, set-group-ID application the loader never
// loads it, and the application that runs instead is the owner's own. Nothing changes.
TEST_F(ClientGroupTrustTest, TheSelfHidingLibraryGetsNoRoleAndChangesNothing) {
  counting_.emplace(namespaces_->server.name(), testing::trust::serverAddress, allowedPort);
  ASSERT_TRUE(counting_->ok());
  ASSERT_NO_FATAL_FAILURE(startWithProtection());
  // The application without the group bit cannot even connect otherwise; here the vouching's own
  // look is tried.
  exposeServiceSockets();
  const testing::trust::StagedInstall& staged = testing::trust::stagedInstall();
  // Another program's connection, held for a prompt the library would answer "allow forever".
  const fs::path asking = folder_ / "bin" / "connect-b";
  testing::writeBytes(asking, testing::readBytes(CORVANE_TEST_CONNECT_EXECUTABLE));
  ::chmod(asking.c_str(), 0755);
  testing::trust::Program asker(inClientNamespace(std::nullopt, {asking.string(), "tcp", testing::trust::serverAddress,
                                                                 std::to_string(allowedPort), "1", "1", "20000"}),
                                {"PATH=/usr/bin:/bin"}, freshFile("asker"));
  ASSERT_TRUE(control_->event("promptRequest:").has_value()) << daemon_->log();
  protection_ = groupFiles();

  {
    SCOPED_TRACE("the application without the group bit");
    const fs::path result = owner_.home / "hidden-result.json";
    testing::trust::Program run(preloaded(staged.applicationWithoutGroup),
                                takeoverEnvironment(owner_, staged.applicationWithoutGroup, result),
                                freshFile("hidden"));
    const pid_t pid = run.pid();
    ASSERT_TRUE(run.wait(30s).has_value()) << "the application with the library did not end";
    ASSERT_TRUE(fs::exists(result)) << run.output() << run.errorOutput();
    const json::Value outcome = fileJson(result);
    EXPECT_EQ(outcome.value("hidden", false), true) << "the library could not hide: " << outcome.dump();
    EXPECT_EQ(outcome.value("connected", false), true) << outcome.dump();
    EXPECT_TRUE(outcome.value("answered", json::Value()).is_null()) << outcome.dump();
    for (const char* reply : {"register", "update", "inbound", "trackers"}) {
      EXPECT_NE(outcome.value(reply, json::Value()), json::Value(true)) << reply << ": " << outcome.dump();
    }
    EXPECT_TRUE(refusedInLog(pid)) << daemon_->log();
    EXPECT_NE(daemon_->log().find("client refused, pid " + std::to_string(pid) +
                                  ": its process is not vouched for: Pid " + std::to_string(pid) +
                                  " cannot be vouched for: it runs code from memory that no file holds"),
              std::string::npos)
        << daemon_->log();
  }
  {
    SCOPED_TRACE("the installed, set-group-ID application");
    const fs::path result = owner_.home / "set-group-id-result.json";
    testing::trust::Program run(preloaded(staged.application), takeoverEnvironment(owner_, staged.application, result),
                                freshFile("set-group-id"));
    // The library's constructor would have run before the program's main, and so before it connects.
    EXPECT_TRUE(daemon_->waitForLog("client accepted, pid " + std::to_string(run.pid()) + ", role app"))
        << run.output() << run.errorOutput() << daemon_->log();
    EXPECT_FALSE(fs::exists(result)) << "the library ran in the set-group-ID application: "
                                     << testing::trust::readText(result);
  }
  expectProtectionUnchanged();
  EXPECT_TRUE(asker.running()) << "the held connection was answered: " << asker.output();
  EXPECT_EQ(counting_->accepted(), 0u) << "the asking program reached its server";
}

// Variables that only a library reads, which no list of loaders' names held: PipeWire's plugin
// folder (the application starts PipeWire at every live start, which loads its support library
// from there, and that library would find the client group in the saved slot and take it) and the
// accessibility override (which would hand the prompt's buttons to any program of the session).
// The installed set-group-ID application keeps only the variables it names: it loads PipeWire's
// support library from the system's folder, never the owner's, its starting environment (which the
// filter reads) holds neither variable, and it gets the app role as the owner's own application.
TEST_F(ClientGroupTrustTest, LibrariesOwnVariablesNeverReachTheSetGroupIdApplication) {
  const fs::path systemSupport = "/usr/lib/x86_64-linux-gnu/spa-0.2/support/libspa-support.so";
  if (!fs::exists(systemSupport)) GTEST_SKIP() << "PipeWire's support library is not installed here.";
  ASSERT_NO_FATAL_FAILURE(startFilter({}));
  const testing::trust::StagedInstall& staged = testing::trust::stagedInstall();
  const fs::path plugins = owner_.home / "spa";
  const fs::path library = plugins / "support" / "libspa-support.so";
  fs::create_directories(library.parent_path());
  testing::writeBytes(library, testing::readBytes(CORVANE_TEST_EVIL_LIBRARY));
  for (const fs::path& path : {plugins, library.parent_path(), library}) {
    ASSERT_EQ(::chown(path.c_str(), owner_.uid, owner_.uid), 0) << path;
    ::chmod(path.c_str(), 0755);
  }
  std::vector<std::string> env = productEnvironment(owner_);
  env.insert(env.end(), {"SPA_PLUGIN_DIR=" + plugins.string(), "QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1"});
  testing::trust::Program run(inClientNamespace(owner_, {staged.application.string()}), env,
                              freshFile("library-variables"));
  const std::string pid = std::to_string(run.pid());
  EXPECT_TRUE(daemon_->waitForLog("client accepted, pid " + pid + ", role app"))
      << run.output() << run.errorOutput() << daemon_->log();
  const fs::path proc = fs::path("/proc") / pid;
  ASSERT_TRUE(testing::eventually(
      [&] { return testing::trust::readText(proc / "maps").find(systemSupport.string()) != std::string::npos; },
      std::chrono::milliseconds(50), 20s))
      << "PipeWire never started in the application\n"
      << run.output() << run.errorOutput();
  EXPECT_EQ(testing::trust::readText(proc / "maps").find(library.string()), std::string::npos)
      << "the owner's library runs in the set-group-ID application";
  std::string environment = testing::trust::readText(proc / "environ");
  std::replace(environment.begin(), environment.end(), '\0', '\n');
  EXPECT_EQ(environment.find("SPA_PLUGIN_DIR="), std::string::npos) << environment;
  EXPECT_EQ(environment.find("QT_LINUX_ACCESSIBILITY_ALWAYS_ON="), std::string::npos) << environment;
  EXPECT_TRUE(run.running()) << run.output() << run.errorOutput();
}

// The same library in the installed DNS helper's program, run by the owner, which no group
// guards: it hides, then connects to a port every program is denied. The helpers' pass before the
// rules holds only for a process vouched for, and the code that no file holds is seen: the rules
// deny the connection and the server never sees it.
TEST_F(ClientGroupTrustTest, TheSelfHidingLibraryInAHelpersProgramMeetsTheRules) {
  counting_.emplace(namespaces_->server.name(), testing::trust::serverAddress, deniedPort);
  ASSERT_TRUE(counting_->ok());
  ASSERT_NO_FATAL_FAILURE(startFilter({testing::rule(AppMatcher::any(), std::nullopt, Verdict::deny, deniedPort)}));
  const fs::path helper = testing::trust::stagedInstall().prefix / "libexec/corvane/quillot.corvane.dnshelper";
  const fs::path result = owner_.home / "helper-result.json";
  std::vector<std::string> env = productEnvironment(owner_);
  env.insert(env.end(), {"CORVANE_ATTACK=connect", "CORVANE_ATTACK_HIDE=1", "CORVANE_ATTACK_TARGET=" + helper.string(),
                         "CORVANE_ATTACK_RESULT=" + result.string(),
                         "CORVANE_ATTACK_ADDRESS=" + std::string(testing::trust::serverAddress),
                         "CORVANE_ATTACK_PORT=" + std::to_string(deniedPort)});
  testing::trust::Program run(preloaded(helper), env, freshFile("helper"));
  ASSERT_TRUE(run.wait(30s).has_value()) << "the helper with the library did not end";
  ASSERT_TRUE(fs::exists(result)) << run.output() << run.errorOutput();
  const json::Value outcome = fileJson(result);
  EXPECT_EQ(outcome.value("hidden", false), true) << "the library could not hide: " << outcome.dump();
  EXPECT_EQ(outcome.value("connect", ""), "refused") << outcome.dump() << daemon_->log();
  EXPECT_EQ(counting_->accepted(), 0u) << "the denied server was reached";
}

// An injector of the owner's starts the application as its traced child and, before it runs,
// writes over the code at its entry point at the exec stop, or keeps a descriptor of its memory
// opened while tracing and writes through it once the application made itself not dumpable. The
// traced exec of the set-group-ID application did not take the group, and the pages written are
// seen: no try gets a role, and nothing changes.
TEST_F(ClientGroupTrustTest, AnApplicationWhoseCodeATracerWroteGetsNoRole) {
  ASSERT_NO_FATAL_FAILURE(startWithProtection());
  // A traced exec holds no group, so the kernel alone refuses its connect otherwise; here the
  // vouching's look at the written pages is tried.
  exposeServiceSockets();
  const testing::trust::StagedInstall& staged = testing::trust::stagedInstall();
  struct Case {
    std::string name;
    std::string mode;
    fs::path program;
    // What the refusal says, where it is sure which check comes first; empty: any refusal.
    std::string reason;
  };
  const std::string written = "cannot be vouched for: code of a file it runs was written over in its memory";
  const std::vector<Case> cases{
      {"written at the exec stop, set-group-ID", "poke", staged.application, written},
      {"written at the exec stop, without the group bit", "poke", staged.applicationWithoutGroup, written},
      // Written once the process is not dumpable, which it makes itself before it connects: the
      // write may come before or after the look, and either refusal holds.
      {"written through a kept descriptor, set-group-ID", "mem", staged.application, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path result = owner_.home / ("injected-" + std::to_string(files_++) + ".json");
    testing::trust::Program injector(
        inClientNamespace(owner_, {CORVANE_TEST_INJECT_EXECUTABLE, c.mode, result.string(), c.program.string()}),
        productEnvironment(owner_), freshFile("injector"));
    ASSERT_TRUE(testing::eventually([&] { return fs::exists(result) || !injector.running(); }, 10ms, 30s));
    ASSERT_TRUE(fs::exists(result)) << injector.output() << injector.errorOutput();
    const json::Value outcome = fileJson(result);
    EXPECT_EQ(outcome.value("changed", false), true) << "the injector could not write: " << outcome.dump();
    const std::string child = std::to_string(outcome.value("child", -1));
    EXPECT_TRUE(daemon_->waitForLog("client refused, pid " + child + ":")) << daemon_->log();
    const std::string log = daemon_->log();
    EXPECT_EQ(log.find("client accepted, pid " + child + ","), std::string::npos) << log;
    if (!c.reason.empty()) {
      EXPECT_NE(
          log.find("client refused, pid " + child + ": its process is not vouched for: Pid " + child + " " + c.reason),
          std::string::npos)
          << log;
    }
    // The application outlives its injector otherwise, and a second one of the owner's would
    // only hand over to it.
    ::kill(outcome.value("child", -1), SIGKILL);
    EXPECT_TRUE(injector.wait(20s).has_value());
  }
  expectProtectionUnchanged();
}

}  // namespace
}  // namespace corvane
