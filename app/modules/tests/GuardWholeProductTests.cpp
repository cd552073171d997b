// The process guard whole: the real guard daemon over a scratch root (a tmpfs in this test's own
// mount namespace, entered by chroot, the only filesystem it marks) and the application's centre
// linked to it over the real IPC, each side checking the other for real. The daemon takes this
// test for the application only by the identity manifest the test writes for it, naming this test
// program by its path and its SHA-256, in a root-owned folder of the test's own. Root only.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "CodeIdentityFixture.hpp"
#include "GuardScratchRoot.hpp"
#include "QtTestSupport.hpp"
#include "RootCheck.hpp"
#include "TempFolder.hpp"
#include "Undumpable.hpp"
#include "corvane/app/modules/GuardClient.hpp"
#include "corvane/app/modules/ProcessGuardCenter.hpp"
#include "corvane/platform/helpers/FileReading.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;

// The launches of `path` the centre's log holds, newest first.
std::vector<GuardEvent> launchesOf(const ProcessGuardCenter& center, const std::string& path) {
  std::vector<GuardEvent> found;
  for (const GuardEvent& event : center.log().events) {
    if (event.exec.path == path) found.push_back(event);
  }
  return found;
}

// What each rule says, without its id and date.
std::vector<std::string> rulesOf(const GuardConfig& config) {
  std::vector<std::string> said;
  for (const GuardRule& rule : config.rules) {
    said.push_back(std::string(guardRuleActionRawValue(rule.action)) + " " +
                   std::string(guardRuleKindRawValue(rule.kind)) + " " + rule.value);
  }
  return said;
}

class GuardWholeProduct : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto why = testing::unlessRootOwnedProgram("the guard takes this test for the application only as root's")) {
      GTEST_SKIP() << *why;
    }
    if (auto missing = testing::makeScratchRoot(root)) GTEST_SKIP() << *missing;
    // The identity manifest and the owner's file are honoured only in folders root alone writes.
    for (const fs::path& made : {folder.path() / "etc/identities.d", folder.path() / "app"}) {
      fs::create_directories(made);
    }
    for (const fs::path& guarded : {folder.path(), folder.path() / "etc", folder.path() / "etc/identities.d"}) {
      ASSERT_EQ(::chmod(guarded.c_str(), 0755), 0);
    }
    const fs::path self = fs::canonical("/proc/self/exe");
    std::ofstream(folder.path() / "etc/identities.d/corvane.json")
        << R"([{"path": ")" << self.string() << R"(", "sha256": ")" << testing::sha256Of(self)
        << R"(", "signingIdentifier": "quillot.corvane", "teamIdentifier": ")" << guardOwnTeamID << R"("}])";
    std::ofstream(folder.path() / "etc/filter.json") << R"({"ownerUID": )" << ::getuid() << "}";
    ASSERT_EQ(::chmod((folder.path() / "etc/identities.d/corvane.json").c_str(), 0644), 0);
    ASSERT_EQ(::chmod((folder.path() / "etc/filter.json").c_str(), 0644), 0);

    // The daemon's own copy: Protect with the scratch root's shell and libraries allowed, and
    // nothing about the test programs: what refuses one must come from the centre.
    auto prepared = testing::prepareDaemon(folder.path(), root, testing::protectScratch(root, {}));
    ASSERT_FALSE(prepared.has_value()) << *prepared;
    // The application vouched for as the guard vouches: not dumpable, of the client group (this
    // test's own gid, which the daemon inherits, stands for it).
    testing::becomeUndumpable();
    daemon = testing::startDaemon(
        folder.path(), 1, CORVANE_GUARD_EXECUTABLE,
        {{"CORVANE_ETC_DIR", (folder.path() / "etc").string()}, {"CORVANE_CLIENT_GID", std::to_string(::getgid())}});
    ASSERT_GT(daemon, 0);
    setup.socketPath = folder.path() / "run" / "quillot.corvane.guard.sock";
    // The centre checks the daemon as the installed one is checked: root, running this build's.
    setup.serverPolicy = IpcPeerPolicy::rootServer(CORVANE_GUARD_EXECUTABLE);
    setup.reconnectInterval = std::chrono::milliseconds(50);
  }

  void TearDown() override {
    if (daemon > 0) {
      ::kill(daemon, SIGTERM);
      int status = 0;
      ::waitpid(daemon, &status, 0);
    }
  }

  std::string daemonLog() const { return readFile(folder.path() / "log-1").value_or(""); }

  testing::TempFolder folder;
  const fs::path root = folder.path() / "root";
  const std::string bin = (root / "bin").string();
  pid_t daemon = -1;
  GuardClient::Setup setup;
};

