// The DNS helper client against a scripted server on a socket of the test's own: the registration
// states, what is sent only while enabled, each failure turned into its reply, pushed watchdog
// states, and a fresh connection after the server drops one. Then the systemd registration's
// commands and status.

#include "corvane/app/dns/DNSCenter.hpp"
#include "corvane/app/dns/DNSHelperClient.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>

#include "Eventually.hpp"
#include "FakeHelperRegistration.hpp"
#include "QtTestSupport.hpp"
#include "ScriptedHelper.hpp"
#include "TempFolder.hpp"
#include "corvane/platform/linux/IpcListener.hpp"
#include "corvane/platform/linux/IpcLoop.hpp"
#include "corvane/platform/sim/ManualClock.hpp"

namespace corvane {
namespace {

using testing::ScriptedHelper;

using Status = HelperRegistration::Status;
using Kind = DNSHelperClient::State::Kind;

class DNSHelperClientTest : public ::testing::Test {
 protected:
  DNSHelperClient::Setup setup(Status status) {
    DNSHelperClient::Setup made;
    made.registration = registration = std::make_shared<testing::FakeRegistration>(status);
    made.socketPath = socket;
    made.serverPolicy = IpcPeerPolicy{{::getuid()}, {}, false};
    made.background = [](std::function<void()> work) { work(); };
    return made;
  }
  template <class Result, class Call>
  Result wait(Call call) {
    std::optional<Result> result;
    call([&](Result got) { result = std::move(got); });
    EXPECT_TRUE(testing::processEventsUntil([&] { return result.has_value(); }));
    return result.value_or(Result{});
  }

