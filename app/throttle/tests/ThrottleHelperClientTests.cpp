// The throttle helper client against a scripted daemon on a socket of the test's own: the states
// from the unit's registration, what is sent only while enabled, each failure turned into its
// reply, a silent daemon ended by the time limit, and a fresh connection after one drops. Then the
// registration's commands.

#include "corvane/app/throttle/ThrottleHelperClient.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "FakeHelperRegistration.hpp"
#include "QtTestSupport.hpp"
#include "ScriptedHelper.hpp"
#include "TempFolder.hpp"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using Status = HelperRegistration::Status;
using Kind = ThrottleHelperClient::State::Kind;
using testing::FakeRegistration;
using testing::HangingRegistration;
using testing::ScriptedHelper;

ThrottlePlan planOf(std::int64_t bits, std::string address) {
  ThrottlePlan plan;
  plan.targets.push_back({bits, {{std::move(address), 8081}}});
  return plan;
}

class ThrottleHelperClientTest : public ::testing::Test {
 protected:
  ThrottleHelperClient::Setup setup(Status status) {
    ThrottleHelperClient::Setup made;
    made.registration = registration = std::make_shared<FakeRegistration>(status);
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
  ThrottleHelperReply apply(ThrottleHelperClient& client, const ThrottlePlan& plan) {
    return wait<ThrottleHelperReply>([&](auto done) { client.apply(plan, done); });
  }

  testing::TempFolder folder;
  std::filesystem::path socket = folder / "run" / "throttle.sock";
  std::shared_ptr<FakeRegistration> registration;
};

TEST_F(ThrottleHelperClientTest, TheStateFollowsTheUnitAndNothingIsSentUnlessEnabled) {
  ScriptedHelper server(socket);
  const ThrottlePlan plan = planOf(8'000'000, "10.0.0.2");
  server.reply("applyPlan:withReply:", json::to(ThrottleHelperReply::success(plan)));

  ThrottleHelperClient missing(ThrottleHelperClient::Setup{});
  missing.refresh();
  EXPECT_EQ(missing.state(), ThrottleHelperClient::unavailable());
  EXPECT_EQ(missing.state().message, "The shaper daemon is missing from this copy.");
  EXPECT_EQ(apply(missing, plan), ThrottleHelperReply::failure("The shaper is not installed or not approved yet."));

  ThrottleHelperClient client(setup(Status::disabled));
  client.refresh();
  EXPECT_EQ(client.state().kind, Kind::notRegistered);
  EXPECT_EQ(apply(client, plan).message, ThrottleHelperClient::notInstalledMessage);
  EXPECT_EQ(wait<std::optional<ThrottleHelperStatus>>([&](auto done) { client.fetchStatus(done); }), std::nullopt);
  EXPECT_EQ(server.accepted, 0);

  bool registered = false;
  client.registerHelper([&] { registered = true; });
  ASSERT_TRUE(testing::processEventsUntil([&] { return registered; }));
  EXPECT_EQ(registration->enables, 1);
  EXPECT_EQ(client.state().kind, Kind::enabled);
  EXPECT_EQ(apply(client, plan), ThrottleHelperReply::success(plan));

  registration->current = Status::notFound;  // the package removed meanwhile: read again before sending
  EXPECT_EQ(apply(client, plan).message, ThrottleHelperClient::notInstalledMessage);
  EXPECT_EQ(client.state(), ThrottleHelperClient::unavailable());
  EXPECT_EQ(server.methods(), std::vector<std::string>{"applyPlan:withReply:"});
}

TEST_F(ThrottleHelperClientTest, DemoModeNeverTouchesTheSystem) {
  ThrottleHelperClient::Setup demoSetup = setup(Status::disabled);
  demoSetup.isDemo = true;
  ThrottleHelperClient demo(demoSetup);
  demo.refresh();
  EXPECT_EQ(demo.state().kind, Kind::notRegistered) << "demo mode reads no status";
  EXPECT_EQ(apply(demo, planOf(8'000, "10.0.0.2")).message, ThrottleHelperClient::notInstalledMessage);
  demo.registerHelper();
  EXPECT_EQ(demo.state().kind, Kind::enabled);
  EXPECT_EQ(wait<std::optional<ThrottleHelperStatus>>([&](auto done) { demo.fetchStatus(done); }), std::nullopt);
  EXPECT_EQ(apply(demo, planOf(8'000, "10.0.0.2")).message, ThrottleHelperClient::notAnsweredMessage);
  EXPECT_EQ(registration->enables + registration->disables, 0);
}

TEST_F(ThrottleHelperClientTest, EachRepliesFailureBecomesItsSentence) {
  ScriptedHelper server(socket);
  ThrottleHelperClient client(setup(Status::enabled));

  struct Case {
    json::Value reply;
    ThrottleHelperReply expected;
  };
  const Case cases[] = {
      // Valid JSON without "ok" does not read.
      {json::Value{{"message", "fine"}}, ThrottleHelperReply::failure(ThrottleHelperClient::unreadableMessage)},
      {json::Value::array(), ThrottleHelperReply::failure(ThrottleHelperClient::unreadableMessage)},
      // The daemon's "none": it could not encode its reply.
      {nullptr, ThrottleHelperReply::failure(ThrottleHelperClient::notAnsweredMessage)},
      // The daemon's own failure passes through with its plan in force.
      {json::to(ThrottleHelperReply{false, "Could not load the shaping rules.", ThrottlePlan::empty()}),
       ThrottleHelperReply{false, "Could not load the shaping rules.", ThrottlePlan::empty()}},
  };
  for (const Case& c : cases) {
    server.reply("clearWithReply:", c.reply);
    EXPECT_EQ(wait<ThrottleHelperReply>([&](auto done) { client.clear(done); }), c.expected) << c.reply.dump();
  }

  server.reply("fetchStatusWithReply:", json::Value{{"shaping", true}});
  EXPECT_EQ(wait<std::optional<ThrottleHelperStatus>>([&](auto done) { client.fetchStatus(done); }), std::nullopt);
  const ThrottleHelperStatus status{true, 16'000'000, 1, "3", std::nullopt};
  server.reply("fetchStatusWithReply:", json::to(status));
  EXPECT_EQ(wait<std::optional<ThrottleHelperStatus>>([&](auto done) { client.fetchStatus(done); }), status);
}

TEST_F(ThrottleHelperClientTest, IsWorkingCoversApplyAndClearButNotTheStatus) {
  ScriptedHelper server(socket);
  ThrottleHelperClient client(setup(Status::enabled));
  int workingChanges = 0;
  QObject::connect(&client, &ThrottleHelperClient::isWorkingChanged, [&] { ++workingChanges; });

  client.fetchStatus([](auto) {});
  EXPECT_FALSE(client.isWorking());

  std::optional<ThrottleHelperReply> applied;
  client.apply(planOf(8'000'000, "10.0.0.2"), [&](ThrottleHelperReply reply) {
    EXPECT_FALSE(client.isWorking()) << "cleared before the caller sees the reply";
    applied = std::move(reply);
  });
  EXPECT_TRUE(client.isWorking());
  server.reply("applyPlan:withReply:", json::to(ThrottleHelperReply::success(ThrottlePlan::empty())));
  ASSERT_TRUE(testing::processEventsUntil([&] { return applied.has_value(); }));
  EXPECT_TRUE(applied->ok);
  EXPECT_EQ(workingChanges, 2);
}

TEST_F(ThrottleHelperClientTest, ASilentDaemonEndsInItsSentenceAndTheNextCallReconnects) {
  ScriptedHelper server(socket);  // never answers applyPlan:withReply: until scripted
  ThrottleHelperClient::Setup made = setup(Status::enabled);
  made.answerTimeLimit = 200ms;
  ThrottleHelperClient client(made);

  EXPECT_EQ(apply(client, planOf(8'000'000, "10.0.0.2")),
            ThrottleHelperReply::failure("The shaper daemon did not answer."));
  EXPECT_FALSE(client.isWorking());
  EXPECT_FALSE(client.isConnected()) << "a daemon that stopped answering gets a fresh connection";

  server.reply("applyPlan:withReply:", json::to(ThrottleHelperReply::success(ThrottlePlan::empty())));
  EXPECT_TRUE(apply(client, planOf(8'000'000, "10.0.0.2")).ok);
  EXPECT_EQ(server.accepted, 2);
}

TEST_F(ThrottleHelperClientTest, AClosedConnectionIsNotAnAnswerAndIsMadeAgain) {
  ScriptedHelper server(socket);
  ThrottleHelperClient client(setup(Status::enabled));
  server.reply("clearWithReply:", json::to(ThrottleHelperReply::success(ThrottlePlan::empty())));
  EXPECT_TRUE(wait<ThrottleHelperReply>([&](auto done) { client.clear(done); }).ok);

  std::optional<ThrottleHelperReply> pending;
  client.apply(planOf(8'000'000, "10.0.0.2"), [&](ThrottleHelperReply reply) { pending = std::move(reply); });
  ASSERT_TRUE(testing::processEventsUntil([&] { return server.methods().size() == 2; }));
  server.closeAll();  // the daemon restarted with the request under way
  ASSERT_TRUE(testing::processEventsUntil([&] { return pending.has_value(); }));
  EXPECT_EQ(*pending, ThrottleHelperReply::failure(ThrottleHelperClient::notAnsweredMessage));
  ASSERT_TRUE(testing::processEventsUntil([&] { return !client.isConnected(); }));

  EXPECT_TRUE(wait<ThrottleHelperReply>([&](auto done) { client.clear(done); }).ok);
  EXPECT_EQ(server.accepted, 2);
}

TEST_F(ThrottleHelperClientTest, TheUnitsStateIsReadOffTheInterfaceThreadWhichNeverWaitsForIt) {
  ScriptedHelper server(socket);
  const ThrottleHelperStatus status{true, 16'000'000, 1, "3", std::nullopt};
  server.reply("fetchStatusWithReply:", json::to(status));
  const auto hanging = std::make_shared<HangingRegistration>();
  ThrottleHelperClient::Setup made = setup(Status::enabled);
  made.registration = hanging;
  made.background = {};  // the client's own worker, as installed
  ThrottleHelperClient client(made);

  client.refresh();
  std::optional<std::optional<ThrottleHelperStatus>> fetched;
  client.fetchStatus([&](std::optional<ThrottleHelperStatus> got) { fetched = std::move(got); });
  // Both calls came back while `systemctl show` still hangs.
  {
    std::unique_lock lock(hanging->mutex);
    ASSERT_TRUE(hanging->entered.wait_for(lock, 3s, [&] { return hanging->reads > 0; }));
    EXPECT_FALSE(hanging->released) << "the interface thread waited for systemctl";
    EXPECT_NE(hanging->thread, std::this_thread::get_id()) << "systemctl ran on the interface thread";
  }
  EXPECT_EQ(client.state().kind, Kind::notRegistered) << "nothing read yet";
  EXPECT_FALSE(fetched.has_value());

  hanging->release();
  ASSERT_TRUE(testing::processEventsUntil([&] { return fetched.has_value(); }));
  EXPECT_EQ(client.state().kind, Kind::enabled);
  EXPECT_EQ(*fetched, status) << "the call went out once a reading said enabled";
  // The status read asked during the first reading waited for one more, made after it was asked.
  EXPECT_EQ(hanging->readsSoFar(), 2);
}

TEST(ThrottleHelperRegistration, EnablesThroughTheDaemonsOwnProgramAndDisablesThroughSystemctl) {
  struct Recorder final : PrivilegedCommand {
    std::expected<void, PrivilegedCommandError> run(const std::vector<std::string>& command) override {
      commands.push_back(command);
      if (cancel) return std::unexpected(PrivilegedCommandError{PrivilegedCommandError::Kind::cancelled, ""});
      if (fail) return std::unexpected(PrivilegedCommandError{PrivilegedCommandError::Kind::failed, "exit 5"});
      return {};
    }
    std::vector<std::vector<std::string>> commands;
    bool cancel = false;
    bool fail = false;
  };
  const auto recorder = std::make_shared<Recorder>();
  SystemdHelperRegistration registration(ThrottleHelperClient::registrationOptions(recorder));
  ASSERT_TRUE(registration.enable());
  ASSERT_TRUE(registration.disable());
  EXPECT_EQ(recorder->commands, (std::vector<std::vector<std::string>>{
                                    {"/usr/libexec/corvane/quillot.corvane.throttle", "--enable-unit"},
                                    {"/usr/bin/systemctl", "disable", "--now", "quillot.corvane.throttle.service"}}));
  recorder->cancel = true;
  EXPECT_EQ(registration.enable().error(), "The password dialog was closed, so the shaper daemon was not turned on.");
  recorder->cancel = false;
  recorder->fail = true;
  EXPECT_EQ(registration.enable().error(), "The shaper daemon could not be turned on: exit 5.");
}

}  // namespace
}  // namespace corvane
