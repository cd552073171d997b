// The centre linked to the guard's real service over IPC, as the owner's application reaches it:
// the user's configuration goes to the guard on switch-on, a change that lets more through is
// refused without consent and the centre takes the guard's back, a stricter edit is taken, pushed
// launches reach the log, and a guard that stops leaves the centre saying launches go unchecked.
// Root only: the client is this process as another user for the moment of connect().

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <string>

#include "QtTestSupport.hpp"
#include "RootCheck.hpp"
#include "TempFolder.hpp"
#include "corvane/app/modules/GuardClient.hpp"
#include "corvane/app/modules/GuardUnit.hpp"
#include "corvane/app/modules/ProcessGuardCenter.hpp"
#include "corvane/guard/GuardServer.hpp"
#include "corvane/platform/linux/Paths.hpp"
#include "corvane/platform/sim/ManualClock.hpp"
#include "corvane/platform/sim/ManualScheduler.hpp"
#include "corvane/platform/sim/RecordingSystemUnitServices.hpp"
#include "corvane/platform/sim/SimulatedCodeIdentitySource.hpp"
#include "corvane/platform/sim/TableAuthorizationCheck.hpp"

namespace corvane {
namespace {

GuardRule pathRule(GuardRule::Action action, std::string value) {
  return GuardRule{
      Uuid::random(), GuardRule::Kind::pathPrefix, std::move(value), std::nullopt, action, std::nullopt, true, Date{1}};
}

class Vouched final : public ProcessVouching {
 public:
  std::expected<void, std::string> vouch(const VouchingSubject&) const override { return {}; }
};

// Runs `step` with this thread's effective uid `uid`, so a connect() it makes carries that uid.
void asUser(uid_t uid, const std::function<void()>& step) {
  ASSERT_EQ(::syscall(SYS_setresuid, -1, uid, -1), 0);
  step();
  ASSERT_EQ(::syscall(SYS_setresuid, -1, 0, -1), 0);
}

class GuardClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto why = testing::unlessRoot("the guard's peer of another user is made by root")) GTEST_SKIP() << *why;
    ASSERT_EQ(::chmod(folder.path().c_str(), 0711), 0);
    ASSERT_EQ(::setenv("CORVANE_RUN_DIR", folder.path().c_str(), 1), 0);
    const std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
    identities->setFile(CodeIdentity{exe, std::string(64, 'a'), "quillot.corvane", std::string(guardOwnTeamID), false});
    identities->start(::getpid(), exe, 1, 4242, peerUID);
    GuardServer::Options options;
    options.status = [this] {
      std::lock_guard lock(mutex);
      return GuardStatus{GuardClientState::running, detail, inForce.mode, true, "1", 3, 1};
    };
    options.config = [this] {
      std::lock_guard lock(mutex);
      return inForce;
    };
    options.apply = [this](const GuardConfig& next) {
      std::lock_guard lock(mutex);
      inForce = next;
      timeline.push_back("mode " + std::string(guardModeRawValue(next.mode)));
      return true;
    };
    options.recentEvents = [] { return std::vector<GuardEvent>{}; };
    options.identities = identities;
    options.vouching = std::make_shared<Vouched>();
    options.allowsPeerUID = [this](std::uint32_t uid) { return uid == 0 || uid == peerUID; };
    options.authorization = authorization;
    options.clientGroup = ClientGroup(::getegid());
    options.serviceName = service;
    server = GuardServer::create(std::move(options));
    ASSERT_TRUE(server->start());
    setup.socketPath = paths::serviceSocket(service);
    setup.serverPolicy = IpcPeerPolicy{{0}, {}};
    setup.reconnectInterval = std::chrono::milliseconds(50);
  }
  void TearDown() override {
    if (server) server->stop();
    ::unsetenv("CORVANE_RUN_DIR");
  }
  GuardConfig guardConfig() {
    std::lock_guard lock(mutex);
    return inForce;
  }
  std::vector<std::string> noted() {
    std::lock_guard lock(mutex);
    return timeline;
  }
  void note(std::string line) {
    std::lock_guard lock(mutex);
    timeline.push_back(std::move(line));
  }

  const uid_t peerUID = 60000 + static_cast<uid_t>(::getpid() % 5000);
  const std::string service = "test.guardclient." + std::to_string(::getpid());
  testing::TempFolder folder;
  std::shared_ptr<SimulatedCodeIdentitySource> identities = std::make_shared<SimulatedCodeIdentitySource>();
  std::shared_ptr<TableAuthorizationCheck> authorization =
      std::make_shared<TableAuthorizationCheck>(AuthorizationAnswer::refused("no consent"));
  std::shared_ptr<GuardServer> server;
  GuardClient::Setup setup;
  std::mutex mutex;
  std::optional<std::string> detail;
  GuardConfig inForce{GuardMode::protect, {pathRule(GuardRule::Action::block, "/opt/bad")}};
  // What the guard took and what the unit was asked, in order.
  std::vector<std::string> timeline;
};

