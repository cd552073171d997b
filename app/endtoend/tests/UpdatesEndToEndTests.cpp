// An update against the real filter (on the stand-in host, in the test's own folders), as root: an
// HTTPS server on loopback with a test authority of its own serves a signed feed and a real
// package; the driver offers it, downloads it and runs the install program, which sets the
// filter's update lock (a new connection is then refused) and installs it into a throwaway root
// with real dpkg; the driver relaunches, and the next run's coordinator lifts the lock once the filter
// reports the build this application carries, and connections pass again.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "RunningApplication.hpp"
#include "TestAuthority.hpp"
#include "TestPackage.hpp"
#include "UpdateKeys.hpp"
#include "corvane/app/updates/CorvaneUpdateDriver.hpp"
#include "corvane/app/updates/FilterUpdateLock.hpp"
#include "corvane/app/updates/SignedFeedUpdater.hpp"
#include "corvane/platform/linux/ThreadScheduler.hpp"
#include "corvane/testsupport/LoopbackHttpServer.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// pkexec's part: the fixed command as it is (the test is root already), with the install
// program's test settings.
class AsRoot final : public PrivilegedCommand {
 public:
  explicit AsRoot(std::vector<std::string> environment) : environment_(std::move(environment)) {}
  std::expected<void, PrivilegedCommandError> run(const std::vector<std::string>& command) override {
    SubprocessOptions options;
    options.environment = environment_;
    auto ran = Subprocess::run(command.front(), {command.begin() + 1, command.end()}, options);
    if (!ran) return std::unexpected(PrivilegedCommandError{PrivilegedCommandError::Kind::failed, ran.error().message});
    if (!ran->succeeded()) {
      return std::unexpected(PrivilegedCommandError{PrivilegedCommandError::Kind::failed, ran->errorOutput});
    }
    return {};
  }

 private:
  std::vector<std::string> environment_;
};

