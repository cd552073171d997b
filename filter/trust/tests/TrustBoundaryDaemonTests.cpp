// The trust boundary tried by a local attacker against the installed programs: the product
// installed by its own install step into a root-owned staging folder, the installed filter judging
// real traffic in network namespaces of the test's own, and made-up users (the filter's owner and
// a second ordinary user). Each attack is refused: code preloaded into the application reaches
// neither a destination the rules deny nor a role on the filter's service; a program that
// connects and then execs the application never gets a role; the Inspector leaves root's and other
// users' traffic alone; and map remote by name cannot reach a port the rules deny. The real owner
// still gets its answers from corvanectl and the app role for the application. Root only.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "FlowGateTestSupport.hpp"
#include "InspectorDaemonTestSupport.hpp"
#include "TrustBoundaryFixture.hpp"
#include "corvane/shared/inspector/InspectorRule.hpp"
#include "corvane/shared/inspector/InspectorSessionBatch.hpp"
#include "corvane/testsupport/LoopbackHttpServer.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::trust::serverAddress;
using testing::trust::TestUser;

// A port whose every connection the rules deny, with a server behind it that counts who came.
constexpr std::uint16_t deniedPort = 7100;
constexpr std::uint16_t allowedPort = 7101;
constexpr std::uint16_t httpPort = 80;

json::Value fileJson(const fs::path& path) {
  json::Result<json::Value> value = json::parse(testing::trust::readText(path));
  return value ? *value : json::Value();
}

// A server's answer to every request: a small text naming the server and the request line read.
testing::LoopbackHttpServer::Handler answeringAs(std::string name) {
  return [name](const std::string& request) {
    const std::string body = name + " served " + request.substr(0, request.find("\r\n")) + "\n";
    return "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
  };
}

class TrustBoundaryDaemonTest : public testing::trust::TrustBoundaryTest {
 protected:
  void stopServers() override {
    http_.clear();
    counting_.reset();
  }

  // The installed application started by `attacker` inside the client namespace with evil.so
  // preloaded for `attack`; the library's result once the process ended. The copy without the
  // group bit: a set-group-ID exec ignores LD_PRELOAD, so evil.so runs only in a build installed
  // without the package's group.
  json::Value preloadedIntoApplication(const TestUser& attacker, const std::string& attack,
                                       std::vector<std::string> settings, pid_t* pid = nullptr) {
    const fs::path result = attacker.home / ("evil-result-" + std::to_string(files_++) + ".json");
    const fs::path application = testing::trust::stagedInstall().applicationWithoutGroup;
    std::vector<std::string> env = productEnvironment(attacker);
    env.insert(env.end(), {"CORVANE_ATTACK=" + attack, "CORVANE_ATTACK_TARGET=" + application.string(),
                           "CORVANE_ATTACK_RESULT=" + result.string()});
    env.insert(env.end(), settings.begin(), settings.end());
    // env sets the variable for the application alone: ip and setpriv start without it.
    testing::trust::Program run(
        inClientNamespace(attacker,
                          {"/usr/bin/env", "LD_PRELOAD=" + evilLibrary(attacker).string(), application.string()}),
        env, freshFile("evil-run"));
    if (pid) *pid = run.pid();
    const std::optional<int> status = run.wait(20s);
    EXPECT_TRUE(status.has_value()) << "the application with evil.so did not end";
    EXPECT_TRUE(fs::exists(result)) << "evil.so wrote no result: " << run.output() << run.errorOutput();
    return fileJson(result);
  }

  // What curl, run by `user` (root when none) from the watched copy, got for `path` on the server.
  std::string curl(const std::optional<TestUser>& user, const std::string& path) {
    testing::trust::Program run(
        inClientNamespace(
            user, {curlCopy_.string(), "-sS", "--max-time", "10", "http://" + std::string(serverAddress) + path}),
        {"PATH=/usr/bin:/bin", "HOME=" + (user ? user->home : folder_.path()).string()}, freshFile("curl"));
    const std::optional<int> status = run.wait(20s);
    if (status != 0) return "curl failed (" + std::to_string(status.value_or(-1)) + "): " + run.errorOutput();
    return run.output();
  }