// The recording services, noting each stop of a unit in the test's timeline as it is asked for.
class NotingServices final : public SystemUnitServices {
 public:
  NotingServices(std::shared_ptr<RecordingSystemUnitServices> inner, std::function<void(std::string)> note)
      : inner_(std::move(inner)), note_(std::move(note)) {}
  UnitRequestID submitEnable(const std::string& identifier, Delegate delegate) override {
    return inner_->submitEnable(identifier, std::move(delegate));
  }
  UnitRequestID submitPropertiesRequest(const std::string& identifier, Delegate delegate) override {
    return inner_->submitPropertiesRequest(identifier, std::move(delegate));
  }
  UnitRequestID submitDisable(const std::string& identifier, Delegate delegate) override {
    note_("stop " + identifier);
    return inner_->submitDisable(identifier, std::move(delegate));
  }
  void loadFilterPreferences(LoadCompletion completion) override { inner_->loadFilterPreferences(completion); }
  void saveFilterPreferences(const ContentFilterPreferences& preferences, ChangeCompletion completion) override {
    inner_->saveFilterPreferences(preferences, completion);
  }
  void removeFilterPreferences(ChangeCompletion completion) override { inner_->removeFilterPreferences(completion); }
  std::unique_ptr<SystemServicesObservation> observeFilterConfiguration(std::function<void()> changed) override {
    return inner_->observeFilterConfiguration(std::move(changed));
  }

 private:
  std::shared_ptr<RecordingSystemUnitServices> inner_;
  std::function<void(std::string)> note_;
};

TEST_F(GuardClientTest, TheLinkSendsEditsKeepsTheGuardsStricterCopyAndSaysWhenItIsLost) {
  ProcessGuardCenter center(false, folder.path() / "guard-config.json");
  center.setUnitState(SystemUnitState::Case::active);
  GuardClient client(&center, setup);
  EXPECT_FALSE(client.isConnected()) << "off, the centre holds no link";
  // The centre's own copy reads Monitor without rules: looser than the guard's Protect.
  asUser(peerUID, [&] { center.setActive(true); });
  ASSERT_TRUE(testing::processEventsUntil([&] { return client.refusals() == 1 && center.config() == guardConfig(); }));
  EXPECT_EQ(guardConfig().mode, GuardMode::protect) << "no consent, no lowering";
  EXPECT_EQ(authorization->asked().size(), 1u);
  EXPECT_TRUE(center.isConnected());
  ASSERT_TRUE(center.status().has_value());
  EXPECT_EQ(center.status()->launchesSeen, 3);
  EXPECT_EQ(center.healthIssue(), std::nullopt) << "active and running";

  // A stricter edit is taken at once; the centre's file holds it too.
  center.addRule(pathRule(GuardRule::Action::block, "/opt/worse"));
  ASSERT_TRUE(testing::processEventsUntil([&] { return guardConfig().rules.size() == 2; }));
  EXPECT_EQ(guardConfig(), center.config());
  EXPECT_EQ(client.refusals(), 1);

  // With consent, lowering the mode is taken.
  authorization->setFallback(AuthorizationAnswer::granted());
  center.setMode(GuardMode::monitor);
  ASSERT_TRUE(testing::processEventsUntil([&] { return guardConfig().mode == GuardMode::monitor; }));

  GuardEvent launch;
  launch.id = Uuid::random();
  launch.exec.path = "/opt/worse/tool";
  launch.allowed = false;
  launch.reason = GuardDecision::Reason::blockRule;
  server->pushEvents({launch});
  ASSERT_TRUE(testing::processEventsUntil([&] { return !center.log().events.empty(); }));
  EXPECT_EQ(center.log().events[0].id, launch.id);

  server->stop();
  server.reset();
  ASSERT_TRUE(testing::processEventsUntil([&] { return !center.isConnected(); }));
  const std::optional<GuardHealthIssue> issue = center.healthIssue();
  ASSERT_TRUE(issue.has_value());
  EXPECT_EQ(issue->text, "The link to Corvane Guard is lost: launches go unchecked until it is back.");
  EXPECT_TRUE(issue->isError);
}