class UpdatesEndToEnd : public testing::RunningApplicationTest {
 protected:
  void SetUp() override {
    RunningApplicationTest::SetUp();
    if (!ready()) return;
    allowUnknownConnections();
    const fs::path base = folder.path() / "update";
    fs::create_directories(base / "system");
    key.writePublicKey(base / "key.pem");
    ::chmod((base / "system").c_str(), 0700);
    for (const char* sub : {"var/lib/dpkg/updates", "var/lib/dpkg/info", "var/lib/dpkg/triggers", "usr/share"}) {
      fs::create_directories(root / sub);
    }
    std::ofstream(root / "var/lib/dpkg/status");
    std::ofstream(root / "var/lib/dpkg/available");
    // The Corvane this update replaces, in dpkg's records the install program reads.
    testing::writeDpkgRecords(base / "dpkg", "1.9");
    std::ofstream(base / "apt-get")
        << "#!/bin/sh\n[ \"$1 $2\" = \"install --yes\" ] || exit 64\nexec /usr/bin/dpkg --root=\"" << root.string()
        << "\" --force-not-root --force-script-chrootless --log=/dev/null -i \"$3\"\n";
    ::chmod((base / "apt-get").c_str(), 0755);
    authority = std::make_unique<testing::TestAuthority>(base / "authority");
    server = std::make_unique<testing::LoopbackHttpServer>(authority->leaf.string(), authority->key.string());
    const fs::path deb = testing::buildTestPackage(base, "corvane", "2.0");
    std::ifstream in(deb, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    const UpdateItem item = key.signedItem(testing::itemFor(deb, "2.0", server->url("/pool/corvane_2.0_all.deb")));
    server->set("/pool/corvane_2.0_all.deb", {bytes});
    const std::string feed = testing::feedText({item});
    server->set("/corvane/appcast.json", {feed});
    server->set("/corvane/appcast.json.sig", {key.sign(feed) + "\n"});

    UpdaterSettings s;
    s.feedURLs = {server->url("/corvane/appcast.json")};
    s.keyFile = base / "key.pem";
    s.keyOwner = ::geteuid();
    s.downloadFolder = base / "cache";
    s.caFile = authority->ca;
    s.installedVersion = "1.9";
    s.aptRoot = base / "apt";
    s.installProgram = CORVANE_UPDATE_INSTALL_EXECUTABLE;
    updater = std::make_shared<SignedFeedUpdater>(s, std::make_shared<AsRoot>(std::vector<std::string>{
                                                         "CORVANE_UPDATE_KEY_FILE=" + (base / "key.pem").string(),
                                                         "CORVANE_SYSTEM_DIR=" + (base / "system").string(),
                                                         "CORVANE_UPDATE_APT_GET=" + (base / "apt-get").string(),
                                                         "CORVANE_UPDATE_DPKG_ADMINDIR=" + (base / "dpkg").string()}));
    AppModel& model = app->model();
    filter = std::make_shared<FilterUpdateLock>(model.centres().client(), model.centres().rulesLink(),
                                                &model.centres().controller());
  }

  void TearDown() override {
    runs.clear();
    RunningApplicationTest::TearDown();
  }

  // One run of the application's updates over the real filter link.
  struct Run {
    std::unique_ptr<UpdateLockCoordinator> coordinator;
    std::unique_ptr<CorvaneUpdateDriver> driver;
    std::string title() const { return driver->model()->content().title; }
  };
  Run& start(const std::string& version, const std::string& filterBuild) {
    const AppCentres::Environment& environment = app->model().centres().environment();
    auto run = std::make_unique<Run>();
    run->coordinator = std::make_unique<UpdateLockCoordinator>(environment.defaults, environment.clock, mainThread);
    run->driver = std::make_unique<CorvaneUpdateDriver>(CorvaneUpdateDriver::Environment{
        updater, mainThread, worker, environment.clock, environment.defaults, [this] { ++relaunches; }, version, ""});
    CorvaneUpdateDriver* driver = run->driver.get();
    run->coordinator->setHud([driver](UpdateLockHUDPhase phase) { driver->showLockPhase(phase); });
    run->coordinator->setBuildVersion([filterBuild] { return filterBuild; });
    run->driver->setUpdateLock(run->coordinator.get());
    run->coordinator->attach(filter);
    run->driver->start(false);
    runs.push_back(std::move(run));
    return *runs.back();
  }
  std::string installedVersion() const {
    std::string version;
    std::getline(std::ifstream(root / "usr/share/corvane/version"), version);
    return version;
  }
  bool locked() const { return app->model().centres().rules().settings().updateLockUntil.has_value(); }

  fs::path root = folder.path() / "update" / "root";
  testing::TestSigningKey key;
  std::unique_ptr<testing::TestAuthority> authority;
  std::unique_ptr<testing::LoopbackHttpServer> server;
  UpdaterPtr updater;
  UpdateLockFilterPtr filter;
  SchedulerPtr worker = std::make_shared<ThreadScheduler>("quillot.corvane.updates");
  std::vector<std::unique_ptr<Run>> runs;
  int relaunches = 0;
};

TEST_F(UpdatesEndToEnd, TheLockHoldsNewConnectionsWhileTheUpdateInstallsAndLiftsOnceTheNewFilterRuns) {
  if (!ready()) return;
  std::optional<std::string> filterBuild;
  bool answered = false;
  app->model().centres().client()->fetchFilterVersion(
      [&](std::optional<std::string> version) {
        filterBuild = std::move(version);
        answered = true;
      },
      3000ms);
  ASSERT_TRUE(until([&] { return answered; }));
  ASSERT_TRUE(filterBuild.has_value());
  EXPECT_NE(open(testing::tcpFlow("203.0.113.9", 443)), NewFlowVerdict::drop());

  // This run carries another filter build than the one running: it settles at start (no lock).
  Run& first = start("1.9", "older-than-" + *filterBuild);
  ASSERT_TRUE(until([&] { return first.coordinator->settled(); })) << daemon->log();
  ASSERT_TRUE(until([&] { return first.driver->canCheck(); }));
  first.driver->checkForUpdates();
  ASSERT_TRUE(until([&] { return first.title() == "Corvane 2.0 is available"; }))
      << first.title() << ": " << first.driver->model()->content().detail.value_or("");
  first.driver->model()->install();
  ASSERT_TRUE(until([&] { return relaunches == 1; }, 60s))
      << first.title() << ": " << first.driver->model()->content().detail.value_or("");
  EXPECT_EQ(installedVersion(), "2.0") << "dpkg installed the checked copy";
  ASSERT_TRUE(first.coordinator->record()) << "the lock the install program set is kept as this run's own";

  // The filter holds the lock: a new connection is not let through.
  ASSERT_TRUE(until([&] { return locked(); }));
  EXPECT_EQ(open(testing::tcpFlow("198.51.100.4", 443)), NewFlowVerdict::drop());

  // The relaunched application carries the running filter's build: its coordinator lifts the lock.
  Run& next = start("2.0", *filterBuild);
  EXPECT_EQ(next.title(), "Finishing update");
  ASSERT_TRUE(until([&] { return next.coordinator->settled(); })) << daemon->log();
  EXPECT_EQ(next.title(), "Corvane is updated");
  EXPECT_FALSE(next.coordinator->record());
  ASSERT_TRUE(until([&] { return !locked(); }));
  EXPECT_TRUE(until([&] { return open(testing::tcpFlow("192.0.2.55", 8443)) != NewFlowVerdict::drop(); }, 10s));
}

}  // namespace
}  // namespace corvane