  testing::TempFolder folder;
  std::filesystem::path socket = folder / "run" / "helper.sock";
  std::shared_ptr<testing::FakeRegistration> registration;
};

TEST_F(DNSHelperClientTest, TheStateFollowsTheRegistration) {
  DNSHelperClient missing(DNSHelperClient::Setup{});
  missing.refreshStatus();
  EXPECT_EQ(missing.state(), DNSHelperClient::unavailable());
  EXPECT_EQ(missing.state().message, "The helper is missing from this copy of Corvane.");

  DNSHelperClient client(setup(Status::disabled));
  client.refreshStatus();
  EXPECT_EQ(client.state().kind, Kind::notRegistered);
  bool registered = false;
  client.registerHelper([&] { registered = true; });
  ASSERT_TRUE(testing::processEventsUntil([&] { return registered; }));
  EXPECT_EQ(registration->enables, 1);
  EXPECT_EQ(client.state().kind, Kind::enabled);
  bool unregistered = false;
  client.unregisterHelper([&] { unregistered = true; });
  ASSERT_TRUE(testing::processEventsUntil([&] { return unregistered; }));
  EXPECT_EQ(client.state().kind, Kind::notRegistered);

  DNSHelperClient::Setup demoSetup = setup(Status::disabled);
  demoSetup.isDemo = true;
  DNSHelperClient demo(demoSetup);
  demo.registerHelper();
  EXPECT_EQ(demo.state().kind, Kind::enabled);
  demo.refreshStatus();
  EXPECT_EQ(demo.state().kind, Kind::enabled) << "demo mode reads no status";
  EXPECT_EQ(wait<DNSHelperReply>([&](auto done) { demo.restoreOriginalDNS(done); }),
            DNSHelperReply::failure(DNSHelperClient::notAnsweredMessage));
  demo.unregisterHelper();
  EXPECT_EQ(demo.state().kind, Kind::notRegistered);
  EXPECT_EQ(registration->enables + registration->disables, 0) << "the system is never touched";
}

TEST_F(DNSHelperClientTest, NothingIsSentUnlessEnabled) {
  ScriptedHelper server(socket);
  server.reply("applyResolver:withReply:", json::to(DNSHelperReply{true, std::nullopt, std::nullopt}));
  DNSHelperClient client(setup(Status::disabled));
  const DNSApplyRequest request{{"2"}, {}, {}};
  EXPECT_EQ(wait<DNSHelperReply>([&](auto done) { client.applyResolver(request, done); }),
            DNSHelperReply::failure(DNSHelperClient::notInstalledMessage));
  EXPECT_FALSE(client.isConnected());
  EXPECT_EQ(server.accepted, 0);
  EXPECT_TRUE(wait<std::vector<HostsBackupInfo>>([&](auto done) { client.listHostsBackups(done); }).empty());

  registration->current = Status::enabled;
  EXPECT_EQ(wait<DNSHelperReply>([&](auto done) { client.applyResolver(request, done); }),
            (DNSHelperReply{true, std::nullopt, std::nullopt}));
  registration->current = Status::disabled;  // turned off meanwhile: the next message is not sent
  EXPECT_EQ(wait<DNSHelperReply>([&](auto done) { client.applyResolver(request, done); }).message,
            DNSHelperClient::notInstalledMessage);
  EXPECT_EQ(server.methods(), std::vector<std::string>{"applyResolver:withReply:"});
}

TEST_F(DNSHelperClientTest, EmptyOrUnreadableRepliesAreFailuresAndIsWorkingCoversTheWait) {
  ScriptedHelper server(socket);
  server.reply("applyHosts:withReply:", nullptr);
  server.reply("listHostsBackupsWithReply:", nullptr);
  server.reply("fetchWatchdogStatusWithReply:", json::Value{{"watching", "yes"}});
  DNSHelperClient client(setup(Status::enabled));
  EXPECT_EQ(wait<DNSHelperReply>([&](auto done) { client.applyHosts(HostsChangeRequest{}, done); }),
            DNSHelperReply::failure(DNSHelperClient::unreadableMessage));
  EXPECT_TRUE(wait<std::vector<HostsBackupInfo>>([&](auto done) { client.listHostsBackups(done); }).empty());
  EXPECT_EQ(wait<std::optional<WatchdogStatus>>([&](auto done) { client.fetchWatchdogStatus(done); }), std::nullopt);

  bool workingDuringList = true;
  client.listHostsBackups([&](auto) {});
  workingDuringList = client.isWorking();
  EXPECT_FALSE(workingDuringList) << "only the four reply-returning operations set it";

  server.reply("restoreOriginalDNSWithReply:", json::to(DNSHelperReply::failure("Nothing to restore.")));
  std::optional<DNSHelperReply> restored;
  client.restoreOriginalDNS([&](DNSHelperReply reply) {
    EXPECT_FALSE(client.isWorking());
    restored = std::move(reply);
  });
  EXPECT_TRUE(client.isWorking());
  ASSERT_TRUE(testing::processEventsUntil([&] { return restored.has_value(); }));
  EXPECT_EQ(restored->message, "Nothing to restore.");
}

TEST_F(DNSHelperClientTest, PushedWatchdogStatesReachTheHandlerOnTheMainThread) {
  ScriptedHelper server(socket);
  server.reply("fetchWatchdogStatusWithReply:", json::to(WatchdogStatus{}));
  DNSHelperClient client(setup(Status::enabled));
  std::vector<WatchdogStatus> pushed;
  client.onWatchdogChange = [&](const WatchdogStatus& status) { pushed.push_back(status); };
  ASSERT_TRUE(wait<std::optional<WatchdogStatus>>([&](auto done) { client.fetchWatchdogStatus(done); }));
  WatchdogStatus fallback;
  fallback.watching = true;
  fallback.state = WatchdogState::fallback;
  server.push(json::Value{{"event", "watchdogChanged:"}, {"args", json::Value::array({json::Value{{"bad", 1}}})}});
  server.push(json::Value{{"event", "watchdogChanged:"}, {"args", json::Value::array({json::to(fallback)})}});
  ASSERT_TRUE(testing::processEventsUntil([&] { return !pushed.empty(); }));
  testing::drainMainThread();
  EXPECT_EQ(pushed, std::vector<WatchdogStatus>{fallback}) << "the unreadable one is dropped";
}

TEST_F(DNSHelperClientTest, ADroppedConnectionFailsTheWaitingCallAndTheNextMakesANewOne) {
  ScriptedHelper server(socket);
  DNSHelperClient client(setup(Status::enabled));
  std::optional<DNSHelperReply> reply;
  client.restoreOriginalDNS([&](DNSHelperReply got) { reply = std::move(got); });
  ASSERT_TRUE(testing::processEventsUntil([&] { return server.methods().size() == 1; }));
  server.closeAll();
  ASSERT_TRUE(testing::processEventsUntil([&] { return reply.has_value(); }));
  EXPECT_EQ(*reply, DNSHelperReply::failure(DNSHelperClient::notAnsweredMessage));
  EXPECT_FALSE(client.isWorking());
  ASSERT_TRUE(testing::processEventsUntil([&] { return !client.isConnected(); }));

  server.reply("restoreOriginalDNSWithReply:", json::to(DNSHelperReply{true, std::nullopt, std::nullopt}));
  EXPECT_TRUE(wait<DNSHelperReply>([&](auto done) { client.restoreOriginalDNS(done); }).ok);
  EXPECT_EQ(server.accepted, 2);
}

TEST_F(DNSHelperClientTest, AHelperThatNeverAnswersTimesOut) {
  ScriptedHelper server(socket);
  DNSHelperClient::Setup made = setup(Status::enabled);
  made.answerTimeLimit = std::chrono::milliseconds(200);
  made.authorizedAnswerTimeLimit = std::chrono::milliseconds(200);
  DNSHelperClient client(made);
  EXPECT_EQ(wait<DNSHelperReply>([&](auto done) { client.applyHosts(HostsChangeRequest{}, done); }),
            DNSHelperReply::failure(DNSHelperClient::notAnsweredMessage));
  EXPECT_FALSE(client.isWorking());
  EXPECT_FALSE(client.isConnected()) << "the next message opens a new connection";
}

// The helper changes the hosts file only once the system has asked for the owner's password, which
// takes longer than any other answer: the change waits for it, a read does not.
TEST_F(DNSHelperClientTest, AHostsChangeWaitsForTheOwnersPasswordLongerThanOtherCalls) {
  ScriptedHelper server(socket);
  DNSHelperClient::Setup made = setup(Status::enabled);
  made.answerTimeLimit = std::chrono::milliseconds(200);
  DNSHelperClient client(made);
  std::optional<DNSHelperReply> changed;
  client.applyHosts(HostsChangeRequest{}, [&](DNSHelperReply got) { changed = std::move(got); });
  ASSERT_TRUE(testing::processEventsUntil([&] { return server.methods().size() == 1; }));
  // Past the time any other call may take, as a user typing a password would be.
  const auto typed = std::chrono::steady_clock::now() + std::chrono::milliseconds(600);
  testing::processEventsUntil([&] { return changed.has_value() || std::chrono::steady_clock::now() > typed; });
  EXPECT_FALSE(changed.has_value()) << "given up before the password was typed";
  const DNSHelperReply done{true, std::nullopt, std::string(64, 'd')};
  server.reply("applyHosts:withReply:", json::to(done));
  ASSERT_TRUE(testing::processEventsUntil([&] { return changed.has_value(); }));
  EXPECT_EQ(*changed, done);
}

TEST_F(DNSHelperClientTest, TheCentreStoresAPushedStatusAndReadsTheResolversAgain) {
  ScriptedHelper server(socket);
  server.reply("listHostsBackupsWithReply:", json::Value::array());
  server.reply("fetchWatchdogStatusWithReply:", json::to(WatchdogStatus{}));
  int reads = 0;
  DNSCenter::Setup centreSetup;
  centreSetup.helper = setup(Status::enabled);
  centreSetup.readSnapshot = [&] {
    return ResolverSnapshot{{{"1", "Link " + std::to_string(++reads), {}, true, {}}}, {}, {}};
  };
  centreSetup.hostsFile = folder / "hosts";
  centreSetup.clock = std::make_shared<ManualClock>(Date{760'000'000});
  DNSCenter centre(std::move(centreSetup));
  bool on = false;
  centre.setActive(true, [&] { on = true; });
  ASSERT_TRUE(testing::processEventsUntil([&] { return on; }));
  EXPECT_EQ(centre.watchdogStatus(), WatchdogStatus{});
  EXPECT_EQ(reads, 1);

  WatchdogStatus fallback;
  fallback.watching = true;
  fallback.state = WatchdogState::fallback;
  server.push(json::Value{{"event", "watchdogChanged:"}, {"args", json::Value::array({json::to(fallback)})}});
  ASSERT_TRUE(testing::processEventsUntil([&] { return centre.watchdogStatus() == fallback; }));
  EXPECT_EQ(reads, 2);
  EXPECT_EQ(centre.snapshot().services.front().name, "Link 2");
}

// The unit's state is read on a worker, so `systemctl show` never holds the interface thread: a
// refresh and a call come back at once, and the call goes out once a reading made after it says
// the helper is enabled.
TEST_F(DNSHelperClientTest, TheUnitsStateIsReadOffTheInterfaceThreadWhichNeverWaitsForIt) {
  ScriptedHelper server(socket);
  server.reply("fetchWatchdogStatusWithReply:", json::to(WatchdogStatus{}));
  const auto hanging = std::make_shared<testing::HangingRegistration>();
  DNSHelperClient::Setup made = setup(Status::enabled);
  made.registration = hanging;
  made.background = {};  // the client's own worker, as installed
  DNSHelperClient client(made);

  client.refreshStatus();
  std::optional<std::optional<WatchdogStatus>> fetched;
  client.fetchWatchdogStatus([&](std::optional<WatchdogStatus> got) { fetched = std::move(got); });
  {
    std::unique_lock lock(hanging->mutex);
    ASSERT_TRUE(hanging->entered.wait_for(lock, std::chrono::seconds(3), [&] { return hanging->reads > 0; }));
    EXPECT_FALSE(hanging->released) << "the interface thread waited for systemctl";
    EXPECT_NE(hanging->thread, std::this_thread::get_id()) << "systemctl ran on the interface thread";
  }
  EXPECT_EQ(client.state().kind, Kind::notRegistered) << "nothing read yet";
  EXPECT_FALSE(fetched.has_value());

  hanging->release();
  ASSERT_TRUE(testing::processEventsUntil([&] { return fetched.has_value(); }));
  EXPECT_EQ(client.state().kind, Kind::enabled);
  EXPECT_TRUE(fetched->has_value()) << "the call went out once a reading said enabled";
  EXPECT_EQ(hanging->readsSoFar(), 2) << "the call waited for a reading made after it was asked";
}

TEST(SystemdHelperRegistration, TheDNSHelpersCommandsAndStatus) {
  struct Recorder final : PrivilegedCommand {
    std::expected<void, PrivilegedCommandError> run(const std::vector<std::string>& command) override {
      commands.push_back(command);
      if (cancel) return std::unexpected(PrivilegedCommandError{PrivilegedCommandError::Kind::cancelled, ""});
      return {};
    }
    std::vector<std::vector<std::string>> commands;
    bool cancel = false;
  };
  const auto recorder = std::make_shared<Recorder>();
  SystemdHelperRegistration registration(DNSHelperClient::registrationOptions(recorder));
  ASSERT_TRUE(registration.enable());
  ASSERT_TRUE(registration.disable());
  EXPECT_EQ(recorder->commands, (std::vector<std::vector<std::string>>{
                                    {"/usr/bin/systemctl", "enable", "--now", "quillot.corvane.dnshelper.service"},
                                    {"/usr/bin/systemctl", "disable", "--now", "quillot.corvane.dnshelper.service"}}));
  recorder->cancel = true;
  EXPECT_EQ(registration.enable().error(), "The password dialog was closed, so the DNS helper was not turned on.");

  struct Case {
    const char* output;
    Status status;
  };
  for (const Case& c : {Case{"LoadState=not-found\nActiveState=inactive\nUnitFileState=\n", Status::notFound},
                        Case{"LoadState=loaded\nActiveState=inactive\nUnitFileState=disabled\n", Status::disabled},
                        Case{"LoadState=loaded\nActiveState=active\nUnitFileState=enabled\n", Status::enabled},
                        Case{"LoadState=masked\nActiveState=inactive\nUnitFileState=masked\n", Status::disabled}}) {
    EXPECT_EQ(SystemdHelperRegistration::statusFromShow(c.output), c.status) << c.output;
  }
}

}  // namespace
}  // namespace corvane
