// The centre through the real DNS helper daemon: the helper on a private system bus with the test
// resolve1, a hosts file and system folder of the test's own, reached over its IPC socket with the
// client's root check. Root only: the helper vouches only for root's programs.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <fstream>

#include "DNSHelperTestSupport.hpp"
#include "FakeHelperRegistration.hpp"
#include "NoticePrinting.hpp"
#include "PrivateBus.hpp"
#include "QtTestSupport.hpp"
#include "RootCheck.hpp"
#include "Undumpable.hpp"
#include "corvane/app/dns/DNSCenter.hpp"
#include "corvane/platform/helpers/AtomicFile.hpp"
#include "corvane/platform/helpers/Sha256.hpp"
#include "corvane/platform/sim/ManualClock.hpp"

extern char** environ;

namespace corvane {
namespace {

using Status = HelperRegistration::Status;
using Servers = std::vector<std::string>;
constexpr const char* link = "7001";

class DNSHelperRoundTripTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto why = testing::unlessRootOwnedProgram("The DNS helper's peers need root")) GTEST_SKIP() << *why;
    if (auto why = testing::unlessPrivateBusTools()) GTEST_SKIP() << *why;
    testing::becomeUndumpable();
    ASSERT_TRUE(bus.ready());
    ASSERT_TRUE(bus.startResolved(R"({"links": {"7001": {"dns": ["192.0.2.53"], "defaultRoute": true}}})"));
    ::chmod(folder.path().c_str(), 0711);
    testing::makeDNSHelperFolders(folder.path());
    ::chmod((folder / "run").c_str(), 0755);
    ASSERT_TRUE(writeFileAtomically(hosts, original, 0644));
    startHelper();

    DNSCenter::Setup setup;
    setup.helper.registration = registration;
    setup.helper.socketPath = folder / "run" / "quillot.corvane.dnshelper.sock";
    setup.helper.serverPolicy = IpcPeerPolicy::rootServer(std::filesystem::canonical(CORVANE_DNSHELPER_EXECUTABLE));
    setup.helper.answerTimeLimit = std::chrono::seconds(2);
    setup.helper.authorizedAnswerTimeLimit = std::chrono::seconds(2);
    setup.helper.background = [](std::function<void()> work) { work(); };
    setup.readSnapshot = [address = bus.address()] { return ResolverSnapshot::read({address, nullptr}); };
    setup.hostsFile = hosts;
    setup.backupsFolder = folder / "system" / "hosts-backups";
    setup.systemResolverExecutable = "/usr/lib/systemd/systemd-resolved";
    setup.clock = std::make_shared<ManualClock>(Date{760'000'000});
    center = std::make_unique<DNSCenter>(std::move(setup));
    finish([&](auto done) { center->setActive(true, done); });
    center->setTargetServiceID(link);
  }
  void TearDown() override {
    center.reset();
    if (helper > 0) {
      ::kill(helper, SIGCONT);
      ::kill(helper, SIGTERM);
      ::waitpid(helper, nullptr, 0);
    }
  }

  void startHelper() {
    ASSERT_EQ(testing::spawnDNSHelper(
                  helper,
                  testing::dnsHelperEnvironment(
                      folder.path(), hosts,
                      {"CORVANE_RESOLV_CONF=" + (folder / "resolv.conf").string(), "CORVANE_DNS_BUS=" + bus.address()}),
                  folder / "helper.log"),
              0);
    ASSERT_TRUE(testing::eventually(
        [&] { return std::filesystem::exists(folder / "run" / "quillot.corvane.dnshelper.sock"); }));
  }

  template <class Action>
  void finish(Action action) {
    bool done = false;
    action([&] { done = true; });
    ASSERT_TRUE(testing::processEventsUntil([&] { return done; }));
  }

  Servers inEffectOnLink() const {
    for (const InterfaceResolver& entry : center->snapshot().inEffect)
      if (entry.id == link) return entry.servers;
    return {};
  }
  std::string contents() const { return readFile(hosts).value_or("<unreadable>"); }

  testing::TempFolder folder;
  testing::PrivateBus bus;
  std::filesystem::path hosts = folder / "hosts";
  const std::string original = "127.0.0.1\tlocalhost\n10.0.0.5 nas\n";
  pid_t helper = -1;
  std::shared_ptr<testing::FakeRegistration> registration =
      std::make_shared<testing::FakeRegistration>(Status::enabled);
  std::unique_ptr<DNSCenter> center;
};

TEST_F(DNSHelperRoundTripTest, APresetReachesTheTargetServiceAndIsPutBack) {
  EXPECT_EQ(inEffectOnLink(), Servers{"192.0.2.53"});
  center->setChoice({ResolverPreset::cloudflare, {}});
  finish([&](auto done) { center->applyResolver(done); });
  EXPECT_EQ(center->resolverMessage(), (DNSCenter::Notice{"Applied to 1 network service. DNS cache flushed.", false}));
  EXPECT_EQ(inEffectOnLink(), presetServers(ResolverPreset::cloudflare));
  EXPECT_TRUE(center->watchdogStatus()) << "fetched after the change";
  EXPECT_FALSE(center->helper().isWorking());

  finish([&](auto done) { center->restoreOriginalDNS(done); });
  EXPECT_EQ(center->resolverMessage(),
            (DNSCenter::Notice{"DNS servers restored to how they were before Corvane.", false}));
  EXPECT_EQ(inEffectOnLink(), Servers{"192.0.2.53"});
}