TEST_F(GuardWholeProduct, TheCentresRulesRefuseAndAllowLaunchesAndItsLogHearsOfThem) {
  ProcessGuardCenter center(false, folder.path() / "app/guard-config.json");
  // The user's own copy, sent on switch-on: the daemon's Protect, and a block rule of the centre's.
  for (const GuardRule& rule : testing::protectScratch(root, {testing::blockPath(bin + "/blocked")}).rules) {
    center.addRule(rule);
  }
  center.setMode(GuardMode::protect);
  center.setUnitState(SystemUnitState::Case::active);
  GuardClient client(&center, setup);
  std::optional<bool> answered;
  QObject::connect(&client, &GuardClient::configAnswered, [&](bool taken) { answered = taken; });
  center.setActive(true);

  ASSERT_TRUE(testing::processEventsUntil([&] { return client.isConnected() && answered.has_value(); }))
      << "the daemon admits the application: " << daemonLog();
  EXPECT_TRUE(*answered) << "root's configuration needs no consent";
  EXPECT_EQ(client.refusals(), 0);
  ASSERT_TRUE(center.status().has_value());
  EXPECT_EQ(center.status()->mode, GuardMode::protect);
  EXPECT_EQ(center.healthIssue(), std::nullopt) << center.healthIssue()->text;

  // The centre's block rule is in force in the daemon: the kernel refuses the exec.
  EXPECT_EQ(testing::runInRoot(root, "/bin/blocked -c 'exit 0'"), 126);
  EXPECT_EQ(testing::runInRoot(root, "/bin/allowed -c 'exit 7'"), 7);
  ASSERT_TRUE(testing::processEventsUntil([&] {
    return !launchesOf(center, bin + "/blocked").empty() && !launchesOf(center, bin + "/allowed").empty();
  })) << daemonLog();
  const GuardEvent refused = launchesOf(center, bin + "/blocked").front();
  EXPECT_FALSE(refused.allowed);
  EXPECT_TRUE(refused.enforced);
  EXPECT_EQ(refused.reason, GuardDecision::Reason::blockRule);
  const GuardEvent ran = launchesOf(center, bin + "/allowed").front();
  EXPECT_TRUE(ran.allowed);
  EXPECT_EQ(ran.reason, GuardDecision::Reason::allowRule);
  EXPECT_EQ(launchesOf(center, bin + "/blocked").size(), 1u) << "one launch, its loader folded in";
  ASSERT_TRUE(testing::processEventsUntil([&] { return center.status() && center.status()->blocked >= 1; }));

  // Allowed from the centre, as the rule menu does: the daemon takes it and the program runs.
  answered.reset();
  center.addRule(
      GuardRule::proposedFor(refused.exec, GuardRule::Action::allow, "blocked", Uuid::random(), Date::now()));
  ASSERT_TRUE(testing::processEventsUntil([&] { return answered.has_value(); }));
  EXPECT_TRUE(*answered);
  EXPECT_EQ(testing::runInRoot(root, "/bin/blocked -c 'exit 3'"), 3);
  ASSERT_TRUE(testing::processEventsUntil([&] { return launchesOf(center, bin + "/blocked").size() == 2; }));
  EXPECT_TRUE(launchesOf(center, bin + "/blocked").front().allowed);
  EXPECT_EQ(launchesOf(center, bin + "/blocked").front().reason, GuardDecision::Reason::allowRule);

  // The daemon stored the centre's rules as its own copy.
  const auto stored = json::fromText<GuardConfig>(readFile(folder.path() / "system/guard-config.json").value_or(""));
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(*stored, center.config());
}