TEST_F(GuardClientTest, AGuardBackFromAnUncleanStopNamesTheGapAndTheLinkComesBack) {
  ProcessGuardCenter center(false);
  center.setUnitState(SystemUnitState::Case::active);
  center.setMode(GuardMode::protect);
  center.addRule(pathRule(GuardRule::Action::block, "/opt/bad"));
  detail = "Corvane Guard stopped unexpectedly 4 seconds before it started again; launches in between went unchecked.";
  GuardClient client(&center, setup);
  asUser(peerUID, [&] { center.setActive(true); });
  ASSERT_TRUE(testing::processEventsUntil([&] { return center.status().has_value(); }));
  ASSERT_TRUE(center.healthIssue().has_value());
  EXPECT_EQ(center.healthIssue()->text, *detail);
  EXPECT_FALSE(center.healthIssue()->isError);
  // Off closes the link once the guard answered mode Off (refused here: no consent).
  center.setActive(false);
  ASSERT_TRUE(testing::processEventsUntil([&] { return !client.isConnected(); }));
  EXPECT_FALSE(center.isConnected());
  EXPECT_EQ(authorization->asked().size(), 1u) << "the lowering to Off was put to the owner";
}

// Switching the module off tells the guard mode Off, its rules kept, before its unit is stopped
// and disabled; a guard that refuses Off (no consent) is stopped all the same; the link closes.
TEST_F(GuardClientTest, SwitchingOffTellsTheGuardOffBeforeItsUnitStops) {
  using Kind = RecordingSystemUnitServices::RequestKind;
  authorization->setFallback(AuthorizationAnswer::granted());
  const auto clock = std::make_shared<ManualClock>();
  const auto recording = std::make_shared<RecordingSystemUnitServices>(std::make_shared<ManualScheduler>(clock));
  const auto services = std::make_shared<NotingServices>(recording, [this](std::string line) { note(line); });
  ProcessGuardCenter center(false);
  center.setUnitState(SystemUnitState::Case::active);
  center.setMode(GuardMode::lockdown);
  center.addRule(pathRule(GuardRule::Action::allow, "/opt/good"));
  GuardClient client(&center, setup);
  GuardUnit unit(&center, services);
  asUser(peerUID, [&] { center.setActive(true); });
  ASSERT_TRUE(testing::processEventsUntil([&] { return guardConfig() == center.config(); }));
  EXPECT_EQ(guardConfig().mode, GuardMode::lockdown);

  center.setActive(false);
  ASSERT_TRUE(testing::processEventsUntil([&] { return !recording->requests(Kind::deactivation).empty(); }));
  const std::vector<std::string> told = noted();
  ASSERT_GE(told.size(), 2u);
  EXPECT_EQ(std::vector<std::string>(told.end() - 2, told.end()),
            (std::vector<std::string>{"mode off", "stop quillot.corvane.guard"}));
  EXPECT_EQ(guardConfig().rules, center.config().rules) << "the rules stay for the next switch-on";
  EXPECT_EQ(center.config().mode, GuardMode::lockdown) << "the owner's choice is kept";
  EXPECT_FALSE(client.isConnected());
  EXPECT_FALSE(center.isConnected());

  // No consent: the guard keeps Lockdown, and its unit is stopped all the same.
  authorization->setFallback(AuthorizationAnswer::refused("no consent"));
  asUser(peerUID, [&] { center.setActive(true); });
  ASSERT_TRUE(testing::processEventsUntil([&] { return client.isConnected() && guardConfig() == center.config(); }));
  center.setActive(false);
  ASSERT_TRUE(testing::processEventsUntil([&] { return recording->requests(Kind::deactivation).size() == 2; }));
  EXPECT_EQ(guardConfig().mode, GuardMode::lockdown);
  EXPECT_EQ(noted().back(), "stop quillot.corvane.guard");
  EXPECT_FALSE(client.isConnected());
}

