// The guard's service as the application reaches it: a peer of another user (the owner) is
// served once its code is the application's; a registered client gets each batch, then the
// status; a change that lets more through passes the authorization check, one that does not is
// taken at once. Root only: the peer is this process as another user for the moment of connect().

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.hpp"
#include "Eventually.hpp"
#include "PrivateMessageBus.hpp"
#include "RootCheck.hpp"
#include "TempFolder.hpp"
#include "corvane/guard/GuardConfigChange.hpp"
#include "corvane/guard/GuardLaunchLog.hpp"
#include "corvane/guard/GuardServer.hpp"
#include "corvane/platform/helpers/FileDescriptor.hpp"
#include "corvane/platform/linux/Paths.hpp"
#include "corvane/platform/polkit/PolkitAuthorizationCheck.hpp"
#include "corvane/platform/sim/SimulatedCodeIdentitySource.hpp"
#include "corvane/platform/sim/TableAuthorizationCheck.hpp"

namespace corvane {
namespace {

GuardRule rule(GuardRule::Action action, std::string value, bool enabled = true) {
  return GuardRule{
      Uuid::random(), GuardRule::Kind::pathPrefix, std::move(value), std::nullopt, action, std::nullopt, enabled,
      Date{}};
}

TEST(GuardConfigChangeTest, WhatLetsMoreThrough) {
  const GuardConfig inForce{GuardMode::protect,
                            {rule(GuardRule::Action::block, "/opt/bad"), rule(GuardRule::Action::allow, "/opt/ok")}};
  struct Row {
    const char* name;
    GuardConfig next;
    bool weaker;
  };
  const Row rows[] = {
      {"same", inForce, false},
      {"stricter mode", {GuardMode::lockdown, inForce.rules}, false},
      {"lower mode", {GuardMode::monitor, inForce.rules}, true},
      {"off", {GuardMode::off, inForce.rules}, true},
      {"allow rule dropped", {GuardMode::protect, {inForce.rules[0]}}, false},
      {"block rule added",
       {GuardMode::protect, {inForce.rules[0], inForce.rules[1], rule(GuardRule::Action::block, "/tmp")}},
       false},
      {"allow rule added",
       {GuardMode::protect, {inForce.rules[0], inForce.rules[1], rule(GuardRule::Action::allow, "/tmp")}},
       true},
      {"block rule removed", {GuardMode::protect, {inForce.rules[1]}}, true},
      {"block rule disabled",
       {GuardMode::protect, {rule(GuardRule::Action::block, "/opt/bad", false), inForce.rules[1]}},
       true},
      {"block turned allow",
       {GuardMode::protect, {rule(GuardRule::Action::allow, "/opt/bad"), inForce.rules[1]}},
       true},
      {"disabled allow added",
       {GuardMode::protect, {inForce.rules[0], inForce.rules[1], rule(GuardRule::Action::allow, "/x", false)}},
       false},
      {"same rules under new ids",
       {GuardMode::protect, {rule(GuardRule::Action::block, "/opt/bad"), rule(GuardRule::Action::allow, "/opt/ok")}},
       false},
  };
  for (const Row& row : rows) EXPECT_EQ(weakeningIn(inForce, row.next).has_value(), row.weaker) << row.name;
}

GuardEvent launch(std::uint8_t n) {
  GuardEvent event;
  event.id.bytes[15] = n;
  event.exec.path = "/bin/p" + std::to_string(n);
  return event;
}

TEST(GuardLaunchLogTest, BatchesGoOldestFirstToTheFrontOfTheRecentList) {
  int firsts = 0;
  GuardLaunchLog log([&] { ++firsts; });
  log.launched(launch(1));
  log.launched(launch(2));
  EXPECT_EQ(firsts, 1);
  const std::vector<GuardEvent> batch = log.takeBatch();
  ASSERT_EQ(batch.size(), 2u);
  EXPECT_EQ(batch[0].id, launch(1).id);
  log.launched(launch(3));
  EXPECT_EQ(firsts, 2);
  log.refusedLater(launch(3).id, GuardDecision::Reason::blockRule);
  log.refusedLater(launch(1).id, GuardDecision::Reason::notAllowlisted);
  log.takeBatch();
  const std::vector<GuardEvent> recent = log.recent();
  ASSERT_EQ(recent.size(), 3u);
  EXPECT_EQ(recent[0].id, launch(3).id);
  EXPECT_FALSE(recent[0].allowed);
  EXPECT_EQ(recent[0].reason, GuardDecision::Reason::blockRule);
  EXPECT_EQ(recent[2].id, launch(1).id);
  EXPECT_EQ(recent[2].reason, GuardDecision::Reason::notAllowlisted);
  EXPECT_TRUE(log.takeBatch().empty());
}

TEST(GuardLaunchLogTest, KeepsAtMostTheLimits) {
  GuardLaunchLog log(nullptr);
  for (std::size_t i = 0; i < GuardLaunchLog::waitingLimit + 5; ++i) log.launched(launch(static_cast<std::uint8_t>(i)));
  EXPECT_EQ(log.dropped(), 5u);
  EXPECT_EQ(log.takeBatch().size(), GuardLaunchLog::waitingLimit);
  EXPECT_EQ(log.recent().size(), GuardLaunchLog::recentLimit);
}

class Vouched final : public ProcessVouching {
 public:
  std::expected<void, std::string> vouch(const VouchingSubject&) const override { return {}; }
};

class GuardServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto why = testing::unlessRoot("a peer of another user is made by root")) GTEST_SKIP() << *why;
    ASSERT_EQ(::chmod(folder.path().c_str(), 0711), 0);
    ASSERT_EQ(::setenv("CORVANE_RUN_DIR", folder.path().c_str(), 1), 0);
    const std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
    identities->setFile(CodeIdentity{exe, std::string(64, 'a'), signingID, std::string(guardOwnTeamID), false});
    identities->start(::getpid(), exe, 1, 4242, peerUID);
    GuardServer::Options options;
    options.status = [this] {
      std::lock_guard lock(mutex);
      return GuardStatus{GuardClientState::running, std::nullopt, config.mode, true, "1", 3, 1};
    };
    options.config = [this] {
      std::lock_guard lock(mutex);
      return config;
    };
    options.apply = [this](const GuardConfig& next) {
      std::lock_guard lock(mutex);
      config = next;
      return true;
    };
    options.recentEvents = [] { return std::vector<GuardEvent>{launch(9)}; };
    options.identities = identities;
    options.vouching = std::make_shared<Vouched>();
    options.allowsPeerUID = [this](std::uint32_t uid) { return uid == 0 || uid == peerUID; };
    options.authorization = authorizationCheck();
    if (!options.authorization) return;
    options.clientGroup = ClientGroup(::getegid());
    options.serviceName = "test.guard." + std::to_string(::getpid());
    server = GuardServer::create(std::move(options));
    ASSERT_TRUE(server->start());
  }
  void TearDown() override {
    if (server) server->stop();
    ::unsetenv("CORVANE_RUN_DIR");
  }

  virtual AuthorizationCheckPtr authorizationCheck() { return authorization; }

  FileDescriptor connectAs(uid_t uid) {
    FileDescriptor fd;
    std::thread([&] {
      if (uid != ::geteuid() && ::syscall(SYS_setresuid, -1, uid, -1) != 0) return;
      FileDescriptor made(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      const std::string path = paths::serviceSocket("test.guard." + std::to_string(::getpid())).string();
      std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
      if (::connect(made.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) fd = std::move(made);
      if (uid != 0 && ::syscall(SYS_setresuid, -1, 0, -1) != 0) ADD_FAILURE() << "the thread could not become root";
    }).join();
    return fd;
  }
  // False when the service has closed the connection already.
  static bool send(int fd, const json::Value& body) {
    const std::string text = json::write(body);
    const std::uint32_t length = htonl(static_cast<std::uint32_t>(text.size()));
    const std::string frame = std::string(reinterpret_cast<const char*>(&length), 4) + text;
    return ::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(frame.size());
  }
  // The next frame, or null when the connection closed or nothing came in time.
  static json::Value receive(int fd) {
    auto readAll = [fd](char* into, std::size_t size) {
      std::size_t done = 0;
      while (done < size) {
        struct ::pollfd p {
          fd, POLLIN, 0
        };
        if (::poll(&p, 1, static_cast<int>(testing::patience.count() * 1000)) <= 0) return false;
        const ssize_t got = ::recv(fd, into + done, size - done, 0);
        if (got <= 0) return false;
        done += static_cast<std::size_t>(got);
      }
      return true;
    };
    std::uint32_t length = 0;
    if (!readAll(reinterpret_cast<char*>(&length), 4)) return nullptr;
    std::string body(ntohl(length), '\0');
    if (!readAll(body.data(), body.size())) return nullptr;
    return json::parse(body).value_or(nullptr);
  }
  static json::Value call(int fd, std::int64_t id, const std::string& method, json::Value args = json::Value::array()) {
    if (!send(fd, json::Value{{"id", id}, {"method", method}, {"args", std::move(args)}})) return nullptr;
    return receive(fd);
  }

  std::string signingID = "quillot.corvane";
  const uid_t peerUID = 60000 + static_cast<uid_t>(::getpid() % 5000);
  testing::TempFolder folder;
  std::shared_ptr<SimulatedCodeIdentitySource> identities = std::make_shared<SimulatedCodeIdentitySource>();
  std::shared_ptr<TableAuthorizationCheck> authorization =
      std::make_shared<TableAuthorizationCheck>(AuthorizationAnswer::refused("no consent"));
  std::shared_ptr<GuardServer> server;
  std::mutex mutex;
  GuardConfig config{GuardMode::protect, {rule(GuardRule::Action::block, "/opt/bad")}};
};

TEST_F(GuardServerTest, ARegisteredClientGetsEachBatchThenTheStatus) {
  FileDescriptor fd = connectAs(peerUID);
  ASSERT_TRUE(fd);
  EXPECT_EQ(call(fd.get(), 1, "registerWithReply:"), (json::Value{{"id", 1}, {"reply", true}}));
  const json::Value status = call(fd.get(), 2, "fetchStatusWithReply:");
  EXPECT_EQ(json::from<GuardStatus>(status["reply"]).value().mode, GuardMode::protect);
  const json::Value recent = call(fd.get(), 3, "fetchRecentEventsWithReply:");
  EXPECT_EQ(json::listFrom<GuardEvent>(recent["reply"]).value(), std::vector<GuardEvent>{launch(9)});

  server->pushEvents({launch(1), launch(2)});
  const json::Value events = receive(fd.get());
  EXPECT_EQ(events["event"], "guardEvents:");
  EXPECT_EQ(json::listFrom<GuardEvent>(events["args"][0]).value(), (std::vector<GuardEvent>{launch(1), launch(2)}));
  const json::Value pushed = receive(fd.get());
  EXPECT_EQ(pushed["event"], "guardStatus:");
  EXPECT_TRUE(json::from<GuardStatus>(pushed["args"][0]).has_value());
  server->pushEvents({});
  EXPECT_EQ(call(fd.get(), 4, "fetchConfigWithReply:")["id"], 4) << "an empty batch sends nothing";
}

TEST_F(GuardServerTest, ALooserConfigurationNeedsConsentAndAStricterOneDoesNot) {
  FileDescriptor fd = connectAs(peerUID);
  ASSERT_TRUE(fd);
  const GuardConfig looser{GuardMode::monitor, config.rules};
  EXPECT_EQ(call(fd.get(), 1, "updateConfig:withReply:", json::Value::array({json::to(looser)}))["reply"], false);
  EXPECT_EQ(json::from<GuardConfig>(call(fd.get(), 2, "fetchConfigWithReply:")["reply"]).value().mode,
            GuardMode::protect);
  ASSERT_EQ(authorization->asked().size(), 1u);

  const GuardConfig stricter{GuardMode::lockdown,
                             {rule(GuardRule::Action::block, "/opt/bad"), rule(GuardRule::Action::block, "/tmp")}};
  EXPECT_EQ(call(fd.get(), 3, "updateConfig:withReply:", json::Value::array({json::to(stricter)}))["reply"], true);
  EXPECT_EQ(authorization->asked().size(), 1u) << "nothing to consent to";
  EXPECT_EQ(json::from<GuardConfig>(call(fd.get(), 4, "fetchConfigWithReply:")["reply"]).value(), stricter);

  authorization->setFallback(AuthorizationAnswer::granted());
  EXPECT_EQ(call(fd.get(), 5, "updateConfig:withReply:", json::Value::array({json::to(looser)}))["reply"], true);
  EXPECT_EQ(json::from<GuardConfig>(call(fd.get(), 6, "fetchConfigWithReply:")["reply"]).value(), looser);

  EXPECT_EQ(
      call(fd.get(), 7, "updateConfig:withReply:", json::Value::array({json::Value{{"mode", "strict"}}}))["reply"],
      false);
  EXPECT_EQ(call(fd.get(), 8, "updateConfig:withReply:")["reply"], false);
  EXPECT_EQ(call(fd.get(), 9, "whatever:withReply:")["reply"], nullptr);
}

TEST_F(GuardServerTest, AnotherUserAndAnotherProgramAreNotServed) {
  FileDescriptor stranger = connectAs(peerUID + 1);
  ASSERT_TRUE(stranger);
  EXPECT_EQ(call(stranger.get(), 1, "fetchStatusWithReply:"), nullptr) << "closed unanswered";

  const std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
  identities->setFile(
      CodeIdentity{exe, std::string(64, 'a'), "quillot.corvane.widget", std::string(guardOwnTeamID), false});
  identities->start(::getpid(), exe, 1, 4242, peerUID);
  FileDescriptor widget = connectAs(peerUID);
  ASSERT_TRUE(widget);
  EXPECT_EQ(call(widget.get(), 1, "fetchStatusWithReply:"), nullptr);
  EXPECT_FALSE(isGuardClient(CodeIdentity{"/x", "", "quillot.corvane", "OTHERTEAM", false}));
  EXPECT_TRUE(isGuardClient(CodeIdentity{"/x", "", "corvanectl", std::string(guardOwnTeamID), false}));
}

// The same service asking the system's polkit: python3-dbusmock's polkitd on a bus of the test's
// own, which refuses every action until the test allows the weakening one.
class GuardServerOnPolkitdTest : public GuardServerTest {
 protected:
  AuthorizationCheckPtr authorizationCheck() override {
    if (std::system("/usr/bin/python3 -c 'import dbusmock' >/dev/null 2>&1") != 0) {
      skipped = "python3-dbusmock is not installed";
      return nullptr;
    }
    polkitd.emplace("/usr/bin/env",
                    std::vector<std::string>{"DBUS_SYSTEM_BUS_ADDRESS=" + bus.address(), "/usr/bin/python3", "-m",
                                             "dbusmock", "--system", "-t", "polkitd"});
    polkitd->release();
    if (!testing::eventually([&] { return mock("AllowUnknown", "False"); }, std::chrono::milliseconds(50))) {
      skipped = "python3-dbusmock's polkitd did not start";
      return nullptr;
    }
    PolkitAuthorizationCheck::Settings settings;
    settings.busAddress = bus.address();
    settings.timeout = std::chrono::seconds(10);
    return std::make_shared<PolkitAuthorizationCheck>(settings);
  }
  // A call on the mock's own interface; whether it was answered.
  bool mock(const std::string& method, const std::string& argument) {
    const std::string command = "/usr/bin/python3 -c \"import dbus; b = dbus.bus.BusConnection('" + bus.address() +
                                "'); dbus.Interface(b.get_object('org.freedesktop.PolicyKit1', "
                                "'/org/freedesktop/PolicyKit1/Authority'), 'org.freedesktop.DBus.Mock')." +
                                method + "(" + argument + ")\" >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
  }

  testing::TempFolder busFolder;
  testing::PrivateMessageBus bus{busFolder.path()};
  std::optional<testing::ChildProcess> polkitd;
  std::optional<std::string> skipped;
};

TEST_F(GuardServerOnPolkitdTest, AWeakeningChangeWaitsForPolkitsYes) {
  if (skipped) GTEST_SKIP() << *skipped;
  ASSERT_TRUE(server);
  FileDescriptor fd = connectAs(peerUID);
  ASSERT_TRUE(fd);
  const GuardConfig looser{GuardMode::monitor, config.rules};
  EXPECT_EQ(call(fd.get(), 1, "updateConfig:withReply:", json::Value::array({json::to(looser)}))["reply"], false)
      << "polkit said no";
  EXPECT_EQ(json::from<GuardConfig>(call(fd.get(), 2, "fetchConfigWithReply:")["reply"]).value().mode,
            GuardMode::protect);

  ASSERT_TRUE(mock("SetAllowed", "['" + std::string(helperWeakeningAction) + "']"));
  EXPECT_EQ(call(fd.get(), 3, "updateConfig:withReply:", json::Value::array({json::to(looser)}))["reply"], true);
  EXPECT_EQ(json::from<GuardConfig>(call(fd.get(), 4, "fetchConfigWithReply:")["reply"]).value(), looser);
}

}  // namespace
}  // namespace corvane
