// An update the whole way but for the filter daemon, as root: an HTTPS server on loopback with a
// test authority of its own serves a signed feed and a real package; the driver offers it, downloads
// it and installs it through the install program into a throwaway root with real dpkg, asking the
// filter for no lock of its own (the install program sets it), keeps the lock the filter then holds
// and relaunches; the next run's coordinator lifts the lock once the filter reports the new build.
// Refused on the way: a package whose bytes are not the signed ones (nothing locked, nothing
// installed), and a package manager that fails (the lock lifted).

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "FakeUpdateLockFilter.hpp"
#include "RootCheck.hpp"
#include "TempFolder.hpp"
#include "TestAuthority.hpp"
#include "TestPackage.hpp"
#include "UpdateKeys.hpp"
#include "corvane/app/updates/CorvaneUpdateDriver.hpp"
#include "corvane/app/updates/SignedFeedUpdater.hpp"
#include "corvane/platform/sim/ManualClock.hpp"
#include "corvane/platform/sim/ManualScheduler.hpp"
#include "corvane/testsupport/LoopbackHttpServer.hpp"
#include "corvane/updateinstall/InstallLock.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using Phase = UpdateLockHUDPhase;

// pkexec's part: runs the fixed command as it is (the test is root already), with the install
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

class UpdateEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto why = testing::unlessRoot("the install program checks and installs as root")) GTEST_SKIP() << *why;
    key.writePublicKey(folder / "key.pem");
    fs::create_directories(folder / "system");
    ::chmod((folder / "system").c_str(), 0700);
    for (const char* sub : {"var/lib/dpkg/updates", "var/lib/dpkg/info", "var/lib/dpkg/triggers", "usr/share"}) {
      fs::create_directories(root / sub);
    }
    std::ofstream(root / "var/lib/dpkg/status");
    std::ofstream(root / "var/lib/dpkg/available");
    // The Corvane this update replaces, in dpkg's records the install program reads.
    testing::writeDpkgRecords(folder / "dpkg", "1.9");
    packageManager("exec /usr/bin/dpkg --root=\"" + root.string() +
                   "\" --force-not-root --force-script-chrootless --log=/dev/null -i \"$3\"");
    authority = std::make_unique<testing::TestAuthority>(folder / "authority");
    server = std::make_unique<testing::LoopbackHttpServer>(authority->leaf.string(), authority->key.string());
    const fs::path deb = testing::buildTestPackage(folder.path(), "corvane", "2.0");
    std::ifstream in(deb, std::ios::binary);
    debBytes.assign(std::istreambuf_iterator<char>(in), {});
    item = key.signedItem(testing::itemFor(deb, "2.0", server->url("/pool/corvane_2.0_all.deb")));
    server->set("/pool/corvane_2.0_all.deb", {debBytes});
    const std::string feed = testing::feedText({item});
    server->set("/corvane/appcast.json", {feed});
    server->set("/corvane/appcast.json.sig", {key.sign(feed) + "\n"});
  }

  // apt-get as the install program runs it: `install --yes <copy>`.
  void packageManager(const std::string& command) {
    std::ofstream(folder / "apt-get") << "#!/bin/sh\n[ \"$1 $2\" = \"install --yes\" ] || exit 64\n" << command << "\n";
    ::chmod((folder / "apt-get").c_str(), 0755);
  }

  UpdaterPtr updater() {
    UpdaterSettings s;
    s.feedURLs = {server->url("/corvane/appcast.json")};
    s.keyFile = folder / "key.pem";
    s.keyOwner = ::geteuid();
    s.downloadFolder = folder / "cache" / "updates";
    s.caFile = authority->ca;
    s.installedVersion = "1.9";
    s.aptRoot = folder / "apt";
    s.installProgram = CORVANE_UPDATE_INSTALL_EXECUTABLE;
    return std::make_shared<SignedFeedUpdater>(s, std::make_shared<AsRoot>(std::vector<std::string>{
                                                      "CORVANE_UPDATE_KEY_FILE=" + (folder / "key.pem").string(),
                                                      "CORVANE_SYSTEM_DIR=" + (folder / "system").string(),
                                                      "CORVANE_UPDATE_APT_GET=" + (folder / "apt-get").string(),
                                                      "CORVANE_UPDATE_DPKG_ADMINDIR=" + (folder / "dpkg").string(),
                                                      // No filter listens there: the lock is the fake's.
                                                      "CORVANE_RUN_DIR=" + (folder / "run").string()}));
  }

  // One run of the application: its driver and coordinator, the coordinator's phases on the card.
  struct Run {
    std::unique_ptr<UpdateLockCoordinator> coordinator;
    std::unique_ptr<CorvaneUpdateDriver> driver;
    std::shared_ptr<testing::FakeUpdateLockFilter> filter = std::make_shared<testing::FakeUpdateLockFilter>();
  };
  Run start(const std::string& version) {
    Run run;
    run.coordinator = std::make_unique<UpdateLockCoordinator>(defaults, clock, mainThread);
    run.driver = std::make_unique<CorvaneUpdateDriver>(CorvaneUpdateDriver::Environment{
        updater(), mainThread, worker, clock, defaults, [this] { ++relaunches; }, version, ""});
    CorvaneUpdateDriver* driver = run.driver.get();
    run.coordinator->setHud([driver](Phase phase) { driver->showLockPhase(phase); });
    run.coordinator->setBuildVersion([] { return std::string("2.0"); });
    run.driver->setUpdateLock(run.coordinator.get());
    run.coordinator->attach(run.filter);
    run.driver->start();
    settle();
    return run;
  }
  void settle() {
    while (worker->runPending() + mainThread->runPending() > 0) {
    }
  }
  std::string installedVersion() const {
    std::string version;
    std::getline(std::ifstream(root / "usr/share/corvane/version"), version);
    return version;
  }
  std::string title(const Run& run) const { return run.driver->model()->content().title; }

  corvane::testing::TempFolder folder;
  fs::path root = folder / "root";
  testing::TestSigningKey key;
  std::unique_ptr<testing::TestAuthority> authority;
  std::unique_ptr<testing::LoopbackHttpServer> server;
  std::string debBytes;
  UpdateItem item;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date{800'000'000});
  std::shared_ptr<ManualScheduler> mainThread = std::make_shared<ManualScheduler>(clock);
  std::shared_ptr<ManualScheduler> worker = std::make_shared<ManualScheduler>(clock);
  UserDefaultsPtr defaults = std::make_shared<UserDefaults>(folder / "defaults.json", clock);
  int relaunches = 0;
};