TEST(GuardHealthIssueTest, TheUnitsStateThenTheLinkThenTheGuardsOwnWord) {
  struct Row {
    const char* name;
    SystemUnitState state;
    bool connected;
    std::optional<GuardClientState> client;
    std::optional<std::string> detail;
    std::optional<std::string> text;  // none: no issue
    std::optional<GuardHealthAction> action;
    bool isError;
  };
  const Row rows[] = {
      {"no unit", SystemUnitState::Case::notInstalled, false, std::nullopt, std::nullopt,
       "Corvane Guard is not installed yet.", GuardHealthAction::install, false},
      {"disabled", SystemUnitState::Case::needsApproval, false, std::nullopt, std::nullopt,
       "Corvane Guard is installed but switched off. Switching it on asks for the administrator's password.",
       GuardHealthAction::switchOn, false},
      {"error", SystemUnitState::error("pkexec was dismissed"), true, GuardClientState::running, std::nullopt,
       "Corvane Guard could not start: pkexec was dismissed", GuardHealthAction::tryAgain, true},
      {"reaching", SystemUnitState::Case::unknown, false, std::nullopt, std::nullopt, "Connecting to Corvane Guard.",
       std::nullopt, false},
      {"linked, no status yet", SystemUnitState::Case::activating, true, std::nullopt, std::nullopt, std::nullopt,
       std::nullopt, false},
      {"running", SystemUnitState::Case::active, true, GuardClientState::running, std::nullopt, std::nullopt,
       std::nullopt, false},
      {"fanotify refused", SystemUnitState::Case::active, true, GuardClientState::notEntitled, std::nullopt,
       "This computer's kernel does not let Corvane Guard watch programs start. ", std::nullopt, true},
      {"failed", SystemUnitState::Case::active, true, GuardClientState::failed, "fanotify_mark: EINVAL",
       "Corvane Guard failed to start watching. fanotify_mark: EINVAL", std::nullopt, true},
  };
  for (const Row& row : rows) {
    ProcessGuardCenter center(false);
    center.setUnitState(row.state);
    center.setConnected(row.connected);
    if (row.client) center.receiveStatus(GuardStatus{*row.client, row.detail, GuardMode::monitor, true, "1", 0, 0});
    const std::optional<GuardHealthIssue> issue = center.healthIssue();
    ASSERT_EQ(issue.has_value(), row.text.has_value()) << row.name;
    if (!issue) continue;
    EXPECT_EQ(issue->text, *row.text) << row.name;
    EXPECT_EQ(issue->action, row.action) << row.name;
    EXPECT_EQ(issue->actionTitle.has_value(), row.action.has_value()) << row.name;
    EXPECT_EQ(issue->isError, row.isError) << row.name;
  }
  EXPECT_EQ(guardSetupStage(SystemUnitState::Case::willActivateAfterReboot), GuardSetupStage::awaitingReboot);
  EXPECT_EQ(guardSetupStage(SystemUnitState::error("x")), GuardSetupStage::failed);
  EXPECT_EQ(guardSetupStage(SystemUnitState::Case::needsApproval), GuardSetupStage::needsApproval);
}