TEST_F(DNSHelperRoundTripTest, ADraftIsWrittenWithABackupThatRestores) {
  EXPECT_EQ(center->hostsDigest(), sha256Hex(Sha256::of(original)));
  center->editDraft([](HostsDraft& draft) {
    draft.managed.push_back({"0.0.0.0", {"ads.example"}, std::nullopt, true});
    draft.replace(1, {"10.0.0.6", {"nas"}, std::nullopt, true});
  });
  const std::vector<LineDiff::Line> diff = center->hostsDiff();
  EXPECT_NE(std::find(diff.begin(), diff.end(), LineDiff::Line{LineDiff::Kind::removed, "10.0.0.5 nas"}), diff.end());
  EXPECT_NE(std::find(diff.begin(), diff.end(), LineDiff::Line{LineDiff::Kind::added, "10.0.0.6\tnas"}), diff.end());

  finish([&](auto done) { center->writeHosts(done); });
  EXPECT_EQ(center->hostsMessage(), (DNSCenter::Notice{"Written. Backup saved, DNS cache flushed.", false}));
  EXPECT_NE(contents().find("0.0.0.0\tads.example"), std::string::npos);
  EXPECT_NE(contents().find("10.0.0.6\tnas"), std::string::npos);
  EXPECT_TRUE(center->draft().edits.empty()) << "the draft starts over from the written file";
  EXPECT_EQ(center->hostsDigest(), sha256Hex(Sha256::of(contents())));
  ASSERT_EQ(center->backups().size(), 1u);
  EXPECT_TRUE(center->backupDiff(center->backups()[0].name));

  finish([&](auto done) { center->restoreBackup(center->backups()[0], done); });
  ASSERT_TRUE(center->hostsMessage());
  EXPECT_FALSE(center->hostsMessage()->isError) << center->hostsMessage()->text;
  EXPECT_TRUE(center->hostsMessage()->text.starts_with("Restored the backup from "));
  EXPECT_EQ(contents(), original);
}

TEST_F(DNSHelperRoundTripTest, AFileChangedUnderneathIsRefusedUntilReadAgain) {
  center->editDraft([](HostsDraft& draft) {
    draft.managed.push_back({"0.0.0.0", {"ads.example"}, std::nullopt, true});
  });
  ASSERT_TRUE(writeFileAtomically(hosts, original + "10.0.0.9 other\n", 0644));
  finish([&](auto done) { center->writeHosts(done); });
  ASSERT_TRUE(center->hostsMessage());
  EXPECT_TRUE(center->hostsMessage()->isError);
  EXPECT_EQ(center->draft().managed.size(), 1u) << "the draft is kept";
  EXPECT_FALSE(center->helper().isWorking());

  center->reloadHosts();
  center->editDraft([](HostsDraft& draft) {
    draft.managed.push_back({"0.0.0.0", {"ads.example"}, std::nullopt, true});
  });
  finish([&](auto done) { center->writeHosts(done); });
  EXPECT_EQ(center->hostsMessage(), (DNSCenter::Notice{"Written. Backup saved, DNS cache flushed.", false}));
}

TEST_F(DNSHelperRoundTripTest, ADisabledUnitAndAStuckHelperAreToldAndLeaveNothingWorking) {
  registration->current = Status::disabled;
  finish([&](auto done) { center->applyResolver(done); });
  EXPECT_EQ(center->resolverMessage(), (DNSCenter::Notice{DNSHelperClient::notInstalledMessage, true}));
  EXPECT_FALSE(center->helper().isWorking());

  registration->current = Status::enabled;
  ::kill(helper, SIGSTOP);
  center->editDraft([](HostsDraft& draft) {
    draft.managed.push_back({"0.0.0.0", {"ads.example"}, std::nullopt, true});
  });
  bool working = false;
  finish([&](auto done) {
    center->writeHosts(done);
    working = center->helper().isWorking();
  });
  EXPECT_TRUE(working) << "set while the call waits";
  EXPECT_EQ(center->hostsMessage(), (DNSCenter::Notice{DNSHelperClient::notAnsweredMessage, true}));
  EXPECT_FALSE(center->helper().isWorking());

  // The request the helper had taken is still carried out once it runs again.
  ::kill(helper, SIGCONT);
  ASSERT_TRUE(testing::eventually([&] { return contents().find("ads.example") != std::string::npos; }));
  center->reloadHosts();
  center->editDraft([](HostsDraft& draft) {
    draft.managed.push_back({"0.0.0.0", {"more.example"}, std::nullopt, true});
  });
  finish([&](auto done) { center->writeHosts(done); });
  EXPECT_EQ(center->hostsMessage(), (DNSCenter::Notice{"Written. Backup saved, DNS cache flushed.", false}))
      << "a new connection after the stuck one";
}

}  // namespace
}  // namespace corvane
