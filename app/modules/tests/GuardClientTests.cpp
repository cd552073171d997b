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
#include "corvane/app/modules/PendingModuleCentres.hpp"
#include "corvane/guard/GuardServer.hpp"
#include "corvane/platform/linux/Paths.hpp"
#include "corvane/platform/sim/ManualClock.hpp"
#include "corvane/platform/sim/ManualScheduler.hpp"
#include "corvane/platform/sim/RecordingSystemExtensionServices.hpp"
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
};

TEST_F(GuardClientTest, TheLinkSendsEditsKeepsTheGuardsStricterCopyAndSaysWhenItIsLost) {
  ProcessGuardCenter center(false, folder.path() / "guard-config.json");
  center.setExtensionState(ExtensionState::Case::active);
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
  center.setExtensionState(ExtensionState::Case::active);
  center.setMode(GuardMode::protect);
  center.addRule(pathRule(GuardRule::Action::block, "/opt/bad"));
  detail = "Corvane Guard stopped unexpectedly 4 seconds before it started again; launches in between went unchecked.";
  GuardClient client(&center, setup);
  asUser(peerUID, [&] { center.setActive(true); });
  ASSERT_TRUE(testing::processEventsUntil([&] { return center.status().has_value(); }));
  ASSERT_TRUE(center.healthIssue().has_value());
  EXPECT_EQ(center.healthIssue()->text, *detail);
  EXPECT_FALSE(center.healthIssue()->isError);
  center.setActive(false);
  EXPECT_FALSE(center.isConnected());
  EXPECT_FALSE(client.isConnected());
}

TEST(GuardHealthIssueTest, TheUnitsStateThenTheLinkThenTheGuardsOwnWord) {
  struct Row {
    const char* name;
    ExtensionState state;
    bool connected;
    std::optional<GuardClientState> client;
    std::optional<std::string> detail;
    std::optional<std::string> text;  // none: no issue
    std::optional<GuardHealthAction> action;
    bool isError;
  };
  const Row rows[] = {
      {"no unit", ExtensionState::Case::notInstalled, false, std::nullopt, std::nullopt,
       "Corvane Guard is not installed yet.", GuardHealthAction::install, false},
      {"disabled", ExtensionState::Case::needsApproval, false, std::nullopt, std::nullopt,
       "Corvane Guard is installed but switched off. Switching it on asks for the administrator's password.",
       GuardHealthAction::switchOn, false},
      {"error", ExtensionState::error("pkexec was dismissed"), true, GuardClientState::running, std::nullopt,
       "Corvane Guard could not start: pkexec was dismissed", GuardHealthAction::tryAgain, true},
      {"reaching", ExtensionState::Case::unknown, false, std::nullopt, std::nullopt, "Connecting to Corvane Guard.",
       std::nullopt, false},
      {"linked, no status yet", ExtensionState::Case::activating, true, std::nullopt, std::nullopt, std::nullopt,
       std::nullopt, false},
      {"running", ExtensionState::Case::active, true, GuardClientState::running, std::nullopt, std::nullopt,
       std::nullopt, false},
      {"fanotify refused", ExtensionState::Case::active, true, GuardClientState::notEntitled, std::nullopt,
       "This computer's kernel does not let Corvane Guard watch programs start. ", std::nullopt, true},
      {"failed", ExtensionState::Case::active, true, GuardClientState::failed, "fanotify_mark: EINVAL",
       "Corvane Guard failed to start watching. fanotify_mark: EINVAL", std::nullopt, true},
  };
  for (const Row& row : rows) {
    ProcessGuardCenter center(false);
    center.setExtensionState(row.state);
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
  EXPECT_EQ(guardSetupStage(ExtensionState::Case::willActivateAfterReboot), GuardSetupStage::awaitingReboot);
  EXPECT_EQ(guardSetupStage(ExtensionState::error("x")), GuardSetupStage::failed);
  EXPECT_EQ(guardSetupStage(ExtensionState::Case::needsApproval), GuardSetupStage::needsApproval);
}

TEST(GuardUnitTest, TheUnitsPropertiesAndItsActivationBecomeTheCentresState) {
  using Kind = RecordingSystemExtensionServices::RequestKind;
  using Found = RecordingSystemExtensionServices::FoundProperties;
  auto clock = std::make_shared<ManualClock>();
  auto scheduler = std::make_shared<ManualScheduler>(clock);
  auto services = std::make_shared<RecordingSystemExtensionServices>(scheduler);
  const SystemExtensionProperties disabled{GuardUnit::identifier, "1", false, false, false};
  const SystemExtensionProperties enabled{GuardUnit::identifier, "1", true, false, false};
  ProcessGuardCenter center(false);
  GuardUnit unit(&center, services);
  EXPECT_TRUE(services->requests().empty()) << "off, nothing is asked";

  struct Row {
    const char* name;
    Kind kind;
    std::vector<RecordingSystemExtensionServices::Answer> answers;
    ExtensionState state;
  };
  const std::vector<Row> rows = {
      {"no unit", Kind::properties, {Found{}, SystemExtensionResult::completed}, ExtensionState::Case::notInstalled},
      {"disabled",
       Kind::properties,
       {Found{disabled}, SystemExtensionResult::completed},
       ExtensionState::Case::needsApproval},
      {"enabled", Kind::properties, {Found{enabled}, SystemExtensionResult::completed}, ExtensionState::Case::active},
      {"password dismissed",
       Kind::activation,
       {SystemExtensionError{1, "Request dismissed"}},
       ExtensionState::error("Request dismissed")},
      {"switched on", Kind::activation, {SystemExtensionResult::completed}, ExtensionState::Case::active},
      {"not booted by systemd",
       Kind::activation,
       {SystemExtensionResult::willCompleteAfterReboot},
       ExtensionState::Case::willActivateAfterReboot},
  };
  bool first = true;
  for (const Row& row : rows) {
    services->script(row.kind, row.answers);
    if (row.kind == Kind::properties) {
      if (first) {
        center.setActive(true);
        first = false;
      } else {
        unit.refresh();
      }
    } else {
      unit.activate();
      EXPECT_EQ(center.extensionState(), ExtensionState(ExtensionState::Case::activating)) << row.name;
    }
    scheduler->runPending();
    EXPECT_EQ(center.extensionState(), row.state) << row.name;
  }
  for (const auto& request : services->requests()) EXPECT_EQ(request.identifier, GuardUnit::identifier);
  EXPECT_EQ(center.stage(), GuardSetupStage::awaitingReboot);

  ProcessGuardCenter demo(true);
  GuardUnit demoUnit(&demo, services);
  const std::size_t before = services->requests().size();
  demo.setActive(true);
  demoUnit.activate();
  EXPECT_EQ(services->requests().size(), before) << "demo mode asks the system nothing";
  EXPECT_EQ(demo.healthIssue(), std::nullopt) << "the demo's guard watches";
}

}  // namespace
}  // namespace corvane