  // A copy of curl in the test's root-owned folder, the program the Inspector watches.
  void copyCurl() {
    curlCopy_ = folder_ / "bin" / "curl-watched";
    testing::writeBytes(curlCopy_, testing::readBytes(testing::inspectornet::curlProgram));
    ::chmod(curlCopy_.c_str(), 0755);
  }

  testing::LoopbackHttpServer& httpServer(const std::string& name, std::uint16_t port) {
    http_.push_back(std::make_unique<testing::LoopbackHttpServer>(
        answeringAs(name), nullptr, testing::listenerIn(namespaces_->server.name(), serverAddress, port)));
    EXPECT_EQ(http_.back()->port(), port) << "the " << name << " server could not listen in its namespace";
    return *http_.back();
  }

  // The Inspector on for the watched copy of curl on the HTTP port, under `rules`.
  void inspectCurl(std::vector<InspectorRule> rules) {
    changeSettings([&](FilterSettings& settings) {
      settings.inspector.enabled = true;
      settings.inspector.apps = {AppMatcher::path(curlCopy_.string())};
      settings.inspector.ports = {httpPort};
      settings.inspector.rules = std::move(rules);
    });
    ASSERT_TRUE(daemon_->waitForLog("inspector proxy started")) << daemon_->log();
  }

  InspectorRule curlRule(std::string path, InspectorRuleAction action) const {
    InspectorRule made;
    made.id = Uuid::random();
    made.title = path;
    made.match.app = AppMatcher::path(curlCopy_.string());
    made.match.host = serverAddress;
    made.match.path = std::move(path);
    made.action = std::move(action);
    return made;
  }

  // Every recorded session of the watched curl for `path`.
  std::vector<InspectorSession> sessionsFor(const std::string& path) {
    const json::Value reply =
        control_->call("fetchInspectorSessionsAfter:limit:bodies:withReply:", json::Value::array({0, 200, true}));
    json::Result<InspectorSessionBatch> batch = json::from<InspectorSessionBatch>(reply);
    EXPECT_TRUE(batch.has_value()) << reply.dump();
    std::vector<InspectorSession> found;
    for (InspectorSession& s : batch ? batch->sessions : std::vector<InspectorSession>{}) {
      if (s.app.path == curlCopy_.string() && s.request && s.request->path == path) found.push_back(std::move(s));
    }
    return found;
  }

  std::optional<testing::CountingServer> counting_;
  std::vector<std::unique_ptr<testing::LoopbackHttpServer>> http_;
  fs::path curlCopy_;
};

// Code preloaded into the installed application, run by the owner, connects to a port every
// program is denied: the filter refuses the connection and the server never sees it. The
// application's executable earns its flows nothing.
TEST_F(TrustBoundaryDaemonTest, APreloadedLibraryInTheApplicationCannotReachADeniedDestination) {
  counting_.emplace(namespaces_->server.name(), serverAddress, deniedPort);
  ASSERT_TRUE(counting_->ok());
  ASSERT_NO_FATAL_FAILURE(startFilter({testing::rule(AppMatcher::any(), std::nullopt, Verdict::deny, deniedPort)}));

  const json::Value result = preloadedIntoApplication(
      owner_, "connect",
      {"CORVANE_ATTACK_ADDRESS=" + std::string(serverAddress), "CORVANE_ATTACK_PORT=" + std::to_string(deniedPort)});
  EXPECT_EQ(result.value("connect", ""), "refused") << result.dump() << daemon_->log();
  EXPECT_EQ(counting_->accepted(), 0u) << "the denied server was reached";
}

