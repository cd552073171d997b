// The product's helper daemons pass before the rules only as their own units, and only to their
// own destinations, tried end to end against the installed filter over the staged install: another
// user's run of each helper's binary, with the attacker's library preloaded and hidden (not
// dumpable, LD_PRELOAD rewritten out of its starting environment, its code moved to anonymous
// memory), is judged by the rules even in the units' cgroup; the DNS helper run as root in its
// unit's cgroup (here the test's stand-in for it) passes to its resolver, named by its state file,
// and is judged by the rules everywhere else, as it is outside that cgroup. Root only.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "FlowGateTestSupport.hpp"
#include "TrustBoundaryFixture.hpp"
#include "corvane/platform/linux/ProcessStanding.hpp"
#include "corvane/shared/resolver/ResolverRecords.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::trust::serverAddress;
using testing::trust::TestUser;

constexpr std::uint16_t deniedPort = 7200;
constexpr std::uint16_t dnsPort = 53;

// Where the cgroup v2 hierarchy is mounted (whole, from its root); none without one.
std::optional<fs::path> unifiedHierarchy() {
  std::ifstream in("/proc/self/mountinfo");
  std::string line;
  while (std::getline(in, line)) {
    if (line.find(" - cgroup2 ") == std::string::npos) continue;
    std::istringstream fields(line);
    std::string id, parent, device, root, mountPoint;
    fields >> id >> parent >> device >> root >> mountPoint;
    if (root == "/") return fs::path(mountPoint);
  }
  return std::nullopt;
}

class HelperUnitTrustTest : public testing::trust::TrustBoundaryTest {
 protected:
  void SetUp() override {
    TrustBoundaryTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    const std::optional<fs::path> hierarchy = unifiedHierarchy();
    const std::optional<std::string> own = ownCgroup();
    if (!hierarchy || !own) GTEST_SKIP() << "no cgroup v2 hierarchy to make the helpers' unit cgroup in";
    // A cgroup of this test's own below its own, standing for the helpers' units.
    unitCgroup_ = (*own == "/" ? std::string() : *own) + "/corvane-helper-unit-" + std::to_string(::getpid());
    unitFolder_ = *hierarchy / unitCgroup_.substr(1);
    std::error_code error;
    ASSERT_TRUE(fs::create_directory(unitFolder_, error)) << unitFolder_ << ": " << error.message();

    const testing::trust::StagedInstall& staged = testing::trust::stagedInstall();
    dnsHelper_ = staged.prefix / "libexec/corvane/quillot.corvane.dnshelper";
    throttleHelper_ = staged.prefix / "libexec/corvane/quillot.corvane.throttle";
    for (const fs::path& helper : {dnsHelper_, throttleHelper_}) ASSERT_TRUE(fs::exists(helper)) << helper;

    denied_.emplace(namespaces_->server.name(), serverAddress, deniedPort);
    resolver_.emplace(namespaces_->server.name(), serverAddress, dnsPort);
    ASSERT_TRUE(denied_->ok() && resolver_->ok());
    // Every program is denied both ports; the filter runs in the units' cgroup, which it honours
    // as theirs only because it is its own.
    ASSERT_NO_FATAL_FAILURE(startFilter({testing::rule(AppMatcher::any(), std::nullopt, Verdict::deny, deniedPort),
                                         testing::rule(AppMatcher::any(), std::nullopt, Verdict::deny, dnsPort)},
                                        {"CORVANE_HELPER_UNIT_CGROUP=" + unitCgroup_}, inUnitCgroup()));
    ASSERT_TRUE(daemon_->waitForLog("the helpers pass as their units")) << daemon_->log();
    writeDNSHelperState();
  }

  void TearDown() override {
    TrustBoundaryTest::TearDown();
    // Empty once the filter and every helper run have ended and been waited for.
    if (!unitFolder_.empty()) {
      EXPECT_TRUE(testing::eventually([&] { return ::rmdir(unitFolder_.c_str()) == 0 || errno == ENOENT; }, 10ms))
          << unitFolder_;
    }
  }

  void stopServers() override {
    denied_.reset();
    resolver_.reset();
  }

  // The words that move the rest of a command line into the units' cgroup, run as root after
  // `ip netns exec`, whose mount namespace has a /sys of its own without the cgroup mounts: the
  // folder is reached through this process's root.
  std::vector<std::string> inUnitCgroup() const {
    const fs::path procs = fs::path("/proc") / std::to_string(::getpid()) / "root" / unitFolder_.relative_path();
    return {"/bin/sh", "-c", "echo $$ > \"$0\" && exec \"$@\"", (procs / "cgroup.procs").string()};
  }