TEST_F(UpdateEndToEnd, OfferDownloadLockInstallRelaunchAndTheNextRunLiftsTheLock) {
  Run first = start("1.9");
  first.filter->answerSettings(std::nullopt);  // no lock in force at start
  settle();

  first.driver->checkForUpdates();
  settle();
  ASSERT_EQ(title(first), "Corvane 2.0 is available") << first.driver->model()->content().detail.value_or("");
  first.driver->model()->install();
  settle();
  // The install program sets the lock itself once it runs: the application asks for none.
  EXPECT_TRUE(first.filter->locksAsked.empty());
  EXPECT_EQ(installedVersion(), "2.0") << "dpkg installed the checked copy";
  EXPECT_TRUE(fs::is_empty(folder / "system" / "update")) << "root's copy is gone";
  // The lock the install program set is kept as this run's own before it relaunches.
  EXPECT_EQ(relaunches, 0);
  const Date lockDate = clock->now() + installLockSeconds;
  first.filter->answerSettings(lockDate);
  settle();
  EXPECT_EQ(relaunches, 1) << title(first) << ": " << first.driver->model()->content().detail.value_or("");
  ASSERT_TRUE(first.coordinator->record());
  EXPECT_EQ(first.coordinator->record()->until, lockDate);

  // The relaunched application: its coordinator shows the stored lock, then lifts it once the
  // filter runs the new build.
  Run next = start("2.0");
  EXPECT_EQ(title(next), "Finishing update");
  next.filter->answerSettings(lockDate);
  next.filter->answerVersion("2.0");
  ASSERT_EQ(next.filter->locksAsked, std::vector<std::optional<Date>>{std::nullopt});
  next.filter->answerLock(true);
  settle();
  EXPECT_EQ(title(next), "Corvane is updated");
  EXPECT_FALSE(next.coordinator->record());
  EXPECT_FALSE(defaults->contains(UpdateLockCoordinator::recordKey));
}

TEST_F(UpdateEndToEnd, APackageThatIsNotTheSignedOneIsRefusedBeforeAnythingIsLocked) {
  std::string tampered = debBytes;
  tampered[tampered.size() / 2] ^= 0x20;
  server->set("/pool/corvane_2.0_all.deb", {tampered});
  Run run = start("1.9");
  run.filter->answerSettings(std::nullopt);
  run.driver->checkForUpdates();
  settle();
  run.driver->model()->install();
  settle();
  EXPECT_EQ(title(run), "Update failed");
  EXPECT_TRUE(run.filter->locksAsked.empty());
  EXPECT_EQ(installedVersion(), "");
  EXPECT_EQ(relaunches, 0);
}

TEST_F(UpdateEndToEnd, APackageManagerThatFailsLeavesNothingInstalledAndTheLockLifted) {
  packageManager("echo 'E: dpkg was interrupted' >&2; exit 100");
  Run run = start("1.9");
  run.filter->answerSettings(std::nullopt);
  run.driver->checkForUpdates();
  settle();
  run.driver->model()->install();
  settle();
  EXPECT_EQ(title(run), "Update failed");
  const std::string detail = run.driver->model()->content().detail.value_or("");
  EXPECT_NE(detail.find("dpkg was interrupted"), std::string::npos) << "the package manager's own reason: " << detail;
  EXPECT_EQ(relaunches, 0);
  EXPECT_EQ(installedVersion(), "");
  ASSERT_EQ(run.filter->locksAsked.size(), 1u) << "what the install program set is lifted";
  EXPECT_EQ(run.filter->locksAsked[0], std::nullopt);
  run.filter->answerLock(true);
  settle();
  EXPECT_FALSE(run.coordinator->record());
}

}  // namespace
}  // namespace corvane