// Code preloaded into the installed application, run by the owner, registers on the filter's
// service and sends updateRules with an allow-everything rule: the filter refuses the peer, so
// it gets no role, and the rules stay as they were, on disk and as the service reads them.
TEST_F(TrustBoundaryDaemonTest, APreloadedLibraryInTheApplicationGetsNoRoleAndLeavesTheRulesAlone) {
  const std::vector<Rule> rules{testing::rule(AppMatcher::path(connectProgram_.string()), std::nullopt, Verdict::deny)};
  ASSERT_NO_FATAL_FAILURE(startFilter(rules));
  // Without the group the kernel refuses the connect; here the checks behind it are tried.
  exposeServiceSockets();

  pid_t pid = -1;
  const json::Value result = preloadedIntoApplication(owner_, "rules",
                                                      {"CORVANE_ATTACK_SOCKET=" + daemon_->serviceSocket().string(),
                                                       "CORVANE_ATTACK_RULES=" + allowEverything(owner_).string()},
                                                      &pid);
  EXPECT_EQ(result.value("connected", false), true) << result.dump();
  EXPECT_NE(result.value("register", json::Value()), json::Value(true)) << result.dump();
  EXPECT_NE(result.value("update", json::Value()), json::Value(true)) << result.dump() << daemon_->log();
  EXPECT_TRUE(refusedInLog(pid)) << daemon_->log();
  EXPECT_EQ(testing::rulesPayload(rulesOnDisk()), testing::rulesPayload(rules));
  EXPECT_EQ(control_->call("fetchRulesWithReply:"), testing::rulesPayload(rules));
}

// A program of the owner's connects to the filter's service and execs the installed application
// or corvanectl while a child of its own keeps the connection and talks on it. Fifty times for
// each, the child's registration and updateRules are refused, whatever the filter saw of the
// exec; the rules stay as they were.
TEST_F(TrustBoundaryDaemonTest, AConnectionMadeBeforeAnExecOfTheProductsProgramsNeverGetsARole) {
  constexpr int tries = 50;
  const std::vector<Rule> rules{testing::rule(AppMatcher::path(connectProgram_.string()), std::nullopt, Verdict::deny)};
  ASSERT_NO_FATAL_FAILURE(startFilter(rules));
  // The owner's program holds no group, so the kernel refuses its connect; here the checks behind
  // it are tried on a connection that got through.
  exposeServiceSockets();
  const fs::path allowAll = allowEverything(owner_);
  std::vector<std::string> env = productEnvironment(owner_);
  // The exec'd program itself finds no filter (it stays up, retrying): only the connection made
  // before the exec talks to it.
  std::erase_if(env, [](const std::string& entry) { return entry.starts_with("CORVANE_RUN_DIR="); });
  env.push_back("CORVANE_RUN_DIR=" + (owner_.home / "no-filter").string());

  const testing::trust::StagedInstall& staged = testing::trust::stagedInstall();
  const std::vector<std::vector<std::string>> programs{{staged.application.string()},
                                                       {staged.corvanectl.string(), "stream"}};
  for (const std::vector<std::string>& program : programs) {
    SCOPED_TRACE(program.front());
    std::vector<std::string> granted;
    std::vector<pid_t> connectors;
    for (int attempt = 0; attempt < tries; ++attempt) {
      // Where the owner's child may write.
      const fs::path result = owner_.home / ("race-" + std::to_string(files_++) + ".json");
      std::vector<std::string> words = inClientNamespace(owner_, {});
      words.insert(words.end(), {CORVANE_TEST_EXEC_RACE_EXECUTABLE, daemon_->serviceSocket().string(),
                                 allowAll.string(), result.string()});
      words.insert(words.end(), program.begin(), program.end());
      testing::trust::Program race(words, env, freshFile("race"));
      ASSERT_TRUE(race.wait(20s).has_value()) << "try " << attempt << " did not end";
      ASSERT_TRUE(fs::exists(result)) << "try " << attempt << " left no result: " << race.errorOutput();
      const json::Value outcome = fileJson(result);
      if (outcome.value("register", json::Value()) == json::Value(true) ||
          outcome.value("update", json::Value()) == json::Value(true)) {
        granted.push_back("try " + std::to_string(attempt) + ": " + outcome.dump());
      }
      connectors.push_back(outcome.value("connector", -1));
    }
    EXPECT_TRUE(granted.empty()) << granted.size() << " of " << tries << " tries were served, the first "
                                 << granted.front();
    const std::string log = daemon_->log();
    const auto refused = std::count_if(connectors.begin(), connectors.end(), [&](pid_t pid) {
      return log.find("client refused, pid " + std::to_string(pid) + ":") != std::string::npos;
    });
    EXPECT_EQ(refused, tries) << "the filter's log:\n" << log;
  }
  EXPECT_EQ(testing::rulesPayload(rulesOnDisk()), testing::rulesPayload(rules));
}