// What systemd says of the unit is the centre's state: whether it runs first, then whether it is
// switched on; a unit switched on that does not run is an error that says so.
TEST(GuardUnitTest, TheUnitsStateIsReadFromWhatSystemdSays) {
  using enum UnitActivity;
  const auto unit = [](bool enabled, UnitActivity activity) {
    return UnitProperties{GuardUnit::identifier, "", enabled, false, false, activity};
  };
  struct Row {
    const char* name;
    std::optional<UnitProperties> unit;
    SystemUnitState state;
  };
  const Row rows[] = {
      {"no unit", std::nullopt, SystemUnitState::Case::notInstalled},
      {"disabled and stopped", unit(false, stopped), SystemUnitState::Case::needsApproval},
      {"disabled, failed before", unit(false, failed), SystemUnitState::Case::needsApproval},
      {"running", unit(true, running), SystemUnitState::Case::active},
      {"started by hand, not enabled", unit(false, running), SystemUnitState::Case::active},
      {"starting", unit(true, starting), SystemUnitState::Case::activating},
      {"enabled, stopped", unit(true, stopped), SystemUnitState::error("its service is switched on but does not run.")},
      {"enabled, failed", unit(true, failed),
       SystemUnitState::error(
           "its service failed. The system's journal says why (journalctl -u quillot.corvane.guard.service).")},
      {"enabled, nothing said of its program", unit(true, unknown), SystemUnitState::Case::active},
      {"disabled, nothing said", unit(false, unknown), SystemUnitState::Case::needsApproval},
  };
  for (const Row& row : rows) EXPECT_EQ(guardUnitState(row.unit), row.state) << row.name;
}

// The centre's state follows the unit: a switch that was answered is followed by a look at the
// unit, and only the look decides; a refused switch is an error in its own words.
TEST(GuardUnitTest, AfterEverySwitchTheUnitIsLookedAtAgain) {
  using Kind = RecordingSystemUnitServices::RequestKind;
  using Found = RecordingSystemUnitServices::FoundProperties;
  using enum UnitActivity;
  auto clock = std::make_shared<ManualClock>();
  auto scheduler = std::make_shared<ManualScheduler>(clock);
  auto services = std::make_shared<RecordingSystemUnitServices>(scheduler);
  const auto unit = [](bool enabled, UnitActivity activity) {
    return Found{UnitProperties{GuardUnit::identifier, "1", enabled, false, false, activity}};
  };
  ProcessGuardCenter center(false);
  GuardUnit guardUnit(&center, services);
  EXPECT_TRUE(services->requests().empty()) << "off, nothing is asked";
  services->script(Kind::properties, {unit(false, stopped), UnitChangeResult::completed});
  center.setActive(true);
  scheduler->runPending();
  EXPECT_EQ(center.unitState(), SystemUnitState(SystemUnitState::Case::needsApproval));

  struct Row {
    const char* name;
    std::vector<RecordingSystemUnitServices::Answer> switching;
    // What the look afterwards finds; none: no look is made.
    std::optional<Found> after;
    SystemUnitState state;
  };
  const std::vector<Row> rows = {
      {"password dismissed",
       {UnitRequestError{11, "The password dialog was closed."}},
       std::nullopt,
       SystemUnitState::error("The password dialog was closed.")},
      {"switched on, the unit stays stopped",
       {UnitChangeResult::completed},
       unit(true, stopped),
       SystemUnitState::error("its service is switched on but does not run.")},
      {"switched on, the unit runs", {UnitChangeResult::completed}, unit(true, running), SystemUnitState::Case::active},
      {"not booted by systemd",
       {UnitChangeResult::atNextBoot},
       std::nullopt,
       SystemUnitState::Case::willActivateAfterReboot},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::size_t looks = services->requests(Kind::properties).size();
    services->script(Kind::activation, row.switching);
    if (row.after) services->script(Kind::properties, {*row.after, UnitChangeResult::completed});
    guardUnit.activate();
    EXPECT_EQ(center.unitState(), SystemUnitState(SystemUnitState::Case::activating));
    scheduler->runPending();
    EXPECT_EQ(center.unitState(), row.state);
    EXPECT_EQ(services->requests(Kind::properties).size(), looks + (row.after ? 1 : 0));
  }
  for (const auto& request : services->requests()) EXPECT_EQ(request.identifier, GuardUnit::identifier);

  // A link that drops while the module is on is a reason to look again.
  center.setConnected(true);
  const std::size_t looks = services->requests(Kind::properties).size();
  services->script(Kind::properties, {unit(true, failed), UnitChangeResult::completed});
  center.setConnected(false);
  scheduler->runPending();
  EXPECT_EQ(services->requests(Kind::properties).size(), looks + 1);
  EXPECT_EQ(center.stage(), GuardSetupStage::failed);

  ProcessGuardCenter demo(true);
  GuardUnit demoUnit(&demo, services);
  const std::size_t before = services->requests().size();
  demo.setActive(true);
  demoUnit.activate();
  bool waitEnded = false;
  demo.deactivateUnit([&] { waitEnded = true; });
  EXPECT_EQ(services->requests().size(), before) << "demo mode asks the system nothing";
  EXPECT_TRUE(waitEnded) << "and has nothing to wait for";
}