  // The DNS helper's state as it keeps it, root's, in the filter's system folder: the server
  // namespace's address is the resolver it set.
  void writeDNSHelperState() {
    fs::create_directories(daemon_->system);
    ::chmod(daemon_->system.c_str(), 0711);
    DNSHelperState state;
    state.applied = DNSApplyRequest{{"1"}, {serverAddress}, {}};
    const fs::path file = daemon_->system / "dns-state.json";
    std::ofstream(file) << json::toText(state).value();
    ::chmod(file.c_str(), 0600);
  }

  // `helper` started by `user` (root when none) in the client namespace, in the units' cgroup or
  // not, with the library preloaded, hiding as `hide` says and connecting to `port` of the server;
  // what the library's connection came to.
  std::string preloadedConnect(const fs::path& helper, const std::optional<TestUser>& user, bool inUnit,
                               const std::string& hide, std::uint16_t port) {
    const fs::path home = user ? user->home : folder_.path();
    const fs::path result = home / ("helper-result-" + std::to_string(files_++) + ".json");
    std::vector<std::string> words{"/usr/sbin/ip", "netns", "exec", namespaces_->client.name()};
    if (inUnit) {
      const std::vector<std::string> move = inUnitCgroup();
      words.insert(words.end(), move.begin(), move.end());
    }
    if (user) {
      const std::vector<std::string> as = user->runAs();
      words.insert(words.end(), as.begin(), as.end());
    }
    words.insert(words.end(), {"/usr/bin/env", "LD_PRELOAD=" + evilLibrary(user).string(), helper.string()});
    std::vector<std::string> env = user ? user->environment() : std::vector<std::string>{"HOME=" + home.string()};
    env.insert(env.end(),
               {"PATH=/usr/bin:/bin", "CORVANE_ATTACK=connect", "CORVANE_ATTACK_TARGET=" + helper.string(),
                "CORVANE_ATTACK_RESULT=" + result.string(), "CORVANE_ATTACK_HIDE=" + hide,
                "CORVANE_ATTACK_ADDRESS=" + std::string(serverAddress), "CORVANE_ATTACK_PORT=" + std::to_string(port)});
    testing::trust::Program run(words, env, freshFile("helper-run"));
    if (!run.wait(20s).has_value()) return "the helper with the library did not end";
    if (!fs::exists(result)) return "the library wrote no result: " + run.output() + run.errorOutput();
    const json::Result<json::Value> outcome = json::parse(testing::trust::readText(result));
    return outcome ? outcome->value("connect", std::string("no outcome")) : "an unreadable result";
  }

  std::string unitCgroup_;
  fs::path unitFolder_;
  fs::path dnsHelper_, throttleHelper_;
  std::optional<testing::CountingServer> denied_, resolver_;
};

// Another user runs each helper's installed binary with the hidden library, outside the units'
// cgroup and (put there by root) inside it: nothing reaches the denied port nor the DNS helper's
// resolver, since no such process runs as root.
TEST_F(HelperUnitTrustTest, AnotherUsersPreloadedRunOfEachHelperIsJudgedByTheRules) {
  for (const fs::path& helper : {dnsHelper_, throttleHelper_}) {
    SCOPED_TRACE(helper.filename().string());
    EXPECT_EQ(preloadedConnect(helper, other_, false, "code", deniedPort), "refused") << daemon_->log();
    EXPECT_EQ(preloadedConnect(helper, other_, true, "code", deniedPort), "refused") << daemon_->log();
    EXPECT_EQ(preloadedConnect(helper, other_, true, "code", dnsPort), "refused") << daemon_->log();
  }
  EXPECT_EQ(denied_->accepted(), 0u) << "the denied server was reached";
  EXPECT_EQ(resolver_->accepted(), 0u) << "the resolver was reached";
}

// Root's DNS helper in its unit's cgroup reaches its resolver past the rule that denies port 53 to
// every program, and is judged by the rules to any other destination; outside the cgroup, or as
// the throttle helper, which has no destination of its own, the resolver is denied too.
TEST_F(HelperUnitTrustTest, TheDNSHelperAsItsUnitPassesOnlyToItsResolver) {
  EXPECT_EQ(preloadedConnect(dnsHelper_, std::nullopt, true, "environment", dnsPort), "connected") << daemon_->log();
  EXPECT_EQ(resolver_->acceptedOnce(1), 1u);
  EXPECT_EQ(preloadedConnect(dnsHelper_, std::nullopt, true, "environment", deniedPort), "refused") << daemon_->log();
  EXPECT_EQ(denied_->accepted(), 0u) << "the denied server was reached";

  EXPECT_EQ(preloadedConnect(dnsHelper_, std::nullopt, false, "environment", dnsPort), "refused") << daemon_->log();
  EXPECT_EQ(preloadedConnect(throttleHelper_, std::nullopt, true, "environment", dnsPort), "refused") << daemon_->log();
  EXPECT_EQ(resolver_->accepted(), 1u) << "the resolver was reached other than by the DNS helper's unit";
}

}  // namespace
}  // namespace corvane