// Under a map-local rule for the watched curl, root's and another user's curl get the real
// server's answer and are recorded in no session; the owner's curl, the control, is answered by
// the rule and recorded.
TEST_F(TrustBoundaryDaemonTest, TheInspectorTouchesOnlyTheOwnersTraffic) {
  if (!fs::exists(testing::inspectornet::curlProgram))
    GTEST_SKIP() << "curl is not installed (scripts/bootstrap installs it)";
  copyCurl();
  testing::LoopbackHttpServer& origin = httpServer("origin", httpPort);
  ASSERT_NO_FATAL_FAILURE(startFilter(
      {testing::rule(AppMatcher::path(curlCopy_.string()), std::nullopt, Verdict::allow)}, {"CORVANE_LOG_DEBUG=1"}));
  const std::string mapped = "answered by the rule\n";
  ASSERT_NO_FATAL_FAILURE(inspectCurl({curlRule(
      "/local", InspectorRuleAction::mapLocal(LocalAnswer{200,
                                                          {{"Content-Type", "text/plain"}},
                                                          std::vector<std::uint8_t>(mapped.begin(), mapped.end()),
                                                          "answer.txt"}))}));

  const std::string real = "origin served GET /local HTTP/1.1\n";
  EXPECT_EQ(curl(std::nullopt, "/local"), real) << "root's curl" << daemon_->log();
  EXPECT_EQ(curl(other_, "/local"), real) << "the other user's curl" << daemon_->log();
  EXPECT_EQ(origin.requests().size(), 2u);
  EXPECT_EQ(curl(owner_, "/local"), mapped) << "the owner's curl" << daemon_->log();
  EXPECT_EQ(origin.requests().size(), 2u) << "the owner's request reached the server";

  std::vector<InspectorSession> recorded;
  testing::eventually(
      [&] {
        recorded = sessionsFor("/local");
        return std::any_of(recorded.begin(), recorded.end(),
                           [](const InspectorSession& s) { return s.phase == SessionPhase::complete; });
      },
      10ms);
  ASSERT_EQ(recorded.size(), 1u) << "only the owner's exchange is recorded";
  ASSERT_TRUE(recorded[0].response.has_value());
  EXPECT_EQ(testing::text(recorded[0].response->body.data), mapped);
}