// Switching the centre off asks the link to release the guard, and only once the link said so is
// the unit stopped and disabled; removing it when it is off already stops the unit alone. A stop
// that is answered, whatever the answer, ends the wait and is followed by a look at the unit.
TEST(GuardUnitTest, TheUnitStopsOnlyAfterTheGuardWasReleased) {
  using Kind = RecordingSystemUnitServices::RequestKind;
  auto clock = std::make_shared<ManualClock>();
  auto scheduler = std::make_shared<ManualScheduler>(clock);
  auto services = std::make_shared<RecordingSystemUnitServices>(scheduler);
  ProcessGuardCenter center(false);
  GuardUnit guardUnit(&center, services);
  int releases = 0;
  QObject::connect(&center, &ProcessGuardCenter::releaseRequested, [&] { ++releases; });
  center.setActive(true);
  scheduler->runPending();

  bool stopped = false;
  center.deactivateUnit([&] { stopped = true; });
  EXPECT_FALSE(center.isActive());
  EXPECT_EQ(releases, 1);
  EXPECT_TRUE(services->requests(Kind::deactivation).empty()) << "not before the guard was told Off";
  services->script(Kind::deactivation, {UnitRequestError{1, "Switching Corvane Guard off did not work."}});
  center.guardReleased();
  ASSERT_EQ(services->requests(Kind::deactivation).size(), 1u);
  EXPECT_EQ(services->requests(Kind::deactivation)[0].identifier, GuardUnit::identifier);
  EXPECT_FALSE(stopped);
  const std::size_t looks = services->requests(Kind::properties).size();
  scheduler->runPending();
  EXPECT_TRUE(stopped) << "a refused stop ends the wait too";
  EXPECT_EQ(services->requests(Kind::properties).size(), looks + 1) << "the unit says whether it still runs";

  // Off already: the unit alone, at once.
  stopped = false;
  services->script(Kind::deactivation, {UnitChangeResult::completed});
  center.deactivateUnit([&] { stopped = true; });
  EXPECT_EQ(releases, 1);
  EXPECT_EQ(services->requests(Kind::deactivation).size(), 2u);
  scheduler->runPending();
  EXPECT_TRUE(stopped);

  // Switched on again before the guard was released: the unit stays.
  center.setActive(true);
  center.setActive(false);
  center.setActive(true);
  center.guardReleased();
  EXPECT_EQ(services->requests(Kind::deactivation).size(), 2u);
}

}  // namespace
}  // namespace corvane