// Switched off, the centre tells the daemon mode Off before anything stops its unit: the daemon
// holds Off, a program its rules blocked a moment before runs, and the link is closed.
TEST_F(GuardWholeProduct, SwitchedOffTheDaemonHoldsModeOffAndWhatItBlockedRuns) {
  ProcessGuardCenter center(false, folder.path() / "app/guard-config.json");
  for (const GuardRule& rule : testing::protectScratch(root, {testing::blockPath(bin + "/blocked")}).rules) {
    center.addRule(rule);
  }
  center.setMode(GuardMode::lockdown);
  center.setUnitState(SystemUnitState::Case::active);
  GuardClient client(&center, setup);
  std::optional<bool> answered;
  QObject::connect(&client, &GuardClient::configAnswered, [&](bool taken) { answered = taken; });
  int stops = 0;
  QObject::connect(&center, &ProcessGuardCenter::unitStopRequested, [&] { ++stops; });
  center.setActive(true);
  ASSERT_TRUE(testing::processEventsUntil([&] { return client.isConnected() && answered.has_value(); })) << daemonLog();
  EXPECT_EQ(testing::runInRoot(root, "/bin/blocked -c 'exit 0'"), 126);

  center.setActive(false);
  ASSERT_TRUE(testing::processEventsUntil([&] { return stops == 1; })) << daemonLog();
  EXPECT_FALSE(client.isConnected());
  const auto stored = json::fromText<GuardConfig>(readFile(folder.path() / "system/guard-config.json").value_or(""));
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(stored->mode, GuardMode::off) << daemonLog();
  EXPECT_EQ(rulesOf(*stored), rulesOf(center.config())) << "the rules stay for the next switch-on";
  EXPECT_EQ(testing::runInRoot(root, "/bin/blocked -c 'exit 5'"), 5) << "mode Off judges nothing";
  EXPECT_EQ(center.config().mode, GuardMode::lockdown) << "the owner's choice is kept for the next switch-on";
}

// Without the manifest's word the daemon serves nothing: the same test program, its digest
// changed in the manifest, is closed unanswered and the centre stays unlinked.
TEST_F(GuardWholeProduct, AProgramTheManifestDoesNotVouchForIsRefused) {
  const fs::path manifest = folder.path() / "etc/identities.d/corvane.json";
  std::string text = readFile(manifest).value_or("");
  const std::string digest = testing::sha256Of(fs::canonical("/proc/self/exe"));
  ASSERT_NE(text.find(digest), std::string::npos);
  text.replace(text.find(digest), digest.size(), std::string(64, '0'));
  std::ofstream(manifest, std::ios::trunc) << text;

  ProcessGuardCenter center(false, folder.path() / "app/guard-config.json");
  center.setUnitState(SystemUnitState::Case::active);
  GuardClient client(&center, setup);
  center.setActive(true);
  ASSERT_TRUE(testing::processEventsUntil([&] { return daemonLog().find("client refused") != std::string::npos; },
                                          std::chrono::seconds(10)))
      << daemonLog();
  EXPECT_FALSE(client.isConnected());
  EXPECT_FALSE(center.status().has_value());
  // The centre's copy (Monitor, no rules) never reached the daemon.
  const auto stored = json::fromText<GuardConfig>(readFile(folder.path() / "system/guard-config.json").value_or(""));
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(stored->mode, GuardMode::protect) << "the daemon's own copy stays";
  EXPECT_EQ(rulesOf(*stored), rulesOf(testing::protectScratch(root, {})));
  EXPECT_EQ(testing::runInRoot(root, "/bin/blocked -c 'exit 0'"), 126)
      << "unsigned in a temporary folder, which Protect refuses";
}

}  // namespace
}  // namespace corvane