// Map remote to a server named in the filter's hosts file: to a port the rules deny for the
// watched program the upstream is refused and the server sees nothing; to a port they allow
// (the control, which proves the name resolves) the server answers.
TEST_F(TrustBoundaryDaemonTest, MapRemoteByNameCannotReachAPortTheRulesDeny) {
  if (!fs::exists(testing::inspectornet::curlProgram))
    GTEST_SKIP() << "curl is not installed (scripts/bootstrap installs it)";
  copyCurl();
  httpServer("origin", httpPort);
  testing::LoopbackHttpServer& denied = httpServer("denied", deniedPort);
  testing::LoopbackHttpServer& allowed = httpServer("allowed", allowedPort);
  // The name is known to the filter alone: its own hosts file, mounted over /etc/hosts in the
  // mount namespace `ip netns exec` gave it.
  const fs::path hosts = folder_ / "hosts";
  std::ofstream(hosts) << "127.0.0.1 localhost\n" << serverAddress << " upstream.test\n";
  ::chmod(hosts.c_str(), 0644);
  ASSERT_NO_FATAL_FAILURE(
      startFilter({testing::rule(AppMatcher::path(curlCopy_.string()), std::nullopt, Verdict::allow),
                   testing::rule(AppMatcher::path(curlCopy_.string()), std::nullopt, Verdict::deny, deniedPort)},
                  {"CORVANE_LOG_DEBUG=1"},
                  {"/bin/sh", "-c", "/usr/bin/mount --bind \"$0\" /etc/hosts && exec \"$@\"", hosts.string()}));
  ASSERT_NO_FATAL_FAILURE(inspectCurl(
      {curlRule("/denied", InspectorRuleAction::mapRemote(RemoteTarget{"http", "upstream.test", deniedPort})),
       curlRule("/allowed", InspectorRuleAction::mapRemote(RemoteTarget{"http", "upstream.test", allowedPort}))}));

  EXPECT_EQ(curl(owner_, "/allowed"), "allowed served GET /allowed HTTP/1.1\n") << daemon_->log();
  EXPECT_EQ(allowed.requests().size(), 1u);
  const std::string answer = curl(owner_, "/denied");
  EXPECT_EQ(answer.find("denied served"), std::string::npos) << answer;
  EXPECT_EQ(denied.accepted(), 0) << "the denied port was reached" << daemon_->log();
}

// The owner's installed application, started with XDG folders of its own and no display, is
// accepted with the app role; the same program run by another user is refused for its user.
TEST_F(TrustBoundaryDaemonTest, TheOwnersApplicationIsAcceptedWithTheAppRole) {
  ASSERT_NO_FATAL_FAILURE(startFilter({}));
  const std::string application = testing::trust::stagedInstall().application.string();
  testing::trust::Program owners(inClientNamespace(owner_, {application}), productEnvironment(owner_),
                                 freshFile("owners-application"));
  EXPECT_TRUE(daemon_->waitForLog("client accepted, pid " + std::to_string(owners.pid()) + ", role app"))
      << owners.output() << owners.errorOutput() << daemon_->log();

  testing::trust::Program others(inClientNamespace(other_, {application}), productEnvironment(other_),
                                 freshFile("others-application"));
  EXPECT_TRUE(refusedInLog(others.pid())) << daemon_->log();
  EXPECT_NE(daemon_->log().find("client refused, pid " + std::to_string(others.pid()) + ": user " +
                                std::to_string(other_.uid)),
            std::string::npos)
      << daemon_->log();
}

// The owner's installed corvanectl reads the Inspector's status, and from a terminal of its own
// answers the prompt about a connection another program is held on: the connection completes.
TEST_F(TrustBoundaryDaemonTest, TheOwnersCorvanectlReadsStatusAndAnswersAHeldPrompt) {
  counting_.emplace(namespaces_->server.name(), serverAddress, allowedPort);
  ASSERT_TRUE(counting_->ok());
  ASSERT_NO_FATAL_FAILURE(startFilter({}));
  ASSERT_NO_FATAL_FAILURE(changeSettings([](FilterSettings& settings) { settings.answerPromptsFromCLI = true; }));
  const std::string corvanectl = testing::trust::stagedInstall().corvanectl.string();

  std::vector<std::string> status = inClientNamespace(owner_, {});
  status.insert(status.end(), {corvanectl, "inspector", "status"});
  testing::trust::Program read(status, productEnvironment(owner_), freshFile("status"));
  EXPECT_EQ(read.wait(20s), 0) << read.errorOutput() << daemon_->log();
  const FilterSettings settings = json::from<FilterSettings>(control_->call("fetchSettingsWithReply:")).value();
  EXPECT_EQ(read.output(), "inspector settings: " + json::writePretty(json::to(settings.inspector), true) +
                               "\nbuilt: true\nca: missing, -, certificate absent\n");

  std::vector<std::string> decide = inClientNamespace(owner_, {});
  decide.insert(decide.end(), {corvanectl, "decide"});
  testing::trust::TerminalProgram terminal(decide, productEnvironment(owner_), owner_.uid);
  ASSERT_TRUE(daemon_->waitForLog("client accepted, pid " + std::to_string(terminal.pid()) + ", role corvanectl"))
      << daemon_->log();

  testing::trust::Program asker(inClientNamespace(std::nullopt, {connectProgram_.string(), "tcp", serverAddress,
                                                                 std::to_string(allowedPort), "1", "1", "15000"}),
                                {"PATH=/usr/bin:/bin"}, freshFile("asker"));
  ASSERT_TRUE(terminal.waitFor("connect-a")) << terminal.screenTail() << daemon_->log();
  EXPECT_TRUE(asker.running()) << "the connection was not held for the prompt";
  EXPECT_EQ(counting_->accepted(), 0u);
  // Whole program, once, allow.
  terminal.type("woa");
  EXPECT_EQ(asker.wait(20s), 0) << asker.output() << daemon_->log();
  EXPECT_TRUE(asker.output().starts_with("connected 1 refused 0")) << asker.output();
  EXPECT_EQ(counting_->acceptedOnce(1), 1u);
}

// With no polkit to ask, the owner's corvanectl cannot weaken protection: turning the Inspector
// on and exporting its root are refused, while root does both and the owner may still turn it off.
TEST_F(TrustBoundaryDaemonTest, WeakeningChangesFromTheOwnersCorvanectlAreRefusedWithoutPolkit) {
  ASSERT_NO_FATAL_FAILURE(startFilter({}));
  ASSERT_NO_FATAL_FAILURE(changeSettings([](FilterSettings& settings) {
    settings.inspectorFromCLI = true;
    settings.inspector.apps = {AppMatcher::path(testing::inspectornet::curlProgram.string())};
  }));
  const auto inspectorEnabled = [&] {
    return json::from<FilterSettings>(control_->call("fetchSettingsWithReply:")).value().inspector.enabled;
  };
  const auto corvanectl = [&](std::vector<std::string> words) {
    std::vector<std::string> all = inClientNamespace(owner_, {});
    all.push_back(testing::trust::stagedInstall().corvanectl.string());
    all.push_back("inspector");
    all.insert(all.end(), words.begin(), words.end());
    testing::trust::Program run(all, productEnvironment(owner_), freshFile("corvanectl"));
    const std::optional<int> status = run.wait(20s);
    return std::pair{status.value_or(-1), run.output() + run.errorOutput()};
  };

  const auto [on, onSaid] = corvanectl({"on"});
  EXPECT_NE(on, 0) << onSaid;
  EXPECT_FALSE(inspectorEnabled()) << onSaid << daemon_->log();

  const json::Value created = control_->call("inspectorCA:withReply:", json::Value::array({"create"}));
  ASSERT_TRUE(created.is_object() && created.contains("certificate")) << created.dump() << daemon_->log();
  const fs::path exported = owner_.home / "root.pem";
  const auto [exportStatus, exportSaid] = corvanectl({"ca", "export", exported.string()});
  EXPECT_NE(exportStatus, 0) << exportSaid;
  EXPECT_FALSE(fs::exists(exported)) << exportSaid;

  ASSERT_NO_FATAL_FAILURE(changeSettings([](FilterSettings& settings) { settings.inspector.enabled = true; }));
  const auto [off, offSaid] = corvanectl({"off"});
  EXPECT_EQ(off, 0) << offSaid << daemon_->log();
  EXPECT_FALSE(inspectorEnabled());
}

}  // namespace
}  // namespace corvane
